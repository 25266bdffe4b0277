#pragma once
// The frame lists of the roll page, derived from the rolls in memory and
// never stored: the frames of a roll that pass the page's filter, the bag
// frames of several rolls, and the listed folders that open as rolls.

#include <filesystem>
#include <span>
#include <vector>

#include "app/app.h"
#include "persist/rolls.h"

namespace orvan {

// Does a frame of this mark pass the filter?
bool passes(FrameFilter filter, const Mark& mark);

// The roll's frames that pass the filter, in roll order.
std::vector<std::filesystem::path> visible_frames(const Roll& roll, FrameFilter filter);

// The frames marked for the bag, roll by roll in order.
std::vector<std::filesystem::path> bag_frames_of_rolls(std::span<const Roll> rolls);

// The folders that open as rolls, in the given order; the others are
// skipped without a word.
std::vector<Roll> open_rolls(std::span<const std::filesystem::path> folders);

}  // namespace orvan
