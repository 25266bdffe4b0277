#pragma once
// The roll page's background jobs: the thumbnail loader, which makes a
// quick thumbnail (long side at most 320) of every frame the page shows
// that lacks one, many at a time on a pool of its own, and the preview
// worker, which decodes one RAW frame in full at a time (for RAW frames in
// the bag or with a saved edit, whose embedded preview may be far from the
// picture developed). Both report over channels the GUI drains each frame
// without waiting; a cancelled loader (or one whose roll page no longer
// listens) finishes the jobs it has begun and starts no other, and an
// abort while decoding one frame only leaves that frame without a picture.
//
// The threads are started through `Workers`, so the tests can run the
// jobs where they can watch them.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "linear_image.h"
#include "platform/channel.h"
#include "platform/frame.h"
#include "platform/workers.h"

namespace orvan::roll_jobs {

inline constexpr std::uint32_t THUMBNAIL_SIDE = 320;
// The most thumbnails that decode at once, whatever the number of cores:
// a roll of hundreds of large photos must not fill the memory.
inline constexpr std::size_t LOADER_AT_ONCE = 4;

// One loader message: the frame and its thumbnail, or none when it failed.
struct Thumbnail {
    std::filesystem::path frame;
    std::optional<LinearImage> image;
};
using Cancel = std::shared_ptr<std::atomic<bool>>;

struct Loader {
    channel::Receiver<Thumbnail> receiver;
    Cancel cancel;
};
struct PreviewWorker {
    std::filesystem::path frame;
    channel::Receiver<std::optional<LinearImage>> receiver;
};

// How the jobs' threads start. `running` holds them: the roll page that
// started them joins them when it goes (after cancelling the loader, so
// only the decodes under way finish), so no job outlives the program's
// libraries.
struct Workers {
    std::shared_ptr<platform::Workers> running;
    std::function<void(std::vector<std::filesystem::path> frames,
                       channel::Sender<Thumbnail> sender, Cancel cancel,
                       platform::WakeHandle waker)>
        loader;
    std::function<void(std::filesystem::path frame,
                       channel::Sender<std::optional<LinearImage>> sender,
                       platform::WakeHandle waker)>
        preview;
};

// Threads of `running` running the bodies below.
Workers threads();

// Runs job(0) … job(count − 1), started in order, at most `at_once` at a
// time on a pool of their own; returns when all have.
void for_each_bounded(std::size_t count, std::size_t at_once,
                      const std::function<void(std::size_t)>& job);

// The loader's body: `thumbnail_job` for every frame, spread over a pool
// of at most `pool_threads()` threads.
void roll_thumbnail_thread(std::vector<std::filesystem::path> frames,
                           const channel::Sender<Thumbnail>& sender, const Cancel& cancel,
                           const platform::WakeHandle& waker);
// One frame: nothing when cancelled or nobody listens; else its thumbnail
// (none when it does not load or its decoding aborts), then a wake-up.
void thumbnail_job(const std::filesystem::path& frame, const channel::Sender<Thumbnail>& sender,
                   const std::atomic<bool>& cancel, const platform::WakeHandle& waker);
// The preview worker's body: the whole photo, reduced to 320 (a copy when
// it fits), or none when it does not load or its decoding aborts.
void frame_thumbnail_thread(const std::filesystem::path& frame,
                            const channel::Sender<std::optional<LinearImage>>& sender,
                            const platform::WakeHandle& waker);

// How many thumbnails load at once: every processor but one (the GUI's),
// at most `LOADER_AT_ONCE`, and no more than a quarter of the photo memory
// budget holds of full decodes of 24 megapixels, so a roll of large JPEGs
// loads without taking the machine's memory (each decode holds its photo
// in float before it is reduced).
std::size_t pool_threads();

}  // namespace orvan::roll_jobs
