// Render requests of the develop page and the phone layout: the render
// source follows the preview and the framing, the mask raster follows the
// masks, spots and framing, finished previews are shown when they still fit
// what is on screen, and a changed edit queues one replaceable preview (or,
// without a render thread, is rendered here on the CPU).

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "app/app.h"
#include "app/full_size.h"
#include "edit/pipeline/render.h"

namespace orvan {

namespace {

constexpr CropRect WHOLE{0, 0, 1, 1};

}  // namespace

Framing App::source_framing() const { return live_view ? Framing{} : framing; }

LensCorrection App::source_lens(const CropRect& crop) const {
    if (!live_view) return lens_params(crop);
    LensCorrection none;
    none.centre = Point{0.5f, 0.5f};
    none.scale = 1.0f;
    return none;
}

bool App::whole_frame() const {
    if (active_tool || !preview) return false;
    if (phone) return inspector_page == develop::InspectorPage::FRAME;
    return !simple && crop_view();
}

render::RenderSettings App::effective_settings() const {
    render::RenderSettings s;
    s.params = look_b ? EditParams::blend(settings, look_b->settings, mix) : settings;
    s.params = camera_controls.apply(s.params);
    s.lut = look_lut && use_look_lut ? look_lut->lut : lut;
    s.stock = look_stock && use_look_stock ? look_stock->stock : stock;
    s.locals = mask_raster;
    return s;
}

LensCorrection App::lens_params(const CropRect& crop) const {
    LensCorrection c = lens.value_or(LensCorrection{});
    c.centre = Point{0.5f, 0.5f};
    c.scale = 1.0f;
    return LensCorrection::framed(c, framing, crop, photo_size[0], photo_size[1]);
}

float App::film_speed() const {
    const StockRef& s = look_stock && use_look_stock ? look_stock->stock : stock;
    return s ? s->iso : FilmStock::built_in_slide().iso;
}

void App::render_thread_lost() {
    render.reset();
    backend_label = "CPU (the render thread stopped)";
    needs_render = true;
}

std::optional<LinearImage> App::render_now(const render::RenderSettings& s) {
    if (!framed_image) return std::nullopt;
    if (render) {
        auto image = render->render_blocking(s);
        if (auto label = render->try_status()) backend_label = std::move(*label);
        if (image) return std::move(*image);
        // A thread that is only slow keeps its place; a lost one goes.
        if (image.error() == render::Blocked::lost) render_thread_lost();
    }
    LinearImage copy = *framed_image;
    (void)pipeline::apply_without_locals(copy, s.params, s.lut.get(), s.stock.get(),
                                         source_lens(whole_frame() ? WHOLE : framing.crop));
    return copy;
}

void App::show_preview(platform::Picture picture, std::optional<Histogram> h) {
    if (h) histogram = h;
    photo_texture.reset();
    placeholder_texture.reset();
    if (services.textures) photo_texture = services.textures->load("photo", picture);
}

const platform::TextureHandle& App::shown_photo() const {
    return photo_texture ? photo_texture : placeholder_texture;
}

void App::request_renders() {
    const bool whole = whole_frame();
    const Framing shown = source_framing();
    // Step 1: the render source.
    // The whole frame does not depend on the crop: a crop dragged over it
    // sends no new source.
    const ImageKey key{whole ? WHOLE : shown.crop,
                       shown.straighten,
                       shown.quarter_turns,
                       shown.mirrored,
                       whole,
                       generation};
    if (!sent_image_key || !(*sent_image_key == key)) {
        const bool new_picture = !sent_image_key || sent_image_key->generation != generation;
        sent_image_key = key;
        if (!preview) {
            framed_image.reset();
            needs_render = true;
            mask_raster.reset();
            raster_key.reset();
        } else {
            LinearImage source = Framing::is_identity(shown) ? *preview
                                 : whole ? Framing::apply_uncropped(shown, *preview)
                                         : Framing::apply(shown, *preview);
            if (render) {
                if (!render->set_image(source) ||
                    !render->set_lens(source_lens(whole ? WHOLE : shown.crop)))
                    render_thread_lost();
            }
            framed_image = std::move(source);
            // The last preview stays on screen until the new one arrives: a
            // turn, a straighten step or the crop view shows the old framing
            // for a moment rather than nothing, and a live frame the last
            // frame. Another photo shows its own picture, unrendered, as soon
            // as it is here.
            if (new_picture && !live_view) {
                photo_texture.reset();
                if (services.textures)
                    placeholder_texture = services.textures->load(
                        "photo placeholder", render::to_picture(framed_image->downscale(1024)));
            }
            needs_render = true;
        }
    }
    // Step 2: the mask raster.
    if (!preview) {
        mask_raster.reset();
        raster_key.reset();
    } else {
        RasterKey rk{shown, masks, spots, whole, {preview->width, preview->height}};
        if (!raster_key || !(*raster_key == rk)) {
            auto maps = LocalMaps::new_maps(
                masks ? *masks : std::vector<Mask>{}, spots ? *spots : std::vector<Spot>{}, shown,
                whole ? WHOLE : shown.crop, preview->width, preview->height);
            const bool had = mask_raster != nullptr;
            raster_key = std::move(rk);
            mask_raster = maps ? std::make_shared<const LocalMaps>(std::move(*maps)) : nullptr;
            if (mask_raster || had) needs_render = true;
        }
    }
    // Step 3: the render status and the finished previews.
    if (render)
        if (auto label = render->try_status()) backend_label = std::move(*label);
    std::optional<render::PreviewFrame> newest;
    render::PreviewFrame f;
    while (preview_receiver.try_receive(f) == channel::Got::value) newest = std::move(f);
    if (newest) {
        live_render_pending = false;
        const std::array<std::uint32_t, 2> size =
            framed_image ? std::array{framed_image->width, framed_image->height}
                         : std::array<std::uint32_t, 2>{0, 0};
        const bool same_photo = newest->photo.has_value() == photo.has_value() &&
                                (!photo || settings::paths_equal(*newest->photo, *photo));
        if (same_photo && newest->source_size == size && !active_tool)
            show_preview(std::move(newest->picture), newest->histogram);
    }
    drain_cell_renders();
    // Step 4: the preview render.
    if (!needs_render) return;
    if (active_tool) {  // the strips and sheets render themselves
        render_strip();
        needs_render = false;
        return;
    }
    drop_cell_renders();
    strip.cells.clear();
    strip.sheet_entries.clear();
    strip.sheet_kind.reset();
    strip.built_for.reset();
    if (framed_image) {
        render::PreviewOptions options;
        if (border.style != BorderStyle::None && !whole) {
            Border b = border;
            b.iso = full_size::printed_speed(film_speed());
            options.border = b;
        }
        options.clipping = show_clipping;
        render::RenderSettings s = effective_settings();
        if (render) {
            const auto kind = options.border  ? render::RenderKind::read_back
                              : show_clipping ? render::RenderKind::display_clipping
                                              : render::RenderKind::display;
            if (!render->queue_preview(std::move(s), kind, preview_sender, photo,
                                       {framed_image->width, framed_image->height}, services.waker,
                                       options)) {
                render_thread_lost();
                return;  // needs_render stays: the next frame renders on the CPU
            }
        } else {
            LinearImage copy = *framed_image;
            (void)pipeline::apply_without_locals(copy, s.params, s.lut.get(), s.stock.get(),
                                                 source_lens(whole ? WHOLE : framing.crop));
            auto [picture, h] =
                render::preview_picture(options, render::RenderOutput{std::move(copy)});
            show_preview(std::move(picture), h);
            live_render_pending = false;
        }
    }
    needs_render = false;
}

}  // namespace orvan
