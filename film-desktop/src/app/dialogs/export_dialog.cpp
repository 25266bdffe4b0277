// The export dialog (what to export, in which format, at which size) and
// what confirming it starts: the save dialog and the export thread for this
// photo, the file and folder dialogs and the batch for several photos, the
// folder dialog and the batch of every bag frame for the bag.

#include <fmt/format.h>
#include <imgui.h>

#include <filesystem>
#include <numeric>
#include <system_error>
#include <thread>

#include "app/app.h"
#include "app/dialogs/dialogs.h"
#include "app/dialogs/export_options.h"
#include "app/dialogs/modal.h"
#include "app/export/batch.h"
#include "app/export/single.h"
#include "app/full_size.h"

namespace orvan {

namespace dialogs {

// The count is used only for the bag: 12 frames give "Export the bag (12)". The text for this
// photo stands after the switch, so each path returns a title.
std::string export_title(ExportScope scope, std::size_t bag_frames) {
    switch (scope) {
        case ExportScope::several:
            return "Export several photos";
        case ExportScope::bag:
            return fmt::format("Export the bag ({})", bag_frames);
        case ExportScope::this_photo:
            break;
    }
    return "Export this photo";
}

// Adds up the counts kept in the roll list and opens no folder, which matters because the dialog
// body asks every frame. Counts of 3, 0 and 5 give 8, and an empty list gives 0. The start value
// is a size_t so that the sum is made in that type.
std::size_t bag_count(const App& app) {
    return std::accumulate(app.roll_state.listed_rolls.begin(), app.roll_state.listed_rolls.end(),
                           std::size_t{0},
                           [](std::size_t n, const RollState::Listed& r) { return n + r.bagged; });
}

ButtonRow export_dialog_body(App& app, ExportScope scope) {
    dialog_title(export_title(scope, bag_count(app)));
    ImGui::Dummy(ImVec2(0, 6));
    export_format_section(app);
    ImGui::Dummy(ImVec2(0, 6));
    // Any scope but this photo gets the general wording, as one pixel size can't describe several
    // photos.
    export_size_section(app, scope != ExportScope::this_photo);
    ImGui::Dummy(ImVec2(0, 6));
    ImGui::Checkbox("Keep where it was taken (GPS)", &app.keep_location);
    hover_text("Camera, lens, exposure and date are always kept, in JPEG and PNG.");
    ImGui::Dummy(ImVec2(0, 8));
    return dialog_button_row(app.phone ? "Export" : "Choose where…", true);
}

}  // namespace dialogs

namespace {

// The look of the open photo as an export takes it: the effective settings
// (without the preview's local maps) and the border with its printed speed.
struct ExportLook {
    render::RenderSettings settings;
    Border border;
};

ExportLook export_look(const App& app) {
    ExportLook l;
    l.settings = app.effective_settings();
    // Cleared on the copy only, so the preview keeps its maps.
    l.settings.locals.reset();
    l.border = app.border;
    // Must follow the copy of the border, which would overwrite it. The size section sets the
    // speed the same way, so its hint is worked out with the border that is exported.
    l.border.iso = full_size::printed_speed(app.film_speed());
    return l;
}

std::vector<std::string> photo_extension_texts() {
    return {photo_extensions().begin(), photo_extensions().end()};
}

}  // namespace

// Tries the last export folder, then the open photo's own folder. When neither exists any more the
// result is empty, and the dialogs get no folder to start in.
std::optional<std::filesystem::path> App::export_start_folder() const {
    const auto folder_there = [](const std::filesystem::path& p) {
        // With an error code, a folder that can't be read counts as missing instead of throwing.
        std::error_code ec;
        return !p.empty() && std::filesystem::is_directory(p, ec);
    };
    if (last_export_folder && folder_there(*last_export_folder)) return last_export_folder;
    if (photo && folder_there(photo->parent_path())) return photo->parent_path();
    return std::nullopt;
}

void App::export_dialog(platform::Frame& frame) {
    if (!export_scope) return;
    // Copied because the scope is reset below, before the switch needs it.
    const ExportScope scope = *export_scope;
    // Asked before the body is drawn, so an Enter that ends typing in the long-edge field is
    // judged by the keyboard's state before it and doesn't also start the export.
    const bool enter = !dialogs::widget_has_keyboard() && dialogs::enter_pressed(frame);
    dialogs::ButtonRow row;
    const auto response = dialogs::show_modal(
        "export", dialogs::body_width(), [&] { row = dialogs::export_dialog_body(*this, scope); });
    const bool confirm = row.primary || enter;
    if (confirm || row.cancel) dialogs::take_enter(frame);
    if (!confirm) {
        if (row.cancel || dialogs::response_activated(response, frame)) export_scope.reset();
        return;
    }
    // Closed before the export starts: cancelling the file or folder dialog that follows doesn't
    // bring this one back.
    export_scope.reset();
    switch (scope) {
        case ExportScope::this_photo:
            export_this_photo();
            break;
        case ExportScope::several:
            export_several_photos();
            break;
        case ExportScope::bag:
            export_the_bag();
            break;
    }
}

void App::export_this_photo() {
    if (!photo) return;
    const auto target = save_dialog(SavePurpose::export_photo,
                                    exporting::export_name(*photo, export_settings.kind));
    if (!target) return;
    // Tested before anything is stored, so a refused target leaves the last folder and a running
    // export's receiver as they were.
    if (exporting::is_original(*photo, *target)) {
        status = std::string(exporting::ORIGINAL_REFUSED);
        return;
    }
    last_export_folder = target->parent_path();
    const ExportLook look = export_look(*this);
    exporting::ExportJob job;
    // The sender travels with the job and the receiver stays in the App, which is how the thread's
    // answer gets back.
    auto [tx, rx] = channel::make<std::string>();
    job.result = std::move(tx);
    // The job is filled here with the edit as it stands, so that the thread works from its own
    // values while the user goes on editing.
    job.source = *photo;
    job.target = *target;
    job.lens = lens_params(framing.crop);
    job.recipe = recipe_code();
    job.framing = framing;
    job.border = look.border;
    job.masks = masks;
    job.spots = spots;
    job.settings = look.settings;
    job.export_settings = export_settings;
    job.keep_location = keep_location;
    job.waker = services.waker;
    job.gpu = full_size_gpu;
    export_receiver = std::move(rx);  // an older export's answer goes nowhere
    status = fmt::format("Exporting {}…", file_name_text(*target));
    try {
        // The lambda owns the job and is mutable because it moves the job on into the thread
        // function. If the start throws, the job goes with the lambda, and its sender with it.
        workers.start(
            [job = std::move(job)]() mutable { exporting::export_thread(std::move(job)); });
    } catch (const std::system_error&) {
        // No thread: the channel is found closed and the export reported failed.
    }
}

// Asks for the photos first, then the folder. Cancelling either ends the run before anything is
// stored. The open photo's look and recipe are captured once, after both dialogs, and handed over
// together with the chosen paths.
void App::export_several_photos() {
    if (!services.dialogs) return;
    const auto photos = services.dialogs->open_files(
        "Photos to export", {{"Images", photo_extension_texts()}}, std::nullopt);
    if (photos.empty()) return;
    const auto folder =
        services.dialogs->pick_folder("Folder to export them to", export_start_folder());
    if (!folder) return;
    last_export_folder = *folder;
    const ExportLook look = export_look(*this);
    const exporting::Captured captured{look.settings, look.border, recipe_code()};
    exporting::BatchRequest request;
    request.jobs = exporting::collect_batch_photo_jobs(photos, captured);
    request.folder = *folder;
    request.export_settings = export_settings;
    request.keep_location = keep_location;
    start_batch_export(std::move(request));
}

// Unlike the export of several photos, this passes no captured look: the jobs are collected from
// the frame paths alone.
void App::export_the_bag() {
    if (!services.dialogs) return;
    const auto folder =
        services.dialogs->pick_folder("Folder to export them to", export_start_folder());
    if (!folder) return;
    last_export_folder = *folder;
    // The bag's jobs read the edit files: the open photo's must be on disk.
    save_photo_edit_if_changed();
    std::vector<std::filesystem::path> frames;
    std::vector<std::string> failures;
    for (const RollState::Listed& listed : roll_state.listed_rolls) {
        // Each roll is opened afresh, so the frames come from its present marks and not from the
        // count in the list.
        auto roll = Roll::open(listed.folder, photo_extensions());
        if (!roll) {
            // A roll that can't be opened is reported only if the list says it had bagged frames;
            // otherwise the export misses nothing. Either way the other rolls go on.
            if (listed.bagged > 0)
                failures.push_back(
                    fmt::format("{}: {}", file_name_text(listed.folder), roll.error()));
            continue;
        }
        for (const RollFrame& f : roll->frames)
            if (roll->mark(f.path).keep == Keep::bag) frames.push_back(f.path);
    }
    exporting::BatchRequest request;
    request.jobs = exporting::collect_bag_export_jobs(frames);
    request.folder = *folder;
    // Rolls that failed to open go along with the request, so they are passed on even when other
    // frames can be exported.
    request.failures = std::move(failures);
    request.export_settings = export_settings;
    request.keep_location = keep_location;
    start_batch_export(std::move(request));
}

}  // namespace orvan
