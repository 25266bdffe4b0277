#pragma once
// Automatic settings and the white-balance picker. Neither estimates a
// control from the unedited photo: both render small copies through the
// whole look (film, LUT, camera controls folded in, every other setting)
// with trial values, measure the result and find each control by bisection
// on a yes/no test. Auto solves exposure, highlights, shadows, whites,
// blacks (and sets vibrance) on a copy of at most 240 pixels; the picker
// solves temperature and tint on a 4 × 4 probe of the picked colour.
//
// Both run on the caller's thread and block it (each render spreads its
// rows over the pool); nothing is kept between calls. They take the
// effective settings (look B blended in, camera controls folded in) and
// return them with the solved controls changed, quantised to the sliders'
// steps, every other field copied bit for bit; the caller adds the changes
// to the user's own settings with `add_auto_changes` or
// `add_balance_changes`. The only failures are an empty photo and a render
// that runs out of memory.
//
// The module is `auto`, a C++ keyword: its namespace is `automatic`.

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "edit/settings/params.h"

namespace orvan {

struct FilmStock;
struct LinearImage;
class Lut3d;
using Rgb = std::array<float, 3>;

namespace automatic {

// The long side of the copy Auto renders.
inline constexpr std::uint32_t ANALYSIS_SIZE = 240;
// log2(0.18): the mean log luminance of a well-exposed render.
inline constexpr float EXPOSURE_TARGET = -2.4739311f;
inline constexpr float WHITE_TARGET = 0.93f;  // for `high_point`
inline constexpr float BLACK_TARGET = 0.05f;  // for `low_point`
inline constexpr float HIGH_CLIP = 0.97f;
inline constexpr float LOW_CLIP = 0.03f;
inline constexpr float SATURATION_FLOOR = 0.02f;
inline constexpr float VIBRANCE_REFERENCE = 0.25f;
inline constexpr float VIBRANCE_GAIN = 1.2f;
// The steps the results are quantised to.
inline constexpr float EXPOSURE_STEP = 0.05f;
inline constexpr float TONE_STEP = 0.01f;
inline constexpr float BALANCE_STEP = 0.005f;

inline constexpr std::string_view EMPTY_PHOTO = "the photo has no pixels";
// What the picker's caller appends to its message when a solved value
// reached the end of its range (`PickedBalance::beyond_reach`).
inline constexpr std::string_view BEYOND_REACH_NOTE =
    " (as far as it goes: that colour is stronger than the sliders reach)";

// One rendered copy measured, alpha ignored; lightness is the sRGB-encoded
// Rec.709 luminance (clamped to 0..1).
struct AutoMeasure {
    float log_mean = 0;       // mean of log2(max(Y, 0.0001))
    float high_point = 0;     // lightness at the 99.5 % position
    float low_point = 0;      // lightness at the 0.5 % position
    float high_clip = 0;      // share of lightness ≥ 0.97
    float low_clip = 0;       // share of lightness ≤ 0.03
    float colourfulness = 0;  // mean (max − min) / max of the encoded channels above the floor

    bool operator==(const AutoMeasure&) const = default;
};

// Auto: the settings with `exposure_ev`, `highlights`, `shadows`, `whites`,
// `blacks` and `vibrance` solved (exposure to 0.05, the others to 0.01);
// `grain_amount` and every other field as given. The LUT and stock (either
// may be absent) go unchanged to every trial render.
std::expected<EditParams, std::string> auto_settings(const LinearImage& image,
                                                     const EditParams& settings, const Lut3d* lut,
                                                     const FilmStock* stock);

// The picker's result: the settings with `temperature` and `tint` solved
// (to 0.005), and which of them reached the end of its range −1..1 before
// quantising, so that a value that merely rounds to ±1 is not one the
// sliders could not reach.
struct PickedBalance {
    EditParams settings;
    bool temperature_at_end = false;
    bool tint_at_end = false;

    bool beyond_reach() const { return temperature_at_end || tint_at_end; }
};

// The white balance at which the picked linear colour (the mean of the
// preview pixels around the click) renders neutral through the whole look:
// blue equal to red, green the geometric mean of red and blue.
std::expected<PickedBalance, std::string> white_balance_from_pick(const Rgb& picked,
                                                                  const EditParams& settings,
                                                                  const Lut3d* lut,
                                                                  const FilmStock* stock);

// `user` with the changes Auto made (found − passed, for its six controls)
// added; `passed` is what auto_settings was given, `found` what it returned.
void add_auto_changes(EditParams& user, const EditParams& passed, const EditParams& found);
// The same for the picker's temperature and tint.
void add_balance_changes(EditParams& user, const EditParams& passed, const EditParams& found);

// ---- The pieces, for the tests and for other searches ----

// The crossing of a test that answers yes below the wanted value and no
// above it, within (hi − lo)/2048: hi when it answers yes at hi, lo when it
// answers no at lo, else ten halvings of lo..hi. Calls the test at most 12
// times, in 32-bit floats throughout.
float bisect(float lo, float hi, const std::function<bool(float)>& test);

// v as the nearest multiple of step, halves away from zero (step the
// inverse of a whole number).
float quantise(float v, float step);

// The measure of one copy of `image` rendered with the settings, LUT and
// stock (no lens profile, no masks or spots).
std::expected<AutoMeasure, std::string> measure(const LinearImage& image,
                                                const EditParams& settings, const Lut3d* lut,
                                                const FilmStock* stock);
// The measure of a picture as it stands (at least one pixel).
AutoMeasure measure_rendered(const LinearImage& rendered);

// The picked colour rendered through the trial settings (grain off) on the
// 4 × 4 probe: the colour of its pixel (1, 1), each channel at least 1e-6.
std::expected<Rgb, std::string> pick_through(const Rgb& picked, const EditParams& settings,
                                             const Lut3d* lut, const FilmStock* stock);

}  // namespace automatic
}  // namespace orvan
