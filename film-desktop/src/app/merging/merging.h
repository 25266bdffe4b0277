#pragma once
// Merging chosen frames into one HDR photo or one panorama. The roll page's
// Ctrl+H and Ctrl+M (and the frame page's buttons) call `App::start_merge`,
// which opens the merge dialog with the chosen frames that are shown,
// sorted by path; "Merge" starts the merge thread, which decodes the
// photos, merges them, saves a 32-bit float TIFF beside the first photo
// ("{stem}-HDR.tif", "{stem}-Pano-2.tif", …) and reports each step as a
// status text. One merge runs at a time; its stop flag, set by "Stop the
// merge", is read before each photo and wherever the merge polls it.

#include <atomic>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "linear_image.h"
#include "merge/hdr.h"
#include "merge/panorama/stitch.h"
#include "platform/channel.h"

namespace orvan::merging {

// "HDR" or "panorama": the word of the status line and the dialog.
std::string_view kind_word(MergeKind kind);
// "HDR" or "Pano": the word of the file name and the progress texts.
std::string_view file_word(MergeKind kind);

using PhotoLoader = std::function<std::expected<LinearImage, std::string>(const std::filesystem::path&)>;

// What the merge thread is given; it owns all of it.
struct MergeJob {
    channel::Sender<MergeMessage> sender;
    std::vector<std::filesystem::path> photos;  // sorted, two or more
    panorama::PanoramaOptions panorama;
    std::shared_ptr<std::atomic<bool>> stop;
    platform::WakeHandle waker;
    hdr::HdrOptions hdr;
    MergeKind kind = MergeKind::hdr;
    PhotoLoader load;  // `load_input` unless a test gives its own
};

// The thread's body: progress texts, then `Saved` or `Failed` last, then a
// wake-up. A send the GUI no longer hears is ignored.
void run(MergeJob job);

// The result's path: "{stem}-{HDR|Pano}{suffix}.tif" beside the first photo,
// the suffix empty, then "-2", "-3", … until the name is free.
std::filesystem::path output_path(const std::filesystem::path& first, MergeKind kind);

// One photo decoded in full, or "Could not read {path}: {error}".
std::expected<LinearImage, std::string> load_input(const std::filesystem::path& path);

// ---- The dialog ----

// "Saved next to the photos as {}." with the name `output_path` gives now.
std::string saved_as_text(const std::filesystem::path& first, MergeKind kind);

// The dialog's contents (title, the options of its kind, where the result
// goes, the buttons), editing the App's options in place; `merge` and
// `cancel` tell which button was clicked.
void dialog_body(App& app, bool& merge, bool& cancel);

// The frame page's row of "To HDR…" and "To panorama…".
void merge_menu(App& app, bool enabled);

}  // namespace orvan::merging
