#pragma once
// How much memory one photo may take. A decoder compares what a file claims
// (the picture and the working copies its road makes) with this budget
// before it allocates anything, so a small file that claims a huge picture
// is refused with an error instead of running the machine out of memory.

#include <cstdint>

namespace orvan::memory {

// Half of the machine's physical memory, read once; or the budget set below.
std::uint64_t budget() noexcept;

// Whether `bytes` fit in the budget.
bool fits(std::uint64_t bytes) noexcept;

// Replaces the budget for the whole process (a helper process takes its
// parent's, tests a small one); 0 goes back to half of physical memory.
void set_budget(std::uint64_t bytes) noexcept;

}  // namespace orvan::memory
