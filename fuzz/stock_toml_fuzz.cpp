// A stock file's text; a stock it reads is written and read back the same.
#include "film/stock_file.h"
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto stock = orvan::stock::from_toml(orvan::fuzz::text(data, size));
    if (!stock) return 0;
    const auto again = orvan::stock::from_toml(orvan::stock::to_toml(*stock));
    orvan::fuzz::require(again.has_value() && *again == *stock);
    return 0;
}
