/*
 * Renders a photo at full size and prepares what goes with it: output size, local maps, framing,
 * capture information and the printed speed. The GPU attempt only reads the picture, so after a
 * failure at any of its steps the CPU pipeline can start from the same untouched pixels. The
 * functions share no state and can be called in any order.
 */
#include "app/full_size.h"

#include <cmath>
#include <new>

#include "edit/pipeline/render.h"

namespace orvan::full_size {

namespace {

// The GPU's picture, or none on any failure of its own or an abort inside
// its steps. The road (and its context) is gone when this returns.
std::optional<LinearImage> on_gpu(const LinearImage& image, const render::RenderSettings& s,
                                  const LensCorrection& lens, const OpenGpu& open) {
    if (!open) return std::nullopt;
    try {
        auto road = open();
        // Two things can be missing here: the result of opening, and the road inside that result.
        if (!road || !*road) return std::nullopt;
        if (!(*road)->set_image(image)) return std::nullopt;
        (*road)->set_lens(lens);
        (*road)->set_masks(s.locals.get());
        auto rendered = (*road)->render_image(s);
        if (!rendered) return std::nullopt;
        return std::move(*rendered);
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

std::expected<LinearImage, std::string> render_full_size(LinearImage image,
                                                         const render::RenderSettings& settings,
                                                         const LensCorrection& lens,
                                                         const OpenGpu& open) {
    if (auto gpu = on_gpu(image, settings, lens, open)) return std::move(*gpu);
    try {
        // The pipeline works on the picture in place and returns only success or an error. On an
        // error the partly changed picture is dropped with this call.
        const auto done = pipeline::apply(image, settings.params, settings.lut.get(),
                                          settings.stock.get(), lens, settings.locals.get());
        if (!done) return std::unexpected(done.error());
    } catch (const std::bad_alloc&) {
        return std::unexpected(std::string(pipeline::NOT_ENOUGH_MEMORY));
    }
    return image;
}

photo_export::OutputSize output_choice(const ExportSettings& settings) {
    // Clamped before the switch, so the edge length and the factor handed on are already within
    // bounds.
    const ExportSettings e = settings.clamped();
    switch (e.size) {
        case SizeKind::smaller:
            return photo_export::LongEdge{e.long_edge};
        case SizeKind::bigger:
            return photo_export::Times{e.times};
        case SizeKind::full:
            break;
    }
    return photo_export::Full{};
}

render::LocalsRef local_maps(std::span<const Mask> masks, std::span<const Spot> spots,
                             const Framing& framing, std::uint32_t width, std::uint32_t height) {
    auto maps = LocalMaps::new_maps(masks, spots, framing, framing.crop, width, height);
    if (!maps) return nullptr;
    return std::make_shared<const LocalMaps>(std::move(*maps));
}

LinearImage framed(LinearImage decoded, const Framing& framing) {
    if (Framing::is_identity(framing)) return decoded;
    return Framing::apply(framing, decoded);
}

PhotoInfo capture_information(const std::filesystem::path& source, bool keep_location) {
    PhotoInfo info = PhotoInfo::read(source).value_or(PhotoInfo{});
    if (!keep_location) info.gps.reset();
    return info;
}

std::uint32_t printed_speed(float iso) {
    // The negated test also catches NaN, which compares false with everything.
    if (!(iso > 0)) return 0;
    const double r = std::round(static_cast<double>(iso));
    // The limit is tested before the cast because converting a double beyond the 32-bit range is
    // undefined. In range, 64.5 gives 65 and 0.4 gives 0.
    return r >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(r);
}

}  // namespace orvan::full_size
