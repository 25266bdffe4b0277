#pragma once
// The rule curves of the film-off Clarity +: the clarity block of the photo
// rules evaluated at 48 levels on statistics of the photo map's tones and of
// their coarse local base. Where base and tone agree the pair adds the first
// output; the difference between them carries the local contrast.

#include <array>
#include <vector>

#include "edit/analysis/stats.h"

namespace orvan::photo_rules {

// What the 48 level evaluations share, computed once per photo on the tones
// and bases clamped at `floor`.
struct ClarityValues {
    float floor = 0;  // the 1 % tone less one stop
    PhotoStats stats;
    bool neutral = false;  // no tonal range and no detail: the zero pair
    // |tone − base|, tone − base, |base − box24|, base − box24, base − box72,
    // in the stats' base order, and their medians.
    std::array<std::vector<float>, 5> details;
    std::array<float, 5> detail_medians{};
    float base_hi = 0, base_lo = 0;  // bases at 0.999 and 0.001
    float base_mean = 0, base_light_mean = 0;
    float base_sd = 0, tone_sd = 0, sd_ratio = 1, skew = 0;
    float gap_sd = 0;  // standard deviation of tone − base
    // Bases at 1, 5, 10, 25, 50, 75, 95 and 99 %.
    std::array<float, 8> base_percentiles{};
    float base_p90 = 0;
    // sd(box12), sd(box36), sd(box96), sd(base − box12), sd(base − box36),
    // sd(base − box96), mean |tone − base|, its 90 % value, share of
    // |tone − base| above 0.5.
    std::array<float, 9> globals{};
    Span span{0, 1};
};

ClarityValues clarity_values(std::span<const float> tones, std::span<const float> bases,
                             std::size_t width, std::size_t height);

// The tone level of level k: its centre, at least the floor.
float clarity_level(const ClarityValues& values, std::size_t k);
// The 72 raw inputs of the clarity block at level k.
std::array<float, 72> clarity_inputs(const ClarityValues& values, std::size_t k);
// (out0, out1) of level k.
std::array<float, 2> clarity_at(const ClarityValues& values, const PhotoRules& model,
                                std::size_t k);

// The clarity pair with the given model or the compiled-in one.
CurvePair clarity_curves(const PhotoRules& model, std::span<const float> tones,
                         std::span<const float> bases, std::size_t width, std::size_t height);
CurvePair clarity_curves(std::span<const float> tones, std::span<const float> bases,
                         std::size_t width, std::size_t height);

}  // namespace orvan::photo_rules
