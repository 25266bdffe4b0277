// The merge commands and their dialog: which frames go, the options of each
// kind, and the start of the merge thread.

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <thread>

#include "app/bars.h"
#include "app/choices.h"
#include "app/dialogs/modal.h"
#include "app/merging/merging.h"
#include "app/roll_page/roll_page.h"
#include "persist/settings_folder.h"

namespace orvan {

namespace {

constexpr float DIALOG_WIDTH = 380;

void space(float points) { ImGui::Dummy(ImVec2(0, points)); }

}  // namespace

// Gathers the frames and opens the dialog; the merge itself starts in merge_dialog_frame. A
// refusal is told in the status line and leaves any open dialog as it is.
void App::start_merge(MergeKind kind) {
    if (merge) {
        status = "A merge is still going";
        return;
    }
    std::vector<std::filesystem::path> photos;
    // Goes through the listed frames, not the selection, so a selected photo that is no longer
    // listed is left out.
    for (auto& frame : listed_frames())
        if (std::any_of(roll_state.selection.begin(), roll_state.selection.end(),
                        [&](const auto& p) { return settings::paths_equal(p, frame); }))
            photos.push_back(std::move(frame));
    // Path order, whatever order the roll shows; the first frame then gives the result its name in
    // saved_as_text.
    std::sort(photos.begin(), photos.end());
    if (photos.size() < 2) {
        status = fmt::format("Choose two frames or more to merge to {} (Ctrl-click)",
                             merging::kind_word(kind));
        return;
    }
    merge_dialog = MergeDialog{kind, std::move(photos)};
}

// Draws the dialog while one is open, then acts on its answer. Starting is tested before
// cancelling, so a frame that brings both starts the merge.
void App::merge_dialog_frame(platform::Frame& frame) {
    if (!merge_dialog) return;
    bool start = false, cancel = false;
    const dialogs::ModalResponse response =
        dialogs::show_modal("merge", dialogs::body_width(DIALOG_WIDTH),
                            [&] { merging::dialog_body(*this, start, cancel); });
    if (start || dialogs::enter_pressed(frame)) {
        // The Enter that starts the merge develops no frame as well.
        dialogs::take_enter(frame);
        // Taken out before the reset, which would destroy the frames the job needs.
        MergeDialog dialog = std::move(*merge_dialog);
        merge_dialog.reset();
        auto [sender, receiver] = channel::make<MergeMessage>();
        // One flag with two owners: the job is given it to watch, and the pending merge keeps it
        // to ask for a stop.
        auto stop = std::make_shared<std::atomic<bool>>(false);
        // Written before the frames are moved into the job; afterwards the count could read 0.
        status = fmt::format("Merging {} to {}…", roll_page::counted(dialog.frames.size(), "photo"),
                             merging::kind_word(dialog.kind));
        merging::MergeJob job{std::move(sender), std::move(dialog.frames),
                              panorama_options,  stop,
                              services.waker,    hdr_options,
                              dialog.kind,       merging::load_input};
        merge.reset();
        // Set before the thread starts, so the receiver is in place for its first message, and a
        // thread that fails to start is noticed through the same channel.
        merge = PendingMerge{std::move(receiver), std::move(stop), dialog.kind};
        try {
            // The lambda is mutable so that the job, and the sender in it, can be moved on into
            // the run.
            workers.start([job = std::move(job)]() mutable { merging::run(std::move(job)); });
        } catch (const std::system_error&) {
            // No thread: the channel is found closed and the merge reported stopped.
        }
        return;
    }
    // Only the dialog goes: options changed in it were written straight to the App and stay for
    // the next merge.
    if (cancel || dialogs::response_activated(response, frame)) merge_dialog.reset();
}

namespace merging {

std::string saved_as_text(const std::filesystem::path& first, MergeKind kind) {
    return fmt::format("Saved next to the photos as {}.",
                       settings::file_name_or_path_text(output_path(first, kind)));
}

// Needs an open dialog. Edits the App's options in place and reports the two buttons through
// `merge` and `cancel`, both overwritten on every call.
void dialog_body(App& app, bool& merge, bool& cancel) {
    // A copy: the App's dialog may be replaced while this frame draws.
    const App::MergeDialog dialog = *app.merge_dialog;
    dialogs::dialog_title(fmt::format("Merge {} to {}",
                                      roll_page::counted(dialog.frames.size(), "photo"),
                                      kind_word(dialog.kind)));
    space(8);
    if (dialog.kind == MergeKind::panorama) {
        panorama::PanoramaOptions& o = app.panorama_options;
        // The row edits a plain number, so the projection is converted there and back, and stored
        // only when the row reports a change.
        auto projection = static_cast<std::uint8_t>(o.projection);
        if (choices::projection_row(projection))
            o.projection = static_cast<panorama::Projection>(projection);
        space(4);
        ImGui::Checkbox("Cut to the edges", &o.cut_to_edges);
        dialogs::hover_text("Cut away the uneven edges, to the largest rectangle the photos fill");
        space(8);
        ImGui::TextWrapped("Photos taken turning the camera, each overlapping the next by a third "
                           "or so.");
    } else {
        hdr::HdrOptions& o = app.hdr_options;
        ImGui::Checkbox("Line them up", &o.line_up);
        dialogs::hover_text("For photos taken by hand. Off for a tripod.");
        space(4);
        (void)choices::ghost_row(o.ghosts);
        space(8);
        ImGui::TextWrapped("The exposures make one photo with the light of all of them: "
                           "Highlights and Shadows reach what each one held.");
    }
    // front() needs a frame to be there; start_merge opens no dialog with fewer than two.
    dialogs::hint(saved_as_text(dialog.frames.front(), dialog.kind));
    space(10);
    const dialogs::ButtonRow row = dialogs::dialog_button_row("Merge", true);
    merge = row.primary;
    cancel = row.cancel;
}

// `enabled` greys both buttons together. Whether enough frames are selected is left to
// start_merge, which answers a press with a message.
void merge_menu(App& app, bool enabled) {
    ImGui::BeginDisabled(!enabled);
    if (ImGui::Button("To HDR…")) app.start_merge(MergeKind::hdr);
    shell::hover_text("Exposures of one view, as one photo with the light of all (Ctrl+H)");
    ImGui::SameLine();
    if (ImGui::Button("To panorama…")) app.start_merge(MergeKind::panorama);
    shell::hover_text("Overlapping photos, as one wide one (Ctrl+M)");
    ImGui::EndDisabled();
}

}  // namespace merging

}  // namespace orvan
