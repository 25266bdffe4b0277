// The roll page's texts: counts, the top bar's title, the selection line,
// the empty sheet's hint and a cell's look line.

#include <fmt/format.h>

#include <algorithm>
#include <numeric>

#include "app/roll_page/roll_page.h"
#include "app/roll_state.h"
#include "glue/names.h"
#include "persist/settings_folder.h"

namespace orvan::roll_page {

namespace {

// Changes only the bytes a to z, so a multi-byte UTF-8 character such as the "·" in a title passes
// through whole, and an accented letter keeps its case.
std::string upper_ascii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

}  // namespace

// The plural is the noun plus an s, so pass only nouns that form it that way; zero counts as
// plural, "0 frames".
std::string counted(std::size_t n, std::string_view noun) {
    return n == 1 ? fmt::format("1 {}", noun) : fmt::format("{} {}s", n, noun);
}

std::string_view filter_label(FrameFilter filter) {
    switch (filter) {
        case FrameFilter::all_but_left_out:
            return "All but left out";
        case FrameFilter::in_the_bag:
            return "In the bag";
        case FrameFilter::three_stars_and_up:
            return "★★★ and up";
        case FrameFilter::left_out:
            return "Left out";
    }
    // Reached only by a value that matches no case.
    return "All but left out";
}

std::string folder_name(const std::filesystem::path& folder) {
    return settings::file_name_or_path_text(folder);
}

std::string title(const App& app) {
    const RollState& s = app.roll_state;
    if (s.bag_view) {
        std::size_t frames = 0, rolls = 0;
        for (const Roll& roll : s.rolls) {
            const std::size_t n = bag_frames(roll).size();
            frames += n;
            // The comparison adds 1 for a roll with bag frames and 0 for one without: rolls
            // holding 3, 0 and 2 give "THE BAG · 5 FRAMES FROM 2 ROLLS".
            rolls += n > 0;
        }
        return upper_ascii(
            fmt::format("The bag · {} from {}", counted(frames, "frame"), counted(rolls, "roll")));
    }
    // Outside the bag view the first roll alone is named, and its count takes in the frames the
    // filter hides.
    if (!s.rolls.empty()) {
        const Roll& roll = s.rolls.front();
        return upper_ascii(
            fmt::format("{} · {}", folder_name(roll.folder), counted(roll.frames.size(), "frame")));
    }
    return "NO ROLL OPEN";
}

std::string selection_text(std::size_t shown, std::size_t chosen,
                           std::optional<std::size_t> in_bag) {
    std::string text = fmt::format("{} shown · {} chosen", shown, chosen);
    // An absent count drops the part; a count of zero still prints "0 in the bag".
    if (in_bag) text += fmt::format(" · {} in the bag", *in_bag);
    return text;
}

std::string_view empty_roll_hint(const App& app) {
    if (app.roll_state.bag_view) return "Nothing in the bag yet: press B on a frame to keep it.";
    if (!app.roll_state.rolls.empty()) return "No frames to show here.";
    return "Open a folder of photos as a roll (left).";
}

std::string look_line(const std::optional<PhotoEdit>& edit) {
    if (!edit) return "As shot";
    // An edit without a look name was not taken from a named look, so it must not read as
    // unedited.
    if (edit->look_name.empty()) return "Own edit";
    return names::shorten_with_ellipsis(names::display_name(edit->look_name), 24);
}

// An empty selection reads "0 frames".
std::string target_text(const App& app) {
    const std::size_t n = app.roll_state.selection.size();
    return n == 1 ? std::string("this frame") : counted(n, "frame");
}

}  // namespace orvan::roll_page
