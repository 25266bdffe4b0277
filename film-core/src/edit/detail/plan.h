#pragma once
// The detail plan: which passes of the detail stage run for one render and
// with what radii and strengths (colour noise, brightness noise, sharpening,
// Highlights and Shadows, the photo gains, Dehaze, Texture and Clarity).
// The CPU detail stage and, packed into its uniform, the GPU detail shader
// run the same plan. Sizes of effects are given for a 2048-pixel long side
// and divided by the frame's grain scale; a radius of 0 means its pass is
// off.

#include <array>
#include <cstddef>
#include <optional>

#include "edit/analysis/plan.h"
#include "edit/detail/presence.h"
#include "edit/frame.h"
#include "edit/stages/tone_ranges.h"

namespace orvan {

struct EditParams;

struct DetailPlan {
    // Highlights, then Shadows.
    std::array<tone_ranges::ToneRangePlan, 2> tone_sets{};
    std::size_t chroma_radius = 0, luma_radius = 0;
    std::size_t sharpen_kernel = 0;
    std::size_t clarity_radius = 0, texture_radius = 0, dehaze_radius = 0;
    // Lightroom-style dark channel: mean patch and patch minimum radii.
    std::size_t dehaze_mean = 0, dehaze_patch = 0;
    float chroma_eps = 0.0004f;
    float chroma_mix = 0;
    float luma_eps = 0;
    float sharpen_sigma = 0;
    float sharpen_amount = 0;
    float sharpen_threshold = 0;
    float slope_scale = 1;
    float clarity_eps = 2.25f;
    float clarity_amount = 0;
    float clarity_metered = 0;
    float clarity_mid = -2.4739311f;
    float texture_eps = 0.25f;
    float texture_amount = 0;
    float dehaze_amount = 0;
    float dehaze_eps = 0.04f;
    PhotoPlan photo_plan;
    bool film_off = false;
    bool lightroom_dehaze = false;

    // The plan of a render, or none when the detail stage has nothing to
    // do. Fills the photo map members it needs.
    static std::optional<DetailPlan> new_plan(const EditParams& settings, const Frame& frame,
                                              const tone_ranges::ToneMeasures& tone_ranges,
                                              const PhotoMap* map);

    // Whether the photo gains run: the photo plan has tones or clarity on.
    bool photo_gains_on() const { return photo_plan.tones_on || photo_plan.clarity_on; }
    // The values the presence passes read.
    presence::DehazePlan dehaze() const;
    presence::TexturePlan texture() const;
};

namespace detail {

// The Highlights and Shadows tone sets from the tone-range measures, damped
// when the sliders point opposite ways or weighted by the opposed weights.
std::array<tone_ranges::ToneRangePlan, 2> photo_gains(const EditParams& settings,
                                                      const tone_ranges::ToneMeasures& measures,
                                                      const photo_map::OpposedWeights& opposed,
                                                      const Frame& frame);

}  // namespace detail
}  // namespace orvan
