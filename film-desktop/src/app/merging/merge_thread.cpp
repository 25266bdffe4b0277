// The merge thread: decode, merge, save, and say each step; and the GUI's
// side of its channel.

#include <fmt/format.h>

#include <system_error>

#include "app/merging/merging.h"
#include "app/roll_state.h"
#include "interchange/export.h"
#include "persist/settings_folder.h"
#include "photo/exif.h"
#include "photo/photo.h"

namespace orvan::merging {

namespace {

// Progress is the one kind of message a merge may send repeatedly: `drain_merge` goes on reading
// after it, while the other two kinds end the merge for the GUI.
void send(const MergeJob& job, MergeMessage::Progress p) { (void)job.sender.send({std::move(p)}); }

// Ends the merge as the GUI sees it, because `drain_merge` drops the receiver when this arrives.
// Callers therefore return right after it and send nothing more.
void fail(const MergeJob& job, std::string text) {
    (void)job.sender.send({MergeMessage::Failed{std::move(text)}});
}

void save(const MergeJob& job, const LinearImage& image, const std::optional<PhotoInfo>& info) {
    send(job, {fmt::format("{}: saving…", file_word(job.kind))});
    // The name is looked up here, after the merge, so a file that appeared while the photos were
    // being read moves the result on to the next number.
    const std::filesystem::path path = output_path(job.photos.front(), job.kind);
    // A photo without readable info is no failure: the writer is handed a null pointer and the
    // TIFF is still written.
    if (auto written = photo_export::write_float_tiff(image, path, info ? &*info : nullptr);
        !written)
        fail(job, fmt::format("Could not save {}: {}", settings::path_text(path), written.error()));
    else
        (void)job.sender.send({MergeMessage::Saved{path}});
}

void run_panorama(const MergeJob& job) {
    // One entry per photo in the order of `job.photos`, empty where nothing could be read, so that
    // an index means the same photo here and in the load callback.
    std::vector<std::optional<PhotoInfo>> infos;
    for (const auto& p : job.photos) infos.push_back(PhotoInfo::read(p));
    // The stitcher asks for photos by index through the first callback and so decides itself when
    // each is decoded. The lambdas hold references to `job`, which outlives the call to `stitch`.
    const merge::MergeCallbacks callbacks{
        [&](std::size_t i) { return job.load(job.photos[i]); },
        [&](std::string text) { send(job, {fmt::format("Panorama: {}", text)}); },
        merge::stop_flag(*job.stop)};
    auto result = panorama::stitch(job.photos.size(), callbacks,
                                   panorama::focal_lengths_35mm(infos), job.panorama);
    if (!result) {
        // Photos that don't overlap get a text of their own, because the error knows them by index
        // and only this function can turn an index into a file name.
        if (const auto* apart =
                std::get_if<merge::MergeError::NotOverlapping>(&result.error().reason)) {
            std::vector<std::string> names;
            // Indices outside the job's list are skipped rather than used to read past its end.
            for (const std::size_t i : apart->named())
                if (i < job.photos.size())
                    names.push_back(settings::file_name_or_path_text(job.photos[i]));
            fail(job, fmt::format("{} enough (each should share about a third with the next)",
                                  merge::no_overlap_text(names, !apart->whole_set())));
        } else {
            fail(job, result.error().text());
        }
        return;
    }
    save(job, result->image, PhotoInfo::read(job.photos.front()));
}

void run_hdr(const MergeJob& job) {
    // Unlike the panorama, which loads through a callback, the HDR merge takes its photos as one
    // list, so every decoded photo is in memory at once until the merge is done.
    std::vector<LinearImage> photos;
    const std::size_t n = job.photos.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (job.stop->load()) {
            // The text of this error matters: `drain_merge` compares it with "stopped" to say
            // "Merge stopped" instead of reporting a failure.
            fail(job, merge::MergeError{merge::MergeError::Stopped{}}.text());
            return;
        }
        send(job, {fmt::format("HDR: reading photo {} of {}…", i + 1, n)});
        auto photo = job.load(job.photos[i]);
        if (!photo) {
            fail(job, std::move(photo.error()));
            return;
        }
        photos.push_back(std::move(*photo));
    }
    send(job, {"HDR: merging…"});
    auto merged = hdr::merge(photos, job.hdr, merge::stop_flag(*job.stop));
    // Frees the decoded photos before the result is written; from here on only the merged image
    // and the paths are needed.
    photos.clear();
    if (!merged) {
        fail(job, merged.error().text());
        return;
    }
    // Keeps the index inside the list: with three photos it is at most 2. `n - 1` cannot wrap
    // round, since `run` turns away an empty list before it gets here.
    const std::size_t reference = std::min(merged->reference, n - 1);
    save(job, merged->image, PhotoInfo::read(job.photos[reference]));
}

}  // namespace

std::string_view kind_word(MergeKind kind) { return kind == MergeKind::hdr ? "HDR" : "panorama"; }
std::string_view file_word(MergeKind kind) { return kind == MergeKind::hdr ? "HDR" : "Pano"; }

std::filesystem::path output_path(const std::filesystem::path& first, MergeKind kind) {
    // "IMG_1.jpg" gives "IMG_1", so the extension of the first photo plays no part in whether a
    // name is free.
    const std::string stem = first.has_stem() ? settings::path_text(first.stem()) : std::string();
    // A bare file name has no parent, so its result goes to the current folder: "IMG_1.jpg"
    // becomes "./IMG_1-HDR.tif".
    const std::filesystem::path folder = first.has_parent_path() ? first.parent_path() : ".";
    for (unsigned i = 1;; ++i) {
        const std::string suffix = i == 1 ? std::string() : fmt::format("-{}", i);
        std::filesystem::path candidate =
            folder / fmt::format("{}-{}{}.tif", stem, file_word(kind), suffix);
        // Links are not followed, so a link whose target is gone still counts as a taken name.
        std::error_code ec;
        (void)std::filesystem::symlink_status(candidate, ec);
        if (ec) return candidate;  // nothing there
    }
}

std::expected<LinearImage, std::string> load_input(const std::filesystem::path& path) {
    // A RAW file is decoded in a helper process of its own: a decoder that
    // crashes ends the helper, not this thread, and comes back as a RAW
    // decode error. What can still fail abruptly here (memory running out
    // in the ordinary decoders) is caught and told as unreadable.
    try {
        auto image = load_photo(path);
        if (!image)
            return std::unexpected(fmt::format("Could not read {}: {}", settings::path_text(path),
                                               image.error().text()));
        return std::move(*image);
    } catch (const std::exception&) {
        // Says less than the text above, because an exception brings no decode error to put after
        // the path.
        return std::unexpected(fmt::format("Could not read {}", settings::path_text(path)));
    }
}

void run(MergeJob job) {
    if (!job.load) job.load = load_input;
    if (job.photos.empty()) {
        fail(job, merge::MergeError{merge::MergeError::TooFew{}}.text());
    } else if (job.kind == MergeKind::panorama) {
        run_panorama(job);
    } else {
        run_hdr(job);
    }
    // Comes after the last message, so that a GUI woken by it finds that message waiting.
    if (job.waker) job.waker->wake();
}

}  // namespace orvan::merging

namespace orvan {

void App::drain_merge(platform::Frame& frame) {
    if (!merge) return;
    MergeMessage m;
    for (;;) {
        // Takes in whatever has piled up since the last frame. Several progress texts overwrite
        // one another and the newest is the one shown.
        const channel::Got got = merge->receiver.try_receive(m);
        if (got == channel::Got::empty) {
            frame.request_repaint(platform::REPAINT_MERGING);
            return;
        }
        if (got == channel::Got::value)
            if (const auto* p = std::get_if<MergeMessage::Progress>(&m.message)) {
                status = p->text;
                continue;
            }
        // Copied first because the reset below destroys the object it is read from, and the texts
        // further down still need it.
        const MergeKind kind = merge->kind;
        merge.reset();
        // A channel that closes without a last word is rewritten as a failure, so that it takes
        // the same path as a reported one.
        if (got == channel::Got::closed)
            m.message = MergeMessage::Failed{
                fmt::format("The {} merge stopped unexpectedly", merging::kind_word(kind))};
        if (const auto* f = std::get_if<MergeMessage::Failed>(&m.message)) {
            status = f->text == "stopped" ? std::string("Merge stopped")
                                          : fmt::format("Could not merge to {}: {}",
                                                        merging::kind_word(kind), f->text);
            return;
        }
        // Progress and failure have been dealt with above, which leaves `Saved`.
        const std::filesystem::path saved = std::get<MergeMessage::Saved>(m.message).path;
        status = fmt::format("Saved {}", settings::file_name_text(saved).value_or(std::string()));
        if (roll_state.page != Page::Roll) return;
        RollState& s = roll_state;
        // The folder is read again only when the result went into the roll on show; the bag view
        // is left as it is. `open_roll` gets a copy of the path, not a reference into the list of
        // rolls it may replace.
        if (!s.bag_view && !s.rolls.empty() &&
            settings::paths_equal(saved.parent_path(), s.rolls.front().folder))
            open_roll(std::filesystem::path(s.rolls.front().folder));
        const auto shown = listed_frames();
        for (const auto& f : shown)
            if (settings::paths_equal(f, saved)) {
                // Takes the path as the list spells it, not as the merge reported it, since
                // `paths_equal` decided the match. A result that isn't listed leaves the selection
                // alone.
                s.current_frame = f;
                s.selection = {f};
                s.scroll_to_current = true;
                break;
            }
        return;
    }
}

}  // namespace orvan
