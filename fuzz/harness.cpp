#include "fuzz/harness.h"

#include "support/memory_budget.h"

// Far above any seed, far below the fuzzer's own memory limit.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orvan::memory::set_budget(std::uint64_t{256} << 20);
    return 0;
}
