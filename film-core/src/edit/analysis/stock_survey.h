#pragma once
// How a film stock prints: a reference scene of known light (a grey ramp, a
// diffuse white, a deep black and a 24-patch colour chart) rendered through
// the stock at its defaults, read back as CIELAB, and held to the aims a
// built-in stock must meet; with the clipping it adds to photos, the colour
// of its grain and the colour of its halation. The stock check of the probe
// prints these readings and the built-in stocks' test holds them.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "edit/analysis/lab.h"
#include "edit/settings/params.h"
#include "film/stock.h"
#include "linear_image.h"

namespace orvan::survey {

using Rgb = std::array<float, 3>;

// --- The reference scene ----------------------------------------------------

// The grey ramp: 0.18 × 2^s for s from −8 to +2 stops in half stops.
inline constexpr int RAMP_STEPS = 21;
inline constexpr float RAMP_LOW_STOPS = -8;
inline constexpr float DIFFUSE_WHITE = 0.9f;
inline constexpr float DEEP_BLACK = 0.003f;
inline constexpr float MIDDLE_GREY = 0.18f;

struct ChartPatch {
    std::string_view name;
    std::array<std::uint8_t, 3> srgb;  // the chart's published sRGB values
};
// The 24 patches of the colour checker, in its reading order (dark skin
// first, black last).
const std::array<ChartPatch, 24>& colour_chart();

// One patch of the scene: its light and the square it fills.
struct Patch {
    Rgb light{};
    std::uint32_t x = 0, y = 0;
};

struct Scene {
    LinearImage image;
    std::vector<Patch> ramp;   // RAMP_STEPS patches, darkest first
    Patch grey, white, black;  // 0.18, DIFFUSE_WHITE, DEEP_BLACK
    std::vector<Patch> chart;  // 24 patches in chart order
    std::uint32_t side = 0;    // of every patch, in pixels
};

// The scene in scene-linear light on a middle-grey ground.
Scene reference_scene();

// --- Rendering ----------------------------------------------------------------

// A stock at its defaults: the neutral settings with the film at full amount.
EditParams stock_defaults();
// The picture rendered under the settings and stock (absent: the film off,
// the neutral render); a copy, the source stays.
LinearImage rendered(const LinearImage& picture, const EditParams& params, const FilmStock* stock);

// --- Readings ----------------------------------------------------------------

struct Reading {
    lab::Lab grey, white, black;
    std::uint8_t white_code = 0;      // the white's largest 8-bit sRGB code
    double greys_a = 0, greys_b = 0;  // the largest |a*| and |b*| over the
                                      // ramp from 2^−5 up, and the white
    std::vector<lab::Lab> ramp;
    std::vector<lab::Lab> chart;
};

// The mean light of a patch's inner half in a render of the scene.
Rgb patch_light(const Scene& scene, const LinearImage& render, const Patch& patch);
Reading read(const Scene& scene, const LinearImage& render);
// The mean CIEDE2000 over the 24 chart patches.
double chart_difference(const Reading& one, const Reading& other);

// --- Photos ---------------------------------------------------------------------

struct Photo {
    std::string name;
    LinearImage image;
};
// Synthetic photos of the kinds the stocks must serve: a phone's daylight
// picture (display-referred, its brightest whites at 1: a white dog, a
// tablecloth, sky and grass) and a RAW's forest (scene-linear, a bright sky
// gap above a dark wood), about 768 pixels wide.
std::vector<Photo> fixture_photos();

// The share of pixels clipped white plus the share clipped black, as the
// histogram counts them (shown as the screen's white or black).
double clipped_share(const LinearImage& render);

// The mean CIELAB distance (ΔE76) between two renders of one photo, pixel by
// pixel, each seen as the display shows it (every channel within 0 to 1).
double photo_difference(const LinearImage& one, const LinearImage& other);

// --- Grain and halation ---------------------------------------------------------

struct GrainReading {
    double lightness_deviation = 0;  // of L*, over the patch
    // The share of the grain's variance in log light (density) that
    // differs between the channels: 0 for grain the three share, 2/3 for
    // three independent grains.
    double colour_share = 0;
};
// The grain of a smooth sky (a light blue-grey) at the given grain amount,
// in a crop of a frame with a 2048-pixel long side: each pixel against the
// same render without grain.
GrainReading grain_reading(const FilmStock& stock, float grain_amount);

struct HalationReading {
    Rgb fringe{};                  // the mean change of the print's light in a ring
                                   // around a bright spot, per channel
    double fringe_difference = 0;  // its mean CIEDE2000
    double far_difference = 0;     // the same far from the spot
};
// A small spot of light `spot` (in units of middle grey) on a dark ground,
// rendered with halation at `amount` and without.
HalationReading halation_reading(const FilmStock& stock, float amount, float spot);

// --- Aims ---------------------------------------------------------------------

// What a stock's character takes leave of: a warm cast of its greys, and
// blacks that a faded stock lifts. (A stock balanced for tungsten prints
// neutral greys at the defaults too: its blue in daylight comes from the film
// light, set to the light the scene had.)
enum class Cast : std::uint8_t { neutral, warm };
enum class Blacks : std::uint8_t { deep, lifted };

struct Character {
    Cast cast = Cast::neutral;
    Blacks blacks = Blacks::deep;
};

inline constexpr double GREY_L_LOW = 42, GREY_L_HIGH = 58;
inline constexpr double WHITE_L_LOW = 88, WHITE_L_HIGH = 97;
inline constexpr double BLACK_L_HIGH = 12, LIFTED_BLACK_L_HIGH = 22;
inline constexpr double NEUTRAL_AB = 4, CAST_B = 3;
inline constexpr double MORE_CLIPPED = 0.02;
inline constexpr double DISTINCT = 4;
// Two stocks apart on a photo: their renders a mean ΔE76 of this apart.
inline constexpr double DISTINCT_ON_PHOTO = 4;

// The exceptions a stock file states in its comment, on a line
// "# Exception: " followed by "warm cast" or "lifted blacks" (both
// separated by a comma); an unknown one is an error.
std::expected<Character, std::string> stated_character(std::string_view stock_file);

// The aims of the scene a reading misses, each as a short text; none when
// it meets them all.
std::vector<std::string> misses(const Reading& reading, Character character);

}  // namespace orvan::survey
