/*
 * Narrows the CPU pipeline's blur sizes and scan plan to the 32-bit radii and float switches the
 * GPU passes take, without keeping any state.
 */
#include "edit/gpu/film_light.h"

#include <algorithm>
#include <cstdint>

#include "edit/pipeline/film_light.h"
#include "edit/pipeline/halation_maps.h"
#include "film/halation.h"

namespace orvan::gpu {

std::uint32_t box_radius_of(float sigma) {
    // The clamp comes before the cast, so an oversized radius stops at UINT32_MAX instead of
    // wrapping round to a small one.
    return static_cast<std::uint32_t>(std::min<std::size_t>(halation::box_radius(sigma), UINT32_MAX));
}

std::uint32_t glow_radius(const EditParams& p, const Frame& frame) {
    return box_radius_of(pipeline::glow_sigma(p, frame));
}

std::uint32_t diffusion_radius(const EditParams& p, const Frame& frame) {
    return box_radius_of(pipeline::diffusion_sigma(p, frame));
}

GpuScan scan_record(const scan::ScanPlan& plan) {
    return {plan.sharpness_radius > 0 ? 1.0f : 0.0f, plan.sharpness_weight, plan.mist_radius > 0 ? 1.0f : 0.0f,
            plan.mist_share};
}

}  // namespace orvan::gpu
