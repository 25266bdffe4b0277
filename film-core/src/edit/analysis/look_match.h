#pragma once
// Look matching: the look of a reference photo expressed in the system's
// own settings, or as a 3D LUT, and the change worded for the user.
//
// Common rules. Every trial render runs the CPU pipeline on a small copy of
// the photo with no LUT, no lens profile and no masks or spots, the camera
// controls folded into the trial settings, grain, sharpening and noise
// reduction off (the base settings); the settings returned keep the
// input's grain, sharpening and noise reduction and are those before the
// camera controls are folded in. Colours are compared as display colours
// (clamped to 0..1, sRGB-encoded) turned into CIE L*a*b* (D65); a colour
// difference is CIE76. Thirteen settings are fitted (`LookVector`), by three
// passes of Nelder–Mead from the input settings, each cost pulled gently
// towards the start and kept within `LOOK_BOUNDS`.
//
// Every figure a matcher returns is measured on the result as the user
// gets it (see "Measuring a result"), and a fit that comes out no closer
// than the starting settings is not offered: the starting settings come
// back, marked so.
//
// The matchers are slow numeric fits (seconds): they run on a worker
// thread of the caller's, which owns every input for the call; nothing is
// kept between calls and nothing is locked. Each takes a stop token: once
// a stop is requested the match ends at its next trial render with the
// error `STOPPED`. Results are the same on any number of threads.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "edit/settings/params.h"
#include "film/fit.h"
#include "interchange/lut.h"

namespace orvan {

struct CameraControls;
struct FilmStock;
struct LinearImage;

namespace look_match {

// ---- Errors ----

inline constexpr std::string_view STOPPED = "the match was stopped";
inline constexpr std::string_view EMPTY_PHOTO = "the photo has no pixels";
inline constexpr std::string_view EMPTY_REFERENCE = "the reference has no pixels";
// Every reference pixel at 0.99 or above in some channel: nothing to compare.
inline constexpr std::string_view CLIPPED_REFERENCE =
    "the reference is clipped everywhere: nothing to compare";
// The render of the current settings clipped wherever the reference is not.
inline constexpr std::string_view CLIPPED_RENDER =
    "the photo renders clipped wherever the reference is not: nothing to compare";
inline constexpr std::string_view LUT_FRAMING =
    "not the same framing: a LUT needs the same photo, edited";
inline constexpr std::string_view LUT_TOO_LITTLE =
    "too little usable area (mostly clipped or edges)";
// "not the same framing ({}×{} vs {}×{}): use "different photo" instead" with
// the photo's and the reference's width and height.
std::string framing_error(std::uint32_t photo_width, std::uint32_t photo_height,
                          std::uint32_t reference_width, std::uint32_t reference_height);

// Whether a reference shows the photo's framing: aspect ratios within 2 %
// (a height of 0 counts as 1). The same-photo matches need it.
bool same_framing(const LinearImage& photo, const LinearImage& reference);

// ---- Colours ----

struct Lab {
    float l = 0, a = 0, b = 0;
    bool operator==(const Lab&) const = default;
};

// One display colour per pixel, in row order, alpha dropped.
std::vector<Rgb> display_colours(const LinearImage& image);
Rgb display_colour(const Rgb& linear);
Lab lab(const Rgb& display);
// The CIE76 distance.
float difference(const Lab& x, const Lab& y);

// ---- Settings ----

// The 13 fitted values: exposure, contrast, shadows, highlights, fade,
// saturation, temperature, tint, the shadow tone (x, y), the highlight tone
// (x, y) and the film amount; a tone pair is strength × (cos hue, sin hue).
using LookVector = fit::Params;

struct Bound {
    double lower, upper, step;
};
inline constexpr std::array<Bound, fit::PARAMETERS> LOOK_BOUNDS = {{
    {-2, 2, 0.3},       // exposure
    {0.4, 2.2, 0.15},   // contrast
    {-1, 1, 0.2},       // shadows
    {-1, 1, 0.2},       // highlights
    {0, 0.8, 0.05},     // fade
    {0, 2, 0.15},       // saturation
    {-1.5, 1.5, 0.15},  // temperature
    {-1, 1, 0.1},       // tint
    {-0.8, 0.8, 0.1},   // shadow tone x
    {-0.8, 0.8, 0.1},   // shadow tone y
    {-0.8, 0.8, 0.1},   // highlight tone x
    {-0.8, 0.8, 0.1},   // highlight tone y
    {0, 1, 0.2},        // film
}};

// The settings with grain, sharpening and noise reduction off.
EditParams without_detail(const EditParams& settings);
// `fitted` with grain, sharpening and noise reduction taken back from `input`.
EditParams with_detail_of(EditParams fitted, const EditParams& input);
LookVector to_vector(const EditParams& settings);
// `base` with the vector written in, each value narrowed and clamped to
// the setting's range (contrast 0.25..2.5, saturation 0..2.5, the others
// as their sliders); a tone pair's hue in 0..360 and strength at most 1.
EditParams to_settings(const EditParams& base, const LookVector& v);

// Three passes of Nelder–Mead, each of at most `limit` rounds from a fresh
// simplex at the previous best, with the steps of LOOK_BOUNDS. The matches'
// own costs, trial renders of a small copy, may be called concurrently.
LookVector fit_settings(const LookVector& start, const fit::Cost& cost, std::size_t limit,
                        fit::Calls calls = fit::Calls::one_at_a_time);

// Exactly width × height pixels, each the mean of its box of source pixels
// (at least one).
LinearImage resample_to(const LinearImage& image, std::uint32_t width, std::uint32_t height);

// Exactly width × height pixels, each the mean of the source area under it,
// a pixel it covers in part weighted by the part: a shrink by any ratio
// that keeps the picture in register.
LinearImage area_resample(const LinearImage& image, std::uint32_t width, std::uint32_t height);

// A copy of a picture on the grid the matches sample it on: the size
// `LinearImage::downscale` gives for `limit`, each pixel the mean of its box
// of source pixels, the boxes covering the whole picture (downscale leaves
// the rows and columns past the last whole block out, which would put the
// copy out of register with a reference spread over all of them).
LinearImage analysis_copy(const LinearImage& picture, std::uint32_t limit);

// ---- Measuring a result ----

// The long side at most of the copy a same-photo match's settings are
// measured on: the desktop's working picture.
inline constexpr std::uint32_t MEASURE_SIZE = 2048;
// What the figures of a same-photo match (and of a LUT) are.
inline constexpr std::string_view SHOWN_METRIC = "mean CIEDE2000 over every pixel";
// Said instead of the changes when the fit found nothing closer.
inline constexpr std::string_view NO_CLOSER = "No closer look found";

struct BeforeAfter {
    float before = 0, after = 0;
};

// The mean CIEDE2000 of two equally long lists of display colours, pair by
// pair.
float shown_difference(std::span<const Rgb> a, std::span<const Rgb> b);

// The photo (a copy of at most MEASURE_SIZE pixels) rendered with `before`
// and with `after` (camera controls folded in; grain, sharpening and noise
// reduction off, as in the fit), each against the reference on the smaller
// of the two grids (`area_resample` brings the larger down): the mean
// CIEDE2000 over every pixel, clipped ones too.
std::expected<BeforeAfter, std::string> measure_settings(
    const LinearImage& photo, const LinearImage& reference, const EditParams& before,
    const EditParams& after, const CameraControls& controls, const FilmStock* stock);

// ---- Same photo, edited ----

struct EditedMatch {
    EditParams settings;  // the input settings when no closer look was found
    // `SHOWN_METRIC` on the photo at most MEASURE_SIZE (`measure_settings`),
    // with the input settings and with those returned.
    float before = 0;
    float after = 0;
    bool closer = true;  // false: the fit came out no closer, the input returned
};

// The reference must show the same framing as the photo (aspect ratios
// within 2 %); fitted pixel by pixel on a copy of at most 128 pixels (and
// no larger than the reference), the reference resampled to the same grid.
std::expected<EditedMatch, std::string> match_edited(
    const LinearImage& photo, const LinearImage& reference, const EditParams& settings,
    const CameraControls& controls, const FilmStock* stock, std::stop_token stop = {});

// The reference's Lab colour per pixel; none where a display channel is
// 0.99 or more.
std::vector<std::optional<Lab>> reference_colours(const LinearImage& reference);

// The mean colour difference between the photo rendered with `trial` (camera
// controls already folded in) and the reference colours, over the pixels
// where both are below 0.99, with how many there were.
struct Difference {
    float mean = 0;
    std::size_t compared = 0;
};
std::expected<Difference, std::string> mean_difference(
    const LinearImage& photo, std::span<const std::optional<Lab>> reference,
    const EditParams& trial, const FilmStock* stock);

// ---- A different photo ----

struct ToneColour {
    float a = 0, b = 0;  // weighted mean Lab a and b
    float chroma = 0;    // weighted mean √(a² + b²)
    float share = 0;     // the range's weight over the pixel count
    bool operator==(const ToneColour&) const = default;
};
// The fractions of the sorted lightness `ReferenceStats::lightness` holds.
inline constexpr std::array<float, 7> LIGHTNESS_FRACTIONS = {0.02f, 0.10f, 0.25f, 0.50f,
                                                             0.75f, 0.90f, 0.98f};
struct ReferenceStats {
    ToneColour shadows, mids, highlights;
    std::array<float, 7> lightness{};
    bool operator==(const ReferenceStats&) const = default;
};

// The statistics of a photo: its display colours' (the caller downscales a
// reference to 96 pixels first).
std::expected<ReferenceStats, std::string> reference_stats(const LinearImage& image);
// The statistics of display colours (none: all zero).
ReferenceStats stats_of(std::span<const Rgb> display);
// The statistics of the photo rendered with the trial settings, the camera
// controls folded in.
std::expected<ReferenceStats, std::string> rendered_stats(const LinearImage& photo,
                                                          const EditParams& trial,
                                                          const CameraControls& controls,
                                                          const FilmStock* stock);
// The root mean square in Lab units over the seven lightness values and
// each tonal range with a share of at least 0.02 in both.
float stats_distance(const ReferenceStats& s, const ReferenceStats& r);

struct ReferenceMatch {
    EditParams settings;  // the input settings when no closer look was found
    // The statistics distance of the whole photo (a copy of at most
    // MEASURE_SIZE pixels) rendered with the input settings and with those
    // returned, to the reference statistics.
    float before = 0;
    float after = 0;
    bool closer = true;  // false: the fit came out no closer, the input returned
};

// The photo's statistics fitted to the reference's on a copy of at most 96
// pixels.
std::expected<ReferenceMatch, std::string> match_reference(
    const LinearImage& photo, const ReferenceStats& reference, const EditParams& settings,
    const CameraControls& controls, const FilmStock* stock, std::stop_token stop = {});

// ---- A LUT from an edited copy ----

struct LutMatch {
    Lut3d lut;            // 33 entries a side, on display colours
    EditParams settings;  // what the LUT was fitted on top of (its strength 1)
    // `SHOWN_METRIC` of the LUT's analysis copy (at most 512 pixels, and no
    // larger than the reference) rendered with `settings`, without the LUT
    // and through it, to the reference:
    BeforeAfter whole;          // over every pixel
    BeforeAfter learned;        // over the pixels of the blocks it learnt from
    BeforeAfter unlearned;      // over the others (edges, texture, clipping, odd edges)
    float unlearned_share = 0;  // of the pixels
    // The check of the fit itself: the mean CIE76 difference over the
    // held-out blocks, through a LUT fitted without them.
    BeforeAfter held_out;
};

// A LUT from the render of the current settings (split tones, fade and
// vignette off) to the reference, learnt from flat 2 × 2 blocks of a copy
// of at most 512 pixels (no larger than the reference); half the photo, a
// chessboard of 16-pixel tiles, is held out to measure it.
std::expected<LutMatch, std::string> match_lut(
    const LinearImage& photo, const LinearImage& reference, const EditParams& settings,
    const CameraControls& controls, const FilmStock* stock, std::optional<std::string> title,
    std::stop_token stop = {});

// The samples of the LUT fit: one per flat, unclipped 2 × 2 block of the
// rendered and the reference display colours (both width × height), the
// render's mean colour then the reference's, split into the fitting list
// and the held-out list.
struct LutSamples {
    std::vector<std::pair<Rgb, Rgb>> fitting, held_out;
    // The top-left pixel of every block that became a sample, either list.
    std::vector<std::size_t> blocks;
};
LutSamples lut_samples(std::span<const Rgb> rendered, std::span<const Rgb> reference,
                       std::uint32_t width, std::uint32_t height);

// ---- Wording ----

inline constexpr std::array<std::string_view, 12> HUE_NAMES = {
    "red",  "orange",   "yellow", "lime",   "green",   "mint",
    "cyan", "sky blue", "blue",   "violet", "magenta", "pink",
};

// One short English line per setting that changed noticeably from `old`
// to `now`, in a fixed order; none for settings that did not.
std::vector<std::string> describe(const EditParams& old, const EditParams& now);

}  // namespace look_match
}  // namespace orvan
