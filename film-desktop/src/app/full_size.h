#pragma once
// Full-size renders: the photo's own file at its own resolution, for the
// export, the batch export and the 100 % view. Each render opens a GPU
// context of its own beside the render thread's and releases it at once;
// any GPU failure, or an abort inside the GPU steps, falls back to the CPU
// pipeline without a word. Where the render thread chose the CPU road (no
// GPU, or a software rasteriser slower than the CPU) there is no GPU to
// open and the CPU renders straight away.
//
// Everything here runs on the calling worker thread and touches nothing of
// the application's.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "app/render_thread.h"
#include "edit/geometry/border.h"
#include "edit/geometry/framing.h"
#include "edit/local/masks.h"
#include "edit/local/spots.h"
#include "interchange/export.h"
#include "lens/correction.h"
#include "linear_image.h"
#include "persist/session.h"
#include "photo/exif.h"

namespace orvan::full_size {

// Opens the GPU road of one full-size render; empty: the CPU renders.
using OpenGpu = render::OpenRoad;

// The edit rendered at the picture's own size: on a GPU road of its own
// when `open` gives one and it renders, else on the CPU. Consumes the
// picture. Fails only when the CPU render itself fails (out of memory),
// rather than handing back a half-rendered picture.
std::expected<LinearImage, std::string> render_full_size(LinearImage image,
                                                         const render::RenderSettings& settings,
                                                         const LensCorrection& lens,
                                                         const OpenGpu& open);

// The size choice of the export settings, within their bounds.
photo_export::OutputSize output_choice(const ExportSettings& settings);

// The local maps of masks and spots for the photo's decoded size (before
// framing); none when nothing acts.
render::LocalsRef local_maps(std::span<const Mask> masks, std::span<const Spot> spots,
                             const Framing& framing, std::uint32_t width, std::uint32_t height);

// The photo's decoded picture framed: the picture itself when the framing
// changes nothing, else `Framing::apply`.
LinearImage framed(LinearImage decoded, const Framing& framing);

// The capture information an export carries: the source's, or none of it
// when it has none (the file still says it is sRGB and gives its print
// density); the GPS position left out unless `keep_location`.
PhotoInfo capture_information(const std::filesystem::path& source, bool keep_location);

// The printed speed of a border: the stock's speed rounded half away from
// zero, negative (and NaN) as 0, beyond the 32-bit range as its largest.
std::uint32_t printed_speed(float iso);

}  // namespace orvan::full_size
