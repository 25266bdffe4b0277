#pragma once
// The host-side values of the film light and scan passes, computed once per
// render from the settings: the box radii of the glow and diffusion maps
// and the scan pass's record. The sizes themselves are the CPU stages'
// (pipeline::glow_sigma, pipeline::diffusion_sigma, pipeline::scan_plan):
// one definition serves both renders.

#include <cstdint>

#include "edit/frame.h"
#include "edit/gpu/records.h"
#include "edit/settings/params.h"
#include "edit/stages/scan.h"

namespace orvan::gpu {

// The box radius whose three passes blur like a Gaussian of σ pixels.
std::uint32_t box_radius_of(float sigma);

// The glow map's box radius for the render's settings and frame.
std::uint32_t glow_radius(const EditParams& p, const Frame& frame);

// The diffusion map's box radius (the film frame does not enter).
std::uint32_t diffusion_radius(const EditParams& p, const Frame& frame);

// The scan pass's record of the scan plan: a map is made when its σ is
// above 0.
GpuScan scan_record(const scan::ScanPlan& plan);

// Whether the scan pass runs for the plan.
inline bool scans(const scan::ScanPlan& plan) { return plan.sharpness_radius > 0 || plan.mist_radius > 0; }

}  // namespace orvan::gpu
