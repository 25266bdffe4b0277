#pragma once
// The roll page: a folder of photos (a roll), or the bag of frames kept from
// every roll, as a contact sheet; the rolls list and Show filter at the
// left, the frame page at the right, the selection line under the sheet.
// Each panel is a function of the App drawn in its slot of
// `App::roll_page`; the page's keys are read before any of them
// (`App::roll_keys`). Everything here runs on the GUI thread and changes
// the roll state in place.
//
// Counted texts follow one rule: "1 {}" for one, "{} {}s" otherwise.

#include <imgui.h>

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"

namespace orvan::roll_page {

// ---- Texts ----

std::string counted(std::size_t n, std::string_view noun);

inline constexpr std::array<FrameFilter, 4> FILTERS = {
    FrameFilter::all_but_left_out, FrameFilter::in_the_bag, FrameFilter::three_stars_and_up,
    FrameFilter::left_out};
std::string_view filter_label(FrameFilter filter);

// The top bar's title, upper-cased: "THE BAG · {} FROM {}", "{} · {}" (the
// roll folder's name and its frames), or "NO ROLL OPEN".
std::string title(const App& app);
// "{} shown · {} chosen", with " · {} in the bag" when `in_bag` is given.
std::string selection_text(std::size_t shown, std::size_t chosen,
                           std::optional<std::size_t> in_bag);
// What the sheet says when it shows nothing.
std::string_view empty_roll_hint(const App& app);
// A cell's look line: the saved look's display name, "Own edit" or "As
// shot", at most 24 characters.
std::string look_line(const std::optional<PhotoEdit>& edit);
// The name of a folder as the page shows it: its last part, or the whole
// path when it has none.
std::string folder_name(const std::filesystem::path& folder);

// ---- Lists and choosing ----

std::vector<std::filesystem::path> bag_frames(const Roll& roll);
std::vector<std::filesystem::path> out_frames(const Roll& roll);
// The frames of a list other than `path`, in list order.
std::vector<std::filesystem::path> other_frame_paths(std::span<const std::filesystem::path> frames,
                                                     const std::filesystem::path& path);
// How many of the roll's frames the filter lets through.
std::size_t filter_count(const Roll& roll, FrameFilter filter);

// The selection line's buttons "NONE", "CHOOSE THE BAG", "CHOOSE ALL".
void choose_none(App& app);
void choose_bag(App& app);
void choose_all(App& app);

// A click on a cell: alone, the frame becomes current and the only chosen
// one; with Ctrl or Shift (`add`) it joins the choice, or leaves it when
// another stays chosen (the last one left then becomes current if it was).
void click_frame(RollState& state, const std::filesystem::path& frame, bool add);

// ---- Contact sheet geometry (points) ----

inline constexpr float CELL_W = 150, CELL_H = 136, THUMB_H = 100;
inline constexpr float SHEET_GAP_X = 12, SHEET_GAP_Y = 14;
inline constexpr float SHEET_MARGIN = 16;
// floor((width + 12) / 162), at least 1.
std::size_t sheet_columns(float available_width);

// ---- Panels ----

void top_bar(App& app);        // the wordmark, the switch, the title, the bar's right end
void rolls_list(App& app);     // the left panel
void selection_bar(App& app);  // the strip under the sheet
void sheet_panel(App& app);    // the contact sheet
void frame_panel(App& app);    // the right panel: `frame_page` in a scroll area

// The current frame large, "Develop this frame", its marks and the merge
// buttons ("Choose a frame." without a current frame).
void frame_page(App& app);

// What the frame page's look choice and copy do, for the chosen frames
// (the take-back list then holds their edits from before, for Ctrl+Z):
// the look file read again and given to every chosen frame (each keeps its
// framing, border, masks and spots); the ticked parts of the current
// frame's edit copied onto the other chosen frames. A frame that is the
// open photo counts with its edit as it is on screen.
void give_look(App& app, const std::filesystem::path& look_file);
void copy_to_chosen(App& app);
// "Copy {} to {}" with the parts and the frames counted, or "Ctrl-click
// frames to copy to" without another frame.
std::string copy_button_text(std::size_t parts, std::size_t frames);

// The frame page's marking rows (the frame page lays them out).
void stars_row(App& app);
void bag_buttons(App& app);
// The frame page's target text: "this frame" for one chosen frame, else
// the chosen frames counted.
std::string target_text(const App& app);

// ---- Pieces ----

struct RowResponse {
    bool hovered = false, clicked = false, secondary_clicked = false;
};
// One row of the rolls list or the Show filter: as wide as the panel and
// 38 high, title and subtitle.
RowResponse roll_row(std::string_view id, std::string_view title, std::string_view subtitle,
                     bool selected);

// A small badge in the top right corner of a thumbnail area.
void frame_badge(ImDrawList* painter, float right, float top, std::string_view text, ImU32 fill,
                 ImU32 text_colour);

// Colours of the page.
inline constexpr ImU32 STAR_COLOUR = IM_COL32(217, 164, 65, 255);

}  // namespace orvan::roll_page
