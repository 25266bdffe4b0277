#pragma once
// The photo plan: the per-render plan of the photo-dependent half of the
// film-off tone tools (Highlights and Shadows, Clarity +, Dehaze +), built
// from the settings and the photo map, and the two per-pixel operations of
// the detail stage that use it: the photo gains and the map's haze
// clearing. The GPU detail shader mirrors both with the same constants.

#include <array>
#include <cstddef>

#include "edit/analysis/map.h"

namespace orvan {

struct EditParams;

namespace photo_map {

inline constexpr float TONE_SHARE = 0.5f;
inline constexpr float DEHAZE_SHARE = 0.5f;
inline constexpr float MOST_HAZE = 0.72f;
inline constexpr float CHANNEL_FLOOR = 0.5f;
inline constexpr float HAZE_FROM = 0.0005f;
inline constexpr float HAZE_FULL = 0.003f;
inline constexpr std::array<float, 5> DEHAZE_STEPS = {0.0f, 0.26f, 0.5f, 0.72f, 0.88f};
// 1 − e^−2.4, which scales the soft step (1 − e^(−2.4x)) to 1 at x = 1.
inline constexpr float SOFT_STEP = 0.9092821f;

// Four map cells around a pixel and their bilinear weights.
struct Corners {
    std::array<std::size_t, 4> cells{};
    std::array<float, 4> weights{};
};

}  // namespace photo_map

struct PhotoPlan {
    bool tones_on = false;
    photo_rules::CurvePair tone_curves{};  // scaled for the sliders, times TONE_SHARE
    bool clarity_on = false;
    photo_rules::CurvePair clarity_curves{};  // times the Clarity value
    float haze_share = 0;                     // 0..0.88
    Rgb air{0, 0, 0};                         // the haze map's; (1, 1, 1) without Dehaze +
    float metering = 0;                       // added to every pixel's tone

    // The plan of a render (the empty plan without a map, with the film on,
    // or when no film-off tone tool is on). Fills the map members it needs.
    static PhotoPlan new_plan(const EditParams& settings, const PhotoMap* map);

    // The stops the maps and curves give a pixel of tone `tone`.
    float stops_at(const PhotoMap& map, const photo_map::Corners& corners, float tone) const;
};

namespace photo_map {

// Shadows and Highlights curves of the rule curves for the slider values
// (before TONE_SHARE), with the pair mixes' correction when both move.
photo_rules::CurvePair tone_curves(const photo_rules::RuleCurves& rules, float shadows,
                                   float highlights);

// Weights of Shadows raised together with Highlights lowered (flag on only
// then), from how much the two curves overlap over the base quantiles.
struct OpposedWeights {
    bool on = false;
    float shadows = 1;
    float highlights = 1;
};
OpposedWeights opposed_weights(const photo_rules::RuleCurves& rules, float shadows,
                               float highlights);

// The cells around pixel (x, y) of a width × height image on a map of
// map_width × map_height.
Corners corners(std::size_t x, std::size_t y, std::size_t width, std::size_t height,
                std::size_t map_width, std::size_t map_height);

// Lifts or lowers pixel `index` of a width × height image in place by the
// plan's stops plus (1 − TONE_SHARE) times its entry of the tone ranges'
// stops plane, which then holds the total.
void apply_gains(const PhotoPlan& plan, const PhotoMap& map, std::size_t index, std::size_t width,
                 std::size_t height, Rgb& colour, float& stops);

// The map's haze removal of a colour in the photo's light, the air light
// times `gain`.
Rgb clear(const PhotoPlan& plan, const PhotoMap& map, const Corners& corners, const Rgb& light,
          float gain);

}  // namespace photo_map
}  // namespace orvan
