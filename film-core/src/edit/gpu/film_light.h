#pragma once
// The host-side values of the film light and scan passes, computed once per
// render from the settings: the box radii of the glow and diffusion maps
// and the scan's plan. Sizes are given for a 2048-pixel long side on a
// 36 mm frame and scaled by the frame's grain scale (2048 / longer side).

#include <cstdint>

#include "edit/gpu/records.h"
#include "edit/params.h"

namespace orvan::gpu {

// The glow map's box radius: σ = halation_radius / (clamp(film_frame, 4,
// 260) × 1000 / 36000) / grain scale.
std::uint32_t glow_radius(const EditParams& p, float grain_scale);

// The diffusion map's box radius: σ = the kind's radius factor ×
// diffusion_radius / grain scale (the film frame does not enter).
std::uint32_t diffusion_radius(const EditParams& p, float grain_scale);

// The scan's plan: the sharpness map's σ and weight (scan_sharpness clamped
// to −1..1: 1.5 × s sharpens, 0.75 × s softens), the mist's share (a
// negative printed on paper other than the scan and the negative itself:
// clamp(print_diffusion, 0, 1) × 0.3) and σ (25 px at 2048).
struct ScanPlan {
    float sharp_sigma = 0;
    float mist_sigma = 0;
    GpuScan record;

    bool runs() const { return sharp_sigma > 0 || mist_sigma > 0; }
};
ScanPlan scan_plan(const EditParams& p, bool negative, float grain_scale);

}  // namespace orvan::gpu
