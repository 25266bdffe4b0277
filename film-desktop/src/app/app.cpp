/*
 * Builds the application object, restores the last session into it and winds it down again.
 * Construction fills the lists and starts the render thread before the session is applied, because
 * the restore falls back on the backend label that the render handle supplies. Shutdown is split:
 * on_exit writes edits and the session, while the destructor only stops workers and waits for
 * them.
 */
#include "app/app.h"

#include <fmt/format.h>
#include <imgui.h>

#include <cmath>
#include <system_error>

#include "app/develop/sections.h"
#include "app/dialogs/dialogs.h"
#include "app/theme.h"
#include "glue/names.h"
#include "persist/recent.h"
#include "persist/settings_folder.h"

namespace orvan {

namespace {

// Entries are lower case without a dot. The size is spelled out, so it must change with the list:
// too large a number would leave empty entries at the end.
constexpr std::array<std::string_view, 31> PHOTO_EXTENSIONS = {
    "jpg", "jpeg", "png", "webp", "tif", "tiff", "dng", "arw", "raf", "cr2", "cr3",
    "crw", "nef",  "nrw", "orf",  "rw2", "srf",  "sr2", "pef", "srw", "rwl", "raw",
    "3fr", "fff",  "iiq", "mrw",  "erf", "kdc",  "dcr", "mef", "mos",
};

// The error_code overloads keep a file system error from throwing; a path that cannot be examined
// counts as absent.
bool present(const std::filesystem::path& p) {
    std::error_code ec;
    (void)std::filesystem::status(p, ec);
    return !ec && std::filesystem::exists(p, ec);
}

}  // namespace

std::string file_name_text(const std::filesystem::path& path) {
    return settings::file_name_or_path_text(path);
}

std::span<const std::string_view> photo_extensions() { return PHOTO_EXTENSIONS; }

// Only the file name enters the id, so files of the same name in different folders share one:
// a/x.json and b/x.json as presets both give "preset:x.json".
std::string look_source_id(const LookSource& source) {
    if (source.kind == LookSource::Kind::preset)
        return fmt::format("preset:{}", source.path ? file_name_text(*source.path) : std::string());
    if (!source.path) return "stock:builtin";
    return fmt::format("stock:{}", file_name_text(*source.path));
}

std::set<std::filesystem::path> mark_edited_paths(std::span<const std::filesystem::path> recent) {
    std::set<std::filesystem::path> out;
    for (const auto& p : recent)
        if (present(photo_edit::edit_to_read(p))) out.insert(p);
    return out;
}

ExportSettings clamped_export(ExportSettings e) { return e.clamped(); }

std::string backend_indicator(std::string_view label) {
    // find_first_of takes either character, not the pair: "GPU: name" and "GPU name" both give
    // "GPU".
    const auto cut = label.find_first_of(": ");
    return std::string(cut == std::string_view::npos ? label : label.substr(0, cut));
}

develop::SectionFlags App::default_open_sections() {
    develop::SectionFlags open{};
    open[static_cast<std::size_t>(develop::Section::film)] = true;
    open[static_cast<std::size_t>(develop::Section::light)] = true;
    return open;
}

App::App(std::optional<PhoneStart> phone_start, platform::Services svc, render::Engine engine)
    : phone(std::move(phone_start)), services(std::move(svc)) {
    theme = theme::load_choice();
    auto [tx, rx] = channel::make<render::PreviewFrame>();
    preview_sender = std::move(tx);
    preview_receiver = std::move(rx);
    stocks = looks::list_stock_files();
    presets = looks::list_preset_files();
    copy_ticks = dialogs::default_copy_ticks();
    // Taken out before the engine is moved into the render thread on the next line.
    render::OpenRoad full_size = std::move(engine.open_full_size);
    render = render::RenderHandle::start(std::move(engine));
    backend_label = render->label();
    // Full-size renders take the GPU only where the render thread does.
    if (render->on_gpu()) full_size_gpu = std::move(full_size);
    recent = recent::load_recent();
    slots = Slots::load();
    edited_photos = mark_edited_paths(recent);
    nine_ways_axes = develop::strip_controls();
    if (const auto session = Session::load()) restore_session(*session);
}

App::~App() {
    // Every worker is asked first, so they wind down side by side. Exports
    // are not asked: what they write was asked for, and they end by
    // themselves.
    closing->store(true);
    if (batch) batch->stop->store(true);
    if (merge) merge->stop->store(true);
    // Loaders still waiting for their turn, a drop being looked at, zoom
    // renders and the cells of a sheet give up once nobody listens.
    pending_open.reset();
    pending_drop.reset();
    zoom.pending.reset();
    if (roll_state.loader) roll_state.loader->cancel->store(true);
    strip.renders.reset();
    // Joined here in the body, while the App's members still exist, and after the stop requests so
    // the wait is short.
    workers.join_all();
}

void App::restore_session(const Session& s) {
    const bool photo_there = s.photo && present(*s.photo);
    if (photo_there) open_photo(*s.photo);
    framing = s.framing;
    border = s.border;
    // A look text that does not parse is skipped and the rest of the session still applies.
    if (auto look = looks::look_from_text(s.look))
        apply_look(looks::LoadedLook::resolve(std::move(*look)), "");
    inspector_page = develop::page_named(s.page).value_or(develop::InspectorPage::LIGHT);
    strip_grid = s.strip_layout == "grid";
    split = s.split;
    // Clamping would let NaN through, hence the separate test: NaN gives 0.5, 1.3 gives 1.
    split_at = std::isnan(s.split_at) ? 0.5f : std::clamp(s.split_at, 0.0f, 1.0f);
    show_clipping = s.show_clipping;
    favourites.clear();
    for (const std::string& id : s.favourites) favourites.push_back(names::legacy_look_id(id));
    camera_folded = s.camera_folded;
    inspector_folded = s.inspector_folded;
    no_update_checks = s.no_update_checks;
    keep_location = s.keep_location;
    last_update_check = s.last_update_check;
    export_settings = clamped_export(s.export_settings);
    if (s.open_sections) open_sections = develop::open_from_names(*s.open_sections);
    simple = s.simple;
    status = photo_there ? fmt::format("Back to {}", file_name_text(*s.photo)) : backend_label;
    // Recorded last, so it holds the state as restored, with clamps and fallbacks applied, rather
    // than the session as read.
    last_session = session_record();
}

void App::on_exit() {
    // The last try for looks given on the roll page (errors go unreported).
    write_frame_edits();
    // Must precede the save below, so that the photo's own edit is written and not the one that
    // displaced it.
    put_back_parked();
    if (live_view) return;
    save_photo_edit_if_changed();
    (void)session_record().save();
}

bool App::typing() const { return ImGui::GetCurrentContext() && ImGui::GetIO().WantTextInput; }

bool App::settled() const {
    // Without a Dear ImGui context there is no input to wait for, and the calls below need one.
    if (!ImGui::GetCurrentContext()) return true;
    if (ImGui::IsAnyMouseDown()) return false;
    return !typing();
}

}  // namespace orvan
