/*
 * Builds export jobs and runs them one photo at a time on a worker thread. A job comes either from
 * one captured look shared by the chosen photos or from a bag frame's own saved edit.
 * App::start_batch_export hands the request to the worker and keeps the receiving end of a channel
 * and the stop flag. batch_export_run then passes each job without a known problem through
 * export_one, reporting steps and a final summary over that channel. Failures travel as text until
 * they reach the summary.
 */
#include "app/export/batch.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <new>
#include <system_error>
#include <thread>

#include "app/export/single.h"
#include "app/lens_profile.h"
#include "app/looks.h"
#include "interchange/recipe.h"
#include "persist/photo_edit.h"
#include "persist/shared_stock.h"
#include "photo/photo.h"

namespace orvan::exporting {

namespace fs = std::filesystem;

namespace {

// A null list reads as empty. The span only borrows the list, so the job has to stay alive while
// the span is used.
std::span<const Mask> items(const MaskList& l) {
    return l ? std::span(*l) : std::span<const Mask>{};
}
std::span<const Spot> items(const SpotList& l) {
    return l ? std::span(*l) : std::span<const Spot>{};
}

// One photo of the batch written to `target`; the error text otherwise.
std::expected<void, std::string> export_one(const BatchPhotoJob& job, const fs::path& target,
                                            const BatchRequest& request,
                                            const full_size::OpenGpu& gpu) {
    auto decoded = load_photo(job.photo);
    if (!decoded) return std::unexpected(decoded.error().text());
    LensCorrection lens =
        lens_profile::find_lens_profile(job.photo).lens.value_or(LensCorrection{});
    // The lens starts out described for the whole picture, centred with scale 1, and framed then
    // fits it to the job's crop.
    lens.centre = Point{0.5f, 0.5f};
    lens.scale = 1.0f;
    lens = LensCorrection::framed(lens, job.framing, job.framing.crop, decoded->width,
                                  decoded->height);
    render::RenderSettings settings = job.settings;
    // Masks and spots are laid out for the decoded size, so this has to come before the image is
    // moved into framed below and its width and height can no longer be relied on.
    settings.locals = full_size::local_maps(items(job.masks), items(job.spots), job.framing,
                                            decoded->width, decoded->height);
    auto rendered = full_size::render_full_size(full_size::framed(std::move(*decoded), job.framing),
                                                settings, lens, gpu);
    if (!rendered) return std::unexpected(rendered.error());
    // Rendering was the last use of the full-size maps, so this job's hold on them ends before the
    // resize and the write need memory.
    settings.locals.reset();
    const LinearImage fitted = photo_export::fit_export_size(
        std::move(*rendered), job.border, full_size::output_choice(request.export_settings));
    const auto info = full_size::capture_information(job.photo, request.keep_location);
    return photo_export::write_photo(fitted, target, job.recipe, &info,
                                     request.export_settings.clamped().quality);
}

}  // namespace

// Called right before each photo is written, so an earlier file of the batch already counts as
// taken: a/x.raw and b/x.raw exported as PNG become x_edit.png and x_edit_2.png.
fs::path batch_target(const fs::path& folder, const fs::path& photo, FileKind kind) {
    return shared_stock::unique_path(folder / export_name(photo, kind));
}

void batch_export_run(BatchRequest request, const std::atomic<bool>& stop,
                      const channel::Sender<BatchProgress>& sender,
                      const platform::WakeHandle& waker, const full_size::OpenGpu& gpu) {
    BatchFinished done;
    done.failures = std::move(request.failures);
    done.folder = request.folder;
    const std::size_t total = request.jobs.size();
    for (std::size_t i = 0; i < total; ++i) {
        if (stop.load() || stopped(request.closing)) {
            done.stopped = true;
            break;
        }
        // Everything of the photo before this one is released by now.
        const BatchPhotoJob job = std::move(request.jobs[i]);
        // Moving from the slot doesn't empty an optional, so a blank job replaces it and nothing
        // of this photo stays in the vector. The vector keeps its size, which the loop's index
        // relies on.
        request.jobs[i] = BatchPhotoJob{};
        const std::string name = file_name_text(job.photo);
        (void)sender.send(BatchProgress{BatchStep{i, total, name}});
        if (waker) waker->wake();
        if (job.problem) {
            done.failures.push_back(fmt::format("{}: {}", name, *job.problem));
            continue;
        }
        // A fresh expected<void> means success, so the catch has to store an error or the photo
        // would be counted as written.
        std::expected<void, std::string> written;
        try {
            written = export_one(
                job, batch_target(request.folder, job.photo, request.export_settings.kind), request,
                gpu);
        } catch (const std::bad_alloc&) {
            written = std::unexpected(std::string("not enough memory for the full-size photo"));
        }
        if (written)
            ++done.count;
        else
            done.failures.push_back(fmt::format("{}: {}", name, written.error()));
    }
    // After a stop the jobs not started are still here; they're released before the summary goes
    // out.
    request.jobs.clear();
    (void)sender.send(BatchProgress{std::move(done)});
    if (waker) waker->wake();
}

BatchPhotoJob batch_photo_job(const fs::path& photo, const Captured& captured) {
    BatchPhotoJob job;
    job.photo = photo;
    job.masks = std::make_shared<const std::vector<Mask>>();
    job.spots = std::make_shared<const std::vector<Spot>>();
    job.recipe = captured.recipe;
    job.border = captured.border;
    job.settings = captured.settings;
    job.settings.locals.reset();
    return job;
}

std::vector<BatchPhotoJob> collect_batch_photo_jobs(std::span<const fs::path> photos,
                                                    const Captured& captured) {
    std::vector<BatchPhotoJob> jobs;
    jobs.reserve(photos.size());
    for (const fs::path& p : photos) jobs.push_back(batch_photo_job(p, captured));
    return jobs;
}

BatchPhotoJob bag_export_job(const fs::path& frame) {
    BatchPhotoJob job;
    job.photo = frame;
    const auto edit = PhotoEdit::load(frame);
    std::error_code ec;
    // A load that gives nothing is a problem only when an edit file is present. symlink_status
    // looks at the link itself, so a dangling link counts as present, and the error code keeps a
    // failed lookup from throwing.
    if (!edit && fs::exists(fs::symlink_status(photo_edit::edit_to_read(frame), ec)))
        job.problem = "its saved edit can't be read";
    const PhotoEdit e = edit.value_or(PhotoEdit{});
    Look look;
    if (auto read = looks::look_from_text(e.look))
        look = std::move(*read);
    else
        job.problem = fmt::format("its saved look can't be read: {}", read.error());
    looks::LoadedLook loaded = looks::LoadedLook::resolve(look);
    // Each check writes the same field, so a later problem replaces an earlier one; the rest of
    // the job is filled in regardless.
    if (!loaded.errors.empty()) job.problem = fmt::format("{}", fmt::join(loaded.errors, ", "));
    const StockRef stock = loaded.stock ? loaded.stock->stock : nullptr;
    job.settings.params = loaded.camera ? loaded.camera->apply(loaded.params) : loaded.params;
    job.settings.lut = loaded.lut ? loaded.lut->lut : nullptr;
    job.settings.stock = stock;
    job.framing = e.framing;
    job.border = e.border;
    job.border.iso = full_size::printed_speed(stock ? stock->iso : FilmStock::built_in_slide().iso);
    job.masks = std::make_shared<const std::vector<Mask>>(e.masks);
    job.spots = std::make_shared<const std::vector<Spot>>(e.spots);
    // A frame without a saved edit gets no recipe code. A look that can't be encoded leaves it out
    // too, without stopping the export.
    if (edit) {
        RecipeContent content{look, std::nullopt};
        if (stock) content.film = *stock;
        if (auto code = recipe::encode(content)) job.recipe = std::move(*code);
    }
    return job;
}

std::vector<BatchPhotoJob> collect_bag_export_jobs(std::span<const fs::path> frames) {
    std::vector<BatchPhotoJob> jobs;
    jobs.reserve(frames.size());
    for (const fs::path& f : frames) jobs.push_back(bag_export_job(f));
    return jobs;
}

}  // namespace orvan::exporting

namespace orvan {

void App::start_batch_export(exporting::BatchRequest request) {
    auto [tx, rx] = channel::make<BatchProgress>();
    auto stop = std::make_shared<std::atomic<bool>>(false);
    batch.reset();  // an older batch runs on unheard
    batch = PendingBatch{std::move(rx), stop};
    request.closing = closing;
    try {
        // The worker owns or shares everything it uses and doesn't touch App itself. If start
        // throws, the closure is destroyed with its sender, which closes the channel.
        workers.start([request = std::move(request), stop, tx = std::move(tx),
                       waker = services.waker, gpu = full_size_gpu]() mutable {
            exporting::batch_export_run(std::move(request), *stop, tx, waker, gpu);
        });
    } catch (const std::system_error&) {
        // No thread: the channel is found closed and the batch reported failed.
    }
}

}  // namespace orvan
