/*
 * Renders a prepared photo on a GPU editor created for that one call, and reduces two finished
 * linear images to three difference figures. The comparison works on plain images, so it does not
 * depend on which path rendered them. Nothing is kept between calls, and failures come back as
 * text.
 */
#include "probe_render_gpu.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "color.h"
#include "edit/gpu/editor.h"

namespace orvan::probe {

std::expected<LinearImage, std::string> render_on_gpu(const LinearImage& photo,
                                                      const RenderInputs& in,
                                                      const LensCorrection& lens,
                                                      const LocalMaps* locals, double& ms) {
    auto editor = gpu::GpuEditor::create();
    if (!editor) return std::unexpected(editor.error().message());
    // The clock starts once the editor exists, so set-up cost stays out of `ms`; a failed upload
    // returns with `ms` untouched.
    const auto start = std::chrono::steady_clock::now();
    if (auto set = editor->set_image(photo); !set) return std::unexpected(set.error().message());
    editor->set_lens(lens);
    editor->set_masks(locals);
    auto picture = editor->render_image(in.params, in.lut ? &*in.lut : nullptr,
                                        in.stock ? &*in.stock : nullptr);
    ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!picture) return std::unexpected(picture.error().message());
    return std::move(*picture);
}

std::expected<RenderDifference, std::string> compare_renders(const LinearImage& a,
                                                             const LinearImage& b) {
    if (a.width != b.width || a.height != b.height)
        return std::unexpected(fmt::format("the two renders differ in size: {} × {} and {} × {}",
                                           a.width, a.height, b.width, b.height));
    RenderDifference d;
    const std::size_t n = a.pixel_count();
    double sum = 0;
    std::size_t off = 0;
    for (std::size_t i = 0; i < n; ++i) {
        bool far = false;
        for (std::size_t c = 0; c < 3; ++c) {
            // Pixels are four floats apart, and the fourth is left out of the comparison.
            const float x = a.pixels[4 * i + c], y = b.pixels[4 * i + c];
            const double e = std::fabs(static_cast<double>(x) - y);
            // NaN on one side only is as far as can be.
            if (!(e <= d.largest)) d.largest = std::isnan(e) ? INFINITY : e;
            // A NaN adds nothing here, so it cannot turn the whole mean into NaN, but its channel
            // still counts in the divisor.
            sum += std::isnan(e) ? 0.0 : e;
            far = far ||
                  std::abs(int(color::linear_to_srgb8(x)) - int(color::linear_to_srgb8(y))) > 1;
        }
        // A pixel counts once however many channels are off: codes 100 and 101 pass, 100 and 102
        // do not.
        off += far ? 1 : 0;
    }
    // Empty images keep the zero defaults instead of dividing by zero.
    if (n > 0) {
        d.mean = sum / static_cast<double>(3 * n);
        d.share_8bit = static_cast<double>(off) / static_cast<double>(n);
    }
    return d;
}

}  // namespace orvan::probe
