#pragma once
// Batch export: several photos written into one folder, one after the
// other, on one thread. Each photo goes through the steps of a single
// export (its own lens profile, framing, masks and spots at full size, the
// border, the capture information) under a free name "{}_edit.{}" (then
// "_2", "_3", … before the extension), so nothing is ever overwritten. A
// stop flag, read before each photo, ends the batch between photos, and so
// does the request's closing flag (the program is closing): the photo under
// way is always finished and written whole, no further one is started. No
// failure ends the batch: each adds a line "{}: {}" to the summary.
//
// Only one photo's full-size data is alive at a time.

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/full_size.h"
#include "platform/channel.h"

namespace orvan::exporting {

struct BatchPhotoJob {
    std::filesystem::path photo;
    MaskList masks;
    SpotList spots;
    std::optional<std::string> recipe;
    // When present the photo is not exported and this is its failure.
    std::optional<std::string> problem;
    Framing framing;
    Border border;                    // its printed speed set
    render::RenderSettings settings;  // effective; no local maps
};

struct BatchRequest {
    std::vector<BatchPhotoJob> jobs;  // in export order
    std::filesystem::path folder;
    std::vector<std::string> failures;  // lines known before the batch starts
    ExportSettings export_settings;
    bool keep_location = false;
    // Set when the program closes; read with the stop flag. None: never.
    std::shared_ptr<const std::atomic<bool>> closing;
};

using StopFlag = std::shared_ptr<std::atomic<bool>>;

// Exports every job in order: one step message per photo started, then one
// finished message; the GUI is woken after each.
void batch_export_run(BatchRequest request, const std::atomic<bool>& stop,
                      const channel::Sender<BatchProgress>& sender,
                      const platform::WakeHandle& waker, const full_size::OpenGpu& gpu);

// What the chosen photos of a batch share, captured from the open photo:
// its effective settings with their LUT and stock, its border and its
// recipe code.
struct Captured {
    render::RenderSettings settings;
    Border border;
    std::optional<std::string> recipe;
};

// The job of a chosen photo: the captured look and border, no masks or
// spots, neutral framing (the open photo's crop and turn are its own).
BatchPhotoJob batch_photo_job(const std::filesystem::path& photo, const Captured& captured);
std::vector<BatchPhotoJob> collect_batch_photo_jobs(std::span<const std::filesystem::path> photos,
                                                    const Captured& captured);

// The job of a frame in the bag, from its saved edit: its look (with the
// look's own stock and LUT), framing, border, masks, spots and recipe code.
// A damaged edit file gives the problem "its saved edit can't be read", a
// look that does not read "its saved look can't be read: {}", a stock or
// LUT file of the look that does not load its error texts joined by ", ".
// A frame without an edit file is exported in the neutral edit.
BatchPhotoJob bag_export_job(const std::filesystem::path& frame);
std::vector<BatchPhotoJob> collect_bag_export_jobs(std::span<const std::filesystem::path> frames);

// The export's file name in the folder: "{}_edit.{}", made unique.
std::filesystem::path batch_target(const std::filesystem::path& folder,
                                   const std::filesystem::path& photo, FileKind kind);

}  // namespace orvan::exporting
