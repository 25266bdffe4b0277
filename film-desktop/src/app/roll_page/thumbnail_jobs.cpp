// The roll page's thumbnail loader and preview worker: their threads, and
// the GUI side that starts them and takes in what they made.

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <system_error>
#include <thread>

#include "app/app.h"
#include "app/roll_page/roll_jobs.h"
#include "photo/photo.h"
#include "support/memory_budget.h"

namespace orvan {

namespace roll_jobs {

std::size_t pool_threads() {
    // The standard lets hardware_concurrency return 0 when the number is unknown. The floor of 2
    // keeps processors - 1 at 1 or more, which the clamp below needs as its upper bound.
    const std::size_t processors = std::max(2u, std::thread::hardware_concurrency());
    // A 24-megapixel photo decoded in full, four floats a pixel.
    constexpr std::uint64_t FULL_DECODE = 24'000'000ull * 16;
    // One full decode is reckoned at 384,000,000 bytes, and a quarter of the budget is shared
    // among them. A budget of 4,000,000,000 leaves 1,000,000,000, so 2 decodes fit.
    const std::uint64_t by_memory = memory::budget() / 4 / FULL_DECODE;
    const std::uint64_t most = std::min<std::uint64_t>(processors - 1, LOADER_AT_ONCE);
    // A small budget divides down to 0 and is raised to 1, so the loader still makes progress, if
    // one frame at a time.
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(by_memory, 1, most));
}

// Once past the cancel check, a job sends exactly one message, with or without an image.
// App::drain_thumbnails relies on the empty one to note the frame as failed.
void thumbnail_job(const std::filesystem::path& frame, const channel::Sender<Thumbnail>& sender,
                   const std::atomic<bool>& cancel, const platform::WakeHandle& waker) {
    // A cancelled loader, or one whose roll page no longer listens, starts
    // no more decodes.
    if (cancel.load() || !sender.wanted()) return;
    Thumbnail message{frame, std::nullopt};
    try {
        if (auto image = load_thumbnail(frame, THUMBNAIL_SIDE)) message.image = std::move(*image);
    } catch (...) {
        // An abort while decoding one frame leaves that frame without one.
        message.image.reset();
    }
    (void)sender.send(std::move(message));
    // Woken after the send, so that the GUI finds the message waiting when it looks.
    if (waker) waker->wake();
}

// Blocks until every job has returned. A count of 0 still gives one thread, which takes index 0,
// finds it out of range and stops.
void for_each_bounded(std::size_t count, std::size_t at_once,
                      const std::function<void(std::size_t)>& job) {
    // The jobs are taken strictly in order, so the first screen of the
    // sheet fills first.
    const std::size_t threads = std::clamp<std::size_t>(at_once, 1, std::max<std::size_t>(count, 1));
    // The shared counter hands each index to exactly one taker. With 5 jobs and 2 threads, 0 and 1
    // go first and whichever ends sooner takes 2, so a slow photo holds up only its own thread.
    std::atomic<std::size_t> next{0};
    tbb::task_arena arena(static_cast<int>(threads));
    arena.execute([&] {
        // The parallel range counts takers, not jobs: splitting the jobs themselves would let TBB
        // start in the middle of the list. If fewer threads join than asked, those present drain
        // the counter and a late taker finds nothing left.
        tbb::parallel_for(std::size_t{0}, threads, [&](std::size_t) {
            for (std::size_t i = next++; i < count; i = next++) job(i);
        });
    });
}

// Owns the frame list for as long as the jobs refer into it, and returns only when the last of
// them has.
void roll_thumbnail_thread(std::vector<std::filesystem::path> frames,
                           const channel::Sender<Thumbnail>& sender, const Cancel& cancel,
                           const platform::WakeHandle& waker) {
    for_each_bounded(frames.size(), pool_threads(),
                     [&](std::size_t i) { thumbnail_job(frames[i], sender, *cancel, waker); });
}

// Sends a message even when there is no image, so App::service_preview_worker can record the
// attempt and move on to another frame.
void frame_thumbnail_thread(const std::filesystem::path& frame,
                            const channel::Sender<std::optional<LinearImage>>& sender,
                            const platform::WakeHandle& waker) {
    std::optional<LinearImage> reduced;
    try {
        if (auto image = load_photo(frame)) reduced = image->downscale(THUMBNAIL_SIDE);
    } catch (...) {
        // A preview that cannot be made leaves the frame its thumbnail.
        reduced.reset();
    }
    (void)sender.send(std::move(reduced));
    if (waker) waker->wake();
}

// Both closures share ownership of the thread group that RollState's destructor joins.
Workers threads() {
    Workers w;
    w.running = std::make_shared<platform::Workers>();
    // If the thread cannot start, the sender is destroyed along with the closure. That closes the
    // channel, and App::drain_thumbnails then drops the loader as if it had finished.
    w.loader = [running = w.running](std::vector<std::filesystem::path> frames,
                                     channel::Sender<Thumbnail> sender, Cancel cancel,
                                     platform::WakeHandle waker) {
        try {
            running->start([frames = std::move(frames), sender = std::move(sender),
                            cancel = std::move(cancel), waker = std::move(waker)]() mutable {
                roll_thumbnail_thread(std::move(frames), sender, cancel, waker);
            });
        } catch (const std::system_error&) {
            // No thread: the roll page finds the channel closed.
        }
    };
    // A failed start closes this channel too, which App::service_preview_worker treats like a
    // photo that gave no preview.
    w.preview = [running = w.running](std::filesystem::path frame,
                                      channel::Sender<std::optional<LinearImage>> sender,
                                      platform::WakeHandle waker) {
        try {
            running->start([frame = std::move(frame), sender = std::move(sender),
                            waker = std::move(waker)]() mutable {
                frame_thumbnail_thread(frame, sender, waker);
            });
        } catch (const std::system_error&) {
            // No thread: the frame keeps its thumbnail.
        }
    };
    return w;
}

}  // namespace roll_jobs

RollState::~RollState() {
    // The flag must be set before the join: jobs not yet begun then return at once, and the wait
    // covers only decodes under way. The preview worker has no such flag, so its current photo is
    // waited for in full.
    if (loader) loader->cancel->store(true);
    if (workers.running) workers.running->join_all();
}

// Starts a loader for the listed frames that have neither a thumbnail nor a recorded failure,
// replacing the one before. A frame whose decode failed is therefore not tried again while it
// stays in failed_thumbnails.
void App::start_thumbnail_loader() {
    RollState& s = roll_state;
    if (s.loader) {
        // Its jobs not yet begun send nothing; those under way go nowhere.
        s.loader->cancel->store(true);
        s.loader.reset();
    }
    std::vector<std::filesystem::path> wanted;
    for (auto& frame : listed_frames())
        if (!s.thumbnails.contains(frame) && !s.failed_thumbnails.contains(frame))
            wanted.push_back(std::move(frame));
    if (wanted.empty()) return;
    auto [sender, receiver] = channel::make<roll_jobs::Thumbnail>();
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    // The loader keeps a copy of the flag pointer and the thread gets the other, so setting it
    // here later reaches the running jobs.
    s.loader = roll_jobs::Loader{std::move(receiver), cancel};
    s.workers.loader(std::move(wanted), std::move(sender), std::move(cancel), services.waker);
}

// Takes in whatever has arrived and returns without waiting. The loader lives on while its channel
// is merely empty and goes once it is closed.
void App::drain_thumbnails() {
    RollState& s = roll_state;
    if (!s.loader) return;
    roll_jobs::Thumbnail message;
    for (;;) {
        const channel::Got got = s.loader->receiver.try_receive(message);
        if (got == channel::Got::empty) return;
        if (got == channel::Got::closed) {
            s.loader.reset();  // every job ran
            return;
        }
        if (message.image)
            s.thumbnails.insert_or_assign(std::move(message.frame), std::move(*message.image));
        else
            s.failed_thumbnails.insert(std::move(message.frame));
    }
}

// An entry in previews counts even when it holds no image, which keeps a failed decode from being
// repeated. Otherwise only RAW files qualify, and only those with a known edit or a place in the
// bag.
bool App::needs_big_preview(const std::filesystem::path& frame) {
    const RollState& s = roll_state;
    if (s.previews.contains(frame) || !is_raw_file(frame)) return false;
    const auto known = s.frame_edits.find(frame);
    if (known != s.frame_edits.end() && known->second) return true;
    return frame_mark(frame).keep == Keep::bag;
}

// Runs at most one full decode at a time. Each call first collects a finished result, then picks
// the next frame, so it has to be called again after each wake for the work to go on.
void App::service_preview_worker() {
    RollState& s = roll_state;
    if (s.preview_worker) {
        std::optional<LinearImage> image;
        const channel::Got got = s.preview_worker->receiver.try_receive(image);
        if (got == channel::Got::empty) return;
        // The path is moved out before the reset destroys its owner.
        const std::filesystem::path frame = std::move(s.preview_worker->frame);
        s.preview_worker.reset();
        if (got == channel::Got::value && image) {
            s.frame_previews.erase(frame);  // made again from the preview
            s.previews.insert_or_assign(frame, std::move(image));
        } else {
            // Covers an empty result and a closed channel alike. Without this entry
            // needs_big_preview would choose the same frame again on every call.
            s.previews.insert_or_assign(frame, std::nullopt);
        }
    }
    std::optional<std::filesystem::path> next;
    // The current frame goes ahead of the others, which follow in list order.
    if (s.current_frame && needs_big_preview(*s.current_frame)) {
        next = *s.current_frame;
    } else {
        for (auto& frame : listed_frames())
            if (needs_big_preview(frame)) {
                next = std::move(frame);
                break;
            }
    }
    if (!next) return;
    auto [sender, receiver] = channel::make<std::optional<LinearImage>>();
    // The path is copied here because the call below moves it away.
    s.preview_worker = roll_jobs::PreviewWorker{*next, std::move(receiver)};
    s.workers.preview(std::move(*next), std::move(sender), services.waker);
}

}  // namespace orvan
