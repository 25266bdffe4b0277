/*
 * Lists folders and files for the phone's picker page and draws that page one frame at a time.
 * browser picks a starting folder and has read_folder fill the entries through listed_photo_entry,
 * while fixed fills them from a given list and leaves the folder unset, which hides the source and
 * folder rows. During a frame phone_library_page notes a wanted folder in move_to and reads it
 * after the rows are done, because reading replaces the entries being drawn. A cancel or a chosen
 * file goes out through result.
 */
#include "picker/library.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <system_error>
#include <utility>

#include "app/phone.h"
#include "app/theme.h"
#include "persist/settings_folder.h"

namespace orvan::picker {

namespace fs = std::filesystem;

namespace {

// Bytes outside A to Z are compared as they are, so the outcome does not depend on the locale:
// "JPG" matches "jpg", but an accented capital does not match its small letter.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

// Paths compared by their components.
bool same_path(const fs::path& a, const fs::path& b) {
    // Passing both ends lets paths of different length compare as unequal without reading past the
    // shorter one. The disk is not asked, so a link and its target count as different.
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// This follows links, so a source may be a link to a folder. An error counts as no folder instead
// of throwing, which matters as the page asks on every frame.
bool is_folder_now(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

// The title in the heading size of the phone layout (its one font scaled).
void top_bar_heading(std::string_view text) {
    // The scale is relative to the current font size: at 16 pixels it is 22 / 16 = 1.375. It is
    // set back to 1 at the end, so the window must come in unscaled.
    ImGui::SetWindowFontScale(22.0f / ImGui::GetFontSize());
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::SetWindowFontScale(1);
}

void hint_label(std::string_view text) {
    ImGui::PushStyleColor(ImGuiCol_Text, theme::current().weak_text.vec4());
    // The length is passed along because a view need not end in a zero byte, and the fixed format
    // keeps a "%" in a folder name from being read as a format.
    ImGui::TextWrapped("%.*s", static_cast<int>(text.size()), text.data());
    ImGui::PopStyleColor();
}

}  // namespace

std::string_view title(std::uint8_t purpose) {
    switch (purpose) {
        case PHOTO:
            return "Open a photo";
        case PRESET:
            return "Load a preset";
        case LUT:
            return "Use a LUT";
        case LOOK_B:
            return "Pick look B";
        case REFERENCE:
            return "Pick a reference";
        default:
            return "";
    }
}

std::optional<Entry> listed_photo_entry(const fs::directory_entry& item,
                                        std::span<const std::string> extensions) {
    const std::string name = item.path().filename().string();
    // The empty test has to come first, as front() must not be called on an empty string.
    if (name.empty() || name.front() == '.') return std::nullopt;
    std::error_code ec;
    // A link stands for another place: it is taken as a file, so a folder
    // reached through one is not browsed into.
    const auto own = item.symlink_status(ec);
    if (ec) return std::nullopt;
    const bool folder = fs::is_directory(own);
    if (!folder) {
        const std::string ext = item.path().extension().string();
        // The extension includes its dot, so "photo." gives just "." and a file called "jpg" gives
        // nothing; neither can match.
        if (ext.size() < 2) return std::nullopt;
        const std::string_view bare = std::string_view(ext).substr(1);
        if (std::none_of(extensions.begin(), extensions.end(),
                         [&](const std::string& e) { return equal_ignoring_ascii_case(e, bare); }))
            return std::nullopt;
    }
    return Entry{item.path(), settings::file_name_or_path_text(item.path()), folder};
}

PhoneLibrary PhoneLibrary::browser(std::uint8_t purpose, std::span<const Source> sources,
                                   std::span<const std::string_view> extensions) {
    PhoneLibrary lib;
    lib.purpose = purpose;
    // The extensions are copied because read_folder needs them again at each change of folder, and
    // they must be set before the first read below.
    lib.extensions.assign(extensions.begin(), extensions.end());
    fs::path start = "/";
    for (const auto& [label, folder] : sources)
        if (is_folder_now(folder)) {
            start = folder;
            break;
        }
    lib.read_folder(start);
    return lib;
}

PhoneLibrary PhoneLibrary::fixed(std::uint8_t purpose, std::span<const fs::path> files) {
    PhoneLibrary lib;
    lib.purpose = purpose;
    for (const auto& f : files) {
        // The stem drops the last extension, so "warm_summer.toml" shows as "warm summer". The
        // files are not looked up on disk.
        std::string name = f.stem().string();
        std::replace(name.begin(), name.end(), '_', ' ');
        lib.entries.push_back(Entry{f, std::move(name), false});
    }
    return lib;
}

// The path must not refer into entries, which are cleared first; the page passes its own copy.
void PhoneLibrary::read_folder(const fs::path& path) {
    entries.clear();
    // Errors land here instead of being thrown. One on opening leaves the list empty, and one on
    // the way ends it with the entries read so far.
    std::error_code ec;
    for (fs::directory_iterator it(path, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec))
        if (auto e = listed_photo_entry(*it, extensions)) entries.push_back(std::move(*e));
    // The directory's own order is no order at all (nor are the times of
    // files copied in together): by name, as the names read.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.folder != b.folder) return a.folder;
        return a.name < b.name;
    });
    // The folder is set even when nothing could be read, so the page can still go up from it.
    folder = path;
    from_top = true;
}

void phone_library_page(std::optional<Result>& result, PhoneLibrary& library,
                        std::span<const Source> sources, std::uint8_t access,
                        PhotoAccess* photo_access) {
    std::optional<fs::path> move_to;
    if (ImGui::Button("✕ Cancel")) result = Result{Result::Kind::cancelled, {}, library.purpose};
    ImGui::SameLine();
    top_bar_heading(title(library.purpose));

    const bool photos = library.purpose == PHOTO || library.purpose == REFERENCE;
    if (access == 0 && photos) {
        ImGui::Dummy(ImVec2(0, 12));
        ImGui::TextWrapped("Orvan needs permission to read your photos.");
        if (ImGui::Button("Allow photo access") && photo_access) photo_access->request();
        // Reading the same folder again picks up what became readable since. It happens right here
        // because this branch returns before the read at the end.
        if (ImGui::Button("Try again") && library.folder) move_to = library.folder;
        if (move_to) library.read_folder(*move_to);
        return;
    }
    if (library.folder) {
        // The sources, wrapping onto further lines.
        const float right = ImGui::GetWindowContentRegionMax().x;
        bool first = true;
        for (const auto& [label, folder] : sources) {
            if (!is_folder_now(folder)) continue;
            const float w =
                ImGui::CalcTextSize(label.c_str()).x + 2 * ImGui::GetStyle().FramePadding.x;
            if (!first) {
                // The first button skips this, or it would land beside the title. Later ones stay
                // on the line while they fit: at 350 with a width of 80 and a right edge of 392,
                // the button goes to the next line.
                ImGui::SameLine();
                if (ImGui::GetCursorPosX() + w > right) ImGui::NewLine();
            }
            first = false;
            const bool here = same_path(*library.folder, folder);
            if (here)
                ImGui::PushStyleColor(ImGuiCol_Button,
                                      ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
            if (ImGui::Button(label.c_str())) move_to = folder;
            if (here) ImGui::PopStyleColor();
        }
        // The parent of "/" is "/" itself, so having a parent is not enough to offer the way up.
        if (library.folder->has_parent_path() && library.folder->parent_path() != *library.folder) {
            if (ImGui::Button("⬆ Up")) move_to = library.folder->parent_path();
            ImGui::SameLine();
        }
        hint_label(settings::path_text(*library.folder));
    }
    ImGui::Separator();
    if (library.entries.empty()) hint_label("Nothing here.");
    const ImGuiStyle& style = ImGui::GetStyle();
    const float row = std::max(ImGui::GetFrameHeight(), theme::MIN_INTERACT_HEIGHT) + 8;
    ImGui::PushStyleVar(ImGuiStyleVar_ButtonTextAlign, ImVec2(0, 0.5f));
    // Another folder starts at its top, not where the last one was left.
    if (std::exchange(library.from_top, false)) ImGui::SetNextWindowScroll(ImVec2(0, 0));
    if (ImGui::BeginChild("phone_library_rows", ImVec2(0, 0))) {
        ImGuiListClipper clipper;
        // The clipper works out the visible rows from this one height, so every row must advance
        // by exactly this much.
        clipper.Begin(static_cast<int>(library.entries.size()), row + style.ItemSpacing.y);
        while (clipper.Step())
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                const Entry& e = library.entries[static_cast<std::size_t>(i)];
                // The index keeps rows with equal names apart, as ImGui derives a button's
                // identity from its label.
                ImGui::PushID(i);
                const float top = ImGui::GetCursorPosY();
                const std::string label = e.folder ? fmt::format("▸ {}", e.name) : e.name;
                if (ImGui::Button(label.c_str(),
                                  ImVec2(ImGui::GetContentRegionAvail().x, row - 4))) {
                    if (e.folder)
                        move_to = e.path;
                    else
                        result = Result{Result::Kind::chosen, e.path, library.purpose};
                }
                // The button is 4 pixels lower than its row, so without this each row would end 4
                // pixels short of the height given to the clipper.
                ImGui::SetCursorPosY(top + row + style.ItemSpacing.y);
                ImGui::PopID();
            }
    }
    // ImGui wants this call even when BeginChild returned false.
    ImGui::EndChild();
    ImGui::PopStyleVar();
    if (move_to) library.read_folder(*move_to);
}

}  // namespace orvan::picker
