#pragma once
// Matching a photo's camera and lens names (in the camera maker's own
// words) against the lens database's names: names split into lower-case
// tokens, makers compared by their first token, models scored by a Dice
// similarity of their tokens, lenses checked against the camera's mount and
// against the focal lengths and f-numbers written in the names, and the
// calibration chosen that was measured on a fitting sensor. Every function
// works on copies and leaves the database unchanged. A camera or lens search
// reads each name once, cut to MAX_NAME_BYTES (names from a photo's
// capture information are outside input), and an exact match (the same
// tokens in the same order) beats a fuzzy one of the same similarity.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "lens/database.h"

namespace orvan::matching {

// The longest name a search reads; real camera and lens names are far
// shorter.
inline constexpr std::size_t MAX_NAME_BYTES = 256;

// Lower-case tokens: runs of letters or of digits (a full stop between
// digits belongs to the number); every other character separates.
// "EF50mm" gives ef, 50, mm; "f/1.8" gives f, 1.8.
std::vector<std::string> tokens(std::string_view name);

// Both names have a first token and it is the same.
bool same_name(std::string_view a, std::string_view b);

// The Dice coefficient of the two token multisets, 0..1.
float similarity(std::string_view a, std::string_view b);

// The (shortest, longest) focal length written in a name: 18-55mm gives
// (18, 55), 50mm gives (50, 50).
std::optional<std::pair<float, float>> focal_range(std::string_view name);

// The f-number written in a name ("f/2.8", "1:2.8", "f2.8").
std::optional<float> f_number(std::string_view name);

// |a − b| ≤ 5 % of the larger.
bool agree(float a, float b) noexcept;

// Among the sets with any entry: with a crop factor, the one with the
// largest crop factor at most crop × 1.01 (the later on a tie); without,
// the first.
std::optional<CalibrationSet> calibration_for(const LensEntry& lens, std::optional<float> crop);

// The name's first character is a lower-case letter (the mounts of
// fixed-lens cameras are written so).
bool starts_lower_case(std::string_view name);

// ASCII case-insensitive equality of mount names.
bool any_name_matches(std::span<const std::string> names, std::string_view mount);
// The mounts whose lenses fit a camera of one mount: its own, and every
// mount that an entry of that name (ASCII case ignored) lists as compatible.
// Gathered once per search, so checking each lens of a database costs its
// own mounts, not the database's.
class FittingMounts {
  public:
    FittingMounts(std::string_view camera_mount, std::span<const MountEntry> mounts);
    // One of the lens's mounts is among them.
    bool fit(const LensEntry& lens) const;

  private:
    std::unordered_set<std::string> names_;  // ASCII lower case
};

// The lens fits a camera of that mount: one of its mounts is the camera's,
// or one of the mounts the database lists as compatible with it.
bool mount_matches(const LensEntry& lens, std::string_view camera_mount,
                   std::span<const MountEntry> mounts);

// The camera whose model names best match (similarity at least 0.7; on
// equal similarity an exact match, then the later camera), among those of
// the same maker when `make` is not empty.
std::optional<CameraEntry> find_camera(std::span<const CameraEntry> cameras, std::string_view make,
                                       std::string_view model);

struct LensMatch {
    LensEntry lens;
    CalibrationSet calibration;
    float score = 0;
};

// The lens whose model names best match `name` (similarity at least 0.6;
// on equal similarity an exact match, then the later lens) among those that
// fit the camera's mount
// (when a camera is given), whose names do not contradict `name` in focal
// range or f-number and that have a calibration for the crop factor.
std::optional<LensMatch> best_lens(std::span<const LensEntry> lenses,
                                   std::span<const MountEntry> mounts, std::string_view name,
                                   const CameraEntry* camera, std::optional<float> crop);

}  // namespace orvan::matching
