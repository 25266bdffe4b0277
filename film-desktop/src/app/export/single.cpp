/*
 * Exports one photo and turns the outcome into one line of text for the GUI. export_thread calls
 * export_photo, which wraps run, where the photo is decoded, framed, rendered, sized and written.
 * Errors from run and a lack of memory both come back as text. The naming helpers at the end also
 * serve the batch export.
 */
#include "app/export/single.h"

#include <fmt/format.h>

#include <new>
#include <system_error>

#include "persist/settings_folder.h"
#include "photo/photo.h"
#include "support/atomic_file.h"
#include "support/utf8.h"

namespace orvan::exporting {

namespace fs = std::filesystem;

namespace {

std::string failed(std::string_view why) { return fmt::format("Export failed: {}", why); }

std::expected<void, std::string> run(const ExportJob& job) {
    // Whoever made the job, the photo's own file is never written over.
    if (is_original(job.source, job.target)) return std::unexpected(std::string(ORIGINAL_REFUSED));
    auto decoded = load_photo(job.source);
    if (!decoded) return std::unexpected(decoded.error().text());
    render::RenderSettings settings = job.settings;
    // Needs the decoded width and height, so it comes before the image is moved into framed.
    settings.locals =
        full_size::local_maps(job.masks ? std::span(*job.masks) : std::span<const Mask>{},
                              job.spots ? std::span(*job.spots) : std::span<const Spot>{},
                              job.framing, decoded->width, decoded->height);
    auto rendered = full_size::render_full_size(full_size::framed(std::move(*decoded), job.framing),
                                                settings, job.lens, job.gpu);
    if (!rendered) return std::unexpected(rendered.error());
    settings.locals.reset();
    const LinearImage fitted = photo_export::fit_export_size(
        std::move(*rendered), job.border, full_size::output_choice(job.export_settings));
    const auto info = full_size::capture_information(job.source, job.keep_location);
    return photo_export::write_photo(fitted, job.target, job.recipe, &info,
                                     job.export_settings.clamped().quality);
}

}  // namespace

std::string export_photo(const ExportJob& job) {
    // An exception that left the thread's body would end the program and no text would arrive, so
    // running out of memory is turned into a failure text.
    try {
        if (auto done = run(job); !done) return failed(done.error());
    } catch (const std::bad_alloc&) {
        return failed("not enough memory for the full-size photo");
    }
    return fmt::format("Exported to {}", settings::path_text(job.target));
}

void export_thread(ExportJob job) {
    std::string text = export_photo(job);
    job.result.send(std::move(text));
    if (job.waker) job.waker->wake();
}

std::string_view export_extension(FileKind kind) {
    switch (kind) {
        case FileKind::png:
            return "png";
        case FileKind::tiff:
            return "tif";
        // JPEG leaves the switch for the return below; with no default label a compiler can warn
        // when a new kind has no case.
        case FileKind::jpeg:
            break;
    }
    return "jpg";
}

std::string export_name(const fs::path& photo, FileKind kind) {
    // IMG_1.dng as TIFF gives IMG_1_edit.tif. A stem that isn't valid UTF-8 is still turned into
    // text.
    const std::string stem = utf8::lossy(photo.stem().native());
    return fmt::format("{}_edit.{}", stem.empty() ? "photo" : stem, export_extension(kind));
}

bool is_original(const fs::path& photo, const fs::path& target) {
    return files::same_file(photo, target);
}

}  // namespace orvan::exporting
