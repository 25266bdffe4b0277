#include "edit/gpu/film_light.h"

#include <algorithm>
#include <cmath>

#include "film/halation.h"
#include "film/print.h"
#include "support/numeric.h"

namespace orvan::gpu {

namespace {

std::uint32_t radius_of(float sigma) {
    return static_cast<std::uint32_t>(halation::box_radius(sigma));
}

// `diffusion_kind` rounded halves away from zero, NaN 0.
int kind_of(float code) {
    return numeric::saturate<int>(numeric::round_half_away(code));
}

}  // namespace

std::uint32_t glow_radius(const EditParams& p, float grain_scale) {
    const float frame = numeric::clampf(p.film_frame, 4.0f, 260.0f) * 1000.0f / 36000.0f;
    return radius_of(p.halation_radius / frame / grain_scale);
}

std::uint32_t diffusion_radius(const EditParams& p, float grain_scale) {
    const int kind = kind_of(p.diffusion_kind);
    const float factor = kind == 3 ? 2.5f : (kind == 2 ? 0.35f : 1.0f);
    return radius_of(factor * p.diffusion_radius / grain_scale);
}

ScanPlan scan_plan(const EditParams& p, bool negative, float grain_scale) {
    ScanPlan plan;
    const float s = numeric::clampf(p.scan_sharpness, -1.0f, 1.0f);
    if (s > 0) {
        plan.sharp_sigma = 1.0f / grain_scale;
        plan.record.sharp_weight = 1.5f * s;
    } else if (s < 0) {
        plan.sharp_sigma = 1.0f / grain_scale;
        plan.record.sharp_weight = 0.75f * s;
    }
    const int paper = kind_of(p.print_paper);
    if (negative && paper != PAPER_SCAN && paper != PAPER_NEGATIVE)
        plan.record.mist_share = numeric::clampf(p.print_diffusion, 0.0f, 1.0f) * 0.3f;
    if (plan.record.mist_share > 0) plan.mist_sigma = 25.0f / grain_scale;
    plan.record.sharp_on = plan.sharp_sigma > 0 ? 1.0f : 0.0f;
    plan.record.mist_on = plan.mist_sigma > 0 ? 1.0f : 0.0f;
    return plan;
}

}  // namespace orvan::gpu
