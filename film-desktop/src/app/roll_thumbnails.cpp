/*
 * Makes thumbnails and single previews on worker threads and passes them to the GUI through
 * channels. The loader body spreads its frames over a bounded TBB arena, and each job checks for
 * cancellation, decodes, sends and wakes. A failed decode still sends a message without an image,
 * so the receiver can tell it from one still pending.
 */
#include "app/roll_thumbnails.h"

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <thread>

#include "photo/photo.h"

namespace orvan::thumbnails {

void thumbnail_job(const std::filesystem::path& frame, const channel::Sender<Thumbnail>& result,
                   const std::atomic<bool>& cancel, const platform::WakeHandle& waker) {
    if (cancel.load() || !result.wanted()) return;
    Thumbnail t{frame, std::nullopt};
    try {
        if (auto image = load_thumbnail(frame, THUMBNAIL_SIDE)) t.image = std::move(*image);
    } catch (...) {
        // An abort while decoding one frame leaves that frame without one.
    }
    (void)result.send(std::move(t));
    if (waker) waker->wake();
}

void run_bounded(std::size_t count, std::size_t at_once,
                 const std::function<void(std::size_t)>& job) {
    tbb::task_arena arena(static_cast<int>(std::max<std::size_t>(at_once, 1)));
    arena.execute([&] {
        // A grain of 1 with simple_partitioner splits down to single frames, so slow photos are
        // not bundled together.
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, count, 1),
            [&](const tbb::blocked_range<std::size_t>& r) {
                for (std::size_t i = r.begin(); i != r.end(); ++i) job(i);
            },
            tbb::simple_partitioner{});
    });
}

void roll_thumbnail_thread(LoaderInput input) {
    // An unknown processor count of 0 becomes 1, and 16 processors still give 4.
    const std::size_t at_once =
        std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, LOADER_AT_ONCE);
    run_bounded(input.frames.size(), at_once, [&](std::size_t i) {
        thumbnail_job(input.frames[i], input.result, *input.cancel, input.waker);
    });
}

void frame_thumbnail_thread(FramePreviewInput input) {
    std::optional<LinearImage> preview;
    try {
        if (auto full = load_photo(input.photo)) preview = full->downscale(THUMBNAIL_SIDE);
    } catch (...) {
        preview.reset();
    }
    (void)input.result.send(std::move(preview));
    if (input.waker) input.waker->wake();
}

}  // namespace orvan::thumbnails
