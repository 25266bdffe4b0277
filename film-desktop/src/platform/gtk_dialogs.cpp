/*
 * Shows GTK's file choosers and hands the chosen paths back as plain values. The four public calls
 * differ only in the action, the multiple-choice flag and the proposed name they pass to `choose`,
 * which builds the dialog, runs it, copies the paths and destroys it. The call blocks until the
 * user answers. Cancelling and a GTK that cannot start both look like an empty result.
 */
#include "platform/gtk_dialogs.h"

#include <gtk/gtk.h>

#include <string>

namespace orvan::platform {

namespace {

// Initialises GTK at the first dialog rather than at program start. The check variant reports
// failure, for instance without a display, where `gtk_init` would end the program. The first
// outcome is kept, so a failure is not retried.
bool started() {
    static const bool ok = gtk_init_check(nullptr, nullptr);
    return ok;
}

// Handles the events GTK still has queued. `choose` needs it after destroying the dialog: GTK's
// loop stops with the dialog, and the window could otherwise stay on the screen.
void settle() {
    while (gtk_events_pending()) gtk_main_iteration();
}

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
    for (const FileFilter& f : filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.label.c_str());
        for (const std::string& ext : f.extensions) {
            // GTK matches patterns case-sensitively: offer both cases.
            std::string lower = "*." + ext, upper = "*.";
            // Only ASCII letters are raised, by the fixed distance of 32: "jpg" gives "*.jpg" and
            // "*.JPG", while digits pass unchanged.
            for (char c : ext) upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
            gtk_file_filter_add_pattern(filter, lower.c_str());
            gtk_file_filter_add_pattern(filter, upper.c_str());
        }
        // The chooser takes over the new filter's floating reference, so nothing here releases it.
        gtk_file_chooser_add_filter(chooser, filter);
    }
}

// Runs a chooser and gives its chosen paths (none when cancelled).
std::vector<std::filesystem::path> choose(std::string_view title, GtkFileChooserAction action,
                                          bool many, const std::vector<FileFilter>& filters,
                                          const std::optional<std::filesystem::path>& start,
                                          std::string_view proposed = {}) {
    if (!started()) return {};
    const bool saving = action == GTK_FILE_CHOOSER_ACTION_SAVE;
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        std::string(title).c_str(), nullptr, action, "_Cancel", GTK_RESPONSE_CANCEL,
        saving ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, many);
    if (saving) {
        // GTK itself asks before an existing file is chosen, so a returned path already has the
        // user's consent to overwrite.
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        gtk_file_chooser_set_current_name(chooser, std::string(proposed).c_str());
    }
    if (start) gtk_file_chooser_set_current_folder(chooser, start->c_str());
    add_filters(chooser, filters);
    std::vector<std::filesystem::path> out;
    // Closing the window gives another response than accept, so it counts as cancelling.
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        // The list and its strings belong to the caller: each string is freed once its path is
        // copied, the list cells after the loop.
        GSList* files = gtk_file_chooser_get_filenames(chooser);
        for (GSList* f = files; f; f = f->next) {
            out.emplace_back(static_cast<const char*>(f->data));
            g_free(f->data);
        }
        g_slist_free(files);
    }
    gtk_widget_destroy(dialog);
    settle();
    return out;
}

// Turns the list of a single-choice dialog into an optional: empty becomes nullopt.
std::optional<std::filesystem::path> first(std::vector<std::filesystem::path> v) {
    if (v.empty()) return std::nullopt;
    return std::move(v.front());
}

class GtkDialogs final : public FileDialogs {
  public:
    std::optional<std::filesystem::path> open_file(
        std::string_view title, const std::vector<FileFilter>& filters,
        const std::optional<std::filesystem::path>& start) override {
        return first(choose(title, GTK_FILE_CHOOSER_ACTION_OPEN, false, filters, start));
    }
    std::vector<std::filesystem::path> open_files(
        std::string_view title, const std::vector<FileFilter>& filters,
        const std::optional<std::filesystem::path>& start) override {
        return choose(title, GTK_FILE_CHOOSER_ACTION_OPEN, true, filters, start);
    }
    std::optional<std::filesystem::path> pick_folder(
        std::string_view title, const std::optional<std::filesystem::path>& start) override {
        return first(choose(title, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, false, {}, start));
    }
    std::optional<std::filesystem::path> save_file(
        std::string_view title, std::string_view proposed_name,
        const std::vector<FileFilter>& filters,
        const std::optional<std::filesystem::path>& start) override {
        return first(
            choose(title, GTK_FILE_CHOOSER_ACTION_SAVE, false, filters, start, proposed_name));
    }
};

}  // namespace

// The object holds no state, so making one is cheap and does not start GTK.
std::shared_ptr<FileDialogs> gtk_dialogs() { return std::make_shared<GtkDialogs>(); }

}  // namespace orvan::platform
