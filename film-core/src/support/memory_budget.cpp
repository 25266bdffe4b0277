/*
 * Keeps one process-wide limit in an atomic, where zero stands for no limit set, so that half of
 * the physical memory, measured on first use, applies instead.
 */
#include "support/memory_budget.h"

#include <unistd.h>

#include <atomic>

namespace orvan::memory {
namespace {

std::uint64_t half_of_physical() noexcept {
    static const std::uint64_t half = [] {
        const long pages = ::sysconf(_SC_PHYS_PAGES);
        const long page = ::sysconf(_SC_PAGESIZE);
        // Unknown: a budget of 2 GiB, modest for any machine that runs us.
        if (pages <= 0 || page <= 0) return std::uint64_t{1} << 31;
        // With 4194304 pages of 4096 bytes, 16 GiB in all, the result is 8 GiB.
        return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page) / 2;
    }();
    return half;
}

constinit std::atomic<std::uint64_t> g_budget{0};

}  // namespace

std::uint64_t budget() noexcept {
    const std::uint64_t set = g_budget.load(std::memory_order_relaxed);
    return set != 0 ? set : half_of_physical();
}

bool fits(std::uint64_t bytes) noexcept { return bytes <= budget(); }

void set_budget(std::uint64_t bytes) noexcept { g_budget.store(bytes, std::memory_order_relaxed); }

}  // namespace orvan::memory
