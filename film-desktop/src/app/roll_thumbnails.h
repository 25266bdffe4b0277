#pragma once
// The roll page's thumbnail workers. The loader makes a quick thumbnail (a
// RAW file's embedded preview when it has one) of every frame it is given,
// a few at a time on the data-parallel pool: at most `LOADER_AT_ONCE`
// decode together, whatever the number of cores, so a roll of hundreds of
// large photos cannot fill the memory. Its cancel flag (set when the roll
// page starts a newer loader) and a roll page that no longer listens both
// make the jobs not yet begun return without work. The frame preview
// worker decodes one photo completely and shrinks it.
//
// Each job sends its message and wakes the GUI; the roll page drains the
// channels without waiting.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "linear_image.h"
#include "platform/channel.h"
#include "platform/frame.h"

namespace orvan::thumbnails {

inline constexpr std::uint32_t THUMBNAIL_SIDE = 320;
inline constexpr std::size_t LOADER_AT_ONCE = 4;

// One frame's thumbnail, or none when it could not be made.
struct Thumbnail {
    std::filesystem::path frame;
    std::optional<LinearImage> image;
};

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

struct LoaderInput {
    channel::Sender<Thumbnail> result;
    std::vector<std::filesystem::path> frames;
    CancelFlag cancel;
    platform::WakeHandle waker;
};

// One frame's work: nothing once cancelled (or nobody listens), else its
// thumbnail made, sent and the GUI woken.
void thumbnail_job(const std::filesystem::path& frame, const channel::Sender<Thumbnail>& result,
                   const std::atomic<bool>& cancel, const platform::WakeHandle& waker);

// Runs job(0) … job(count − 1) on the data-parallel pool, at most
// `at_once` at a time; returns when all have.
void run_bounded(std::size_t count, std::size_t at_once,
                 const std::function<void(std::size_t)>& job);

// The loader thread's body: `thumbnail_job` for every frame, at most
// `LOADER_AT_ONCE` at a time; returns when every job has.
void roll_thumbnail_thread(LoaderInput input);

struct FramePreviewInput {
    channel::Sender<std::optional<LinearImage>> result;
    std::filesystem::path photo;
    platform::WakeHandle waker;
};

// The frame preview worker's body: the photo decoded in full and shrunk to
// 320 pixels (a copy when it fits), or none when it could not be decoded or
// its decoding aborted; sent, then the GUI woken.
void frame_thumbnail_thread(FramePreviewInput input);

}  // namespace orvan::thumbnails
