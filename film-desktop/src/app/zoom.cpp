#include "app/zoom.h"

#include <fmt/format.h>

#include <mutex>
#include <new>
#include <thread>

#include "app/app.h"
#include "edit/analysis/histogram.h"
#include "persist/settings_folder.h"
#include "photo/photo.h"

namespace orvan {

namespace zoom {

namespace {

std::span<const Mask> items(const MaskList& l) {
    return l ? std::span(*l) : std::span<const Mask>{};
}
std::span<const Spot> items(const SpotList& l) {
    return l ? std::span(*l) : std::span<const Spot>{};
}

}  // namespace

ZoomResult zoom_render(const ZoomJob& job) {
    try {
        std::shared_ptr<const LinearImage> decoded = job.decoded;
        if (!decoded) {
            auto loaded = load_photo(job.photo);
            if (!loaded) return Failed{loaded.error().text()};
            decoded = std::make_shared<const LinearImage>(std::move(*loaded));
        }
        render::RenderSettings settings = job.settings;
        settings.locals = full_size::local_maps(items(job.masks), items(job.spots), job.framing,
                                                decoded->width, decoded->height);
        // The kept picture stays as decoded: the render works on a copy.
        LinearImage source = Framing::is_identity(job.framing)
                                 ? LinearImage(*decoded)
                                 : Framing::apply(job.framing, *decoded);
        auto rendered = full_size::render_full_size(std::move(source), settings, job.lens, job.gpu);
        if (!rendered) return Failed{rendered.error()};
        LinearImage picture = std::move(*rendered);
        if (job.clipping) picture = histogram::mark_clipping(picture);
        if (std::max(picture.width, picture.height) > job.max_side)
            picture = picture.downscale(job.max_side);
        return Rendered{std::move(picture), std::move(decoded)};
    } catch (const std::bad_alloc&) {
        return Failed{"not enough memory for the full-size photo"};
    }
}

namespace {
// One full-size render at a time across threads: each holds the photo in
// floats twice over, so a render for a view already left (its receiver
// dropped) waits its turn and then gives up instead of piling up memory.
std::mutex& render_turn() {
    static std::mutex m;
    return m;
}
}  // namespace

void zoom_render_thread(ZoomJob job) {
    std::unique_lock turn(render_turn());
    if (!job.result.wanted()) return;
    ZoomResult result = zoom_render(job);
    turn.unlock();
    (void)job.result.send(std::move(result));
    if (job.waker) job.waker->wake();
}

}  // namespace zoom

void App::zoom_full_size(bool wanted) {
    if (!zoom.shown) return;
    // Left for no photo, live view, a strip or sheet, or the crop being
    // edited over a preview (the whole frame is then rendered).
    if (!zoom_allowed()) {
        zoom = ZoomState{};
        return;
    }
    if (zoom.pending) {
        zoom::ZoomResult result;
        switch (zoom.pending->try_receive(result)) {
            case channel::Got::empty:
                return;  // one zoom render at a time
            case channel::Got::closed:
                status = "Could not zoom: the render stopped unexpectedly";
                zoom = ZoomState{};
                return;
            case channel::Got::value:
                break;
        }
        zoom.pending.reset();
        if (const auto* failed = std::get_if<zoom::Failed>(&result)) {
            status = fmt::format("Could not zoom: {}", failed->text);
            zoom = ZoomState{};
            return;
        }
        auto& rendered = std::get<zoom::Rendered>(result);
        if (services.textures)
            zoom.texture = services.textures->load("zoom", render::to_picture(rendered.picture));
        decoded_photo = DecodedPhoto{*photo, std::move(rendered.decoded)};
    }
    EditState now = edit_state();
    if (!wanted) return;
    if (zoom.rendered_for && zoom.rendered_clipping == show_clipping &&
        history_steps_equal(*zoom.rendered_for, now))
        return;
    zoom::ZoomJob job;
    auto [tx, rx] = channel::make<zoom::ZoomResult>();
    job.result = std::move(tx);
    job.photo = *photo;
    if (decoded_photo && settings::paths_equal(decoded_photo->path, *photo))
        job.decoded = decoded_photo->image;
    job.lens = lens_params(framing.crop);
    job.framing = framing;
    job.masks = masks;
    job.spots = spots;
    job.settings = effective_settings();
    job.settings.locals.reset();
    job.max_side = services.textures ? services.textures->max_side() : 16384;
    job.clipping = show_clipping;
    job.waker = services.waker;
    job.gpu = full_size_gpu;
    zoom.pending = std::move(rx);
    zoom.rendered_for = std::move(now);
    zoom.rendered_clipping = show_clipping;
    try {
        workers.start(
            [job = std::move(job)]() mutable { zoom::zoom_render_thread(std::move(job)); });
    } catch (const std::system_error&) {
        // No thread: the channel is found closed and the view left.
    }
}

}  // namespace orvan
