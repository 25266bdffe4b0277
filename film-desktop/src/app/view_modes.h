#pragma once
// Comparing over the photo: the line of view modes with its hint (nine
// ways, the strip, before and after, the photo alone), the sheet of cells
// painted over the photo with their labels, highlight and stars, and the
// before/after split with its divider. The arithmetic is here as pure
// functions; the painters take the App for the frame.

#include <imgui.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace orvan {
class App;
}

namespace orvan::view {

struct ImageResponse;

// The four buttons of the mode bar, in their order.
enum class ModeButton : std::uint8_t { nine_ways, strip, before_after, photo, none };

// What the line says for the state, and which button is lit.
struct ModeLine {
    std::string hint;  // empty: no hint
    ModeButton lit = ModeButton::none;
};
ModeLine mode_line(const App& app);

// "WHICH IS BETTER?", or "BETTER?" where the whole bar with the long label
// (`whole_bar` points) would not fit.
const char* nine_ways_label(float available_width, float whole_bar);
// The width of the mode bar with "WHICH IS BETTER?" and the zoom bar, in
// the font pushed (the bar's heading font).
float mode_bar_width();

// A click on a button that is not lit.
void choose_mode(App& app, ModeButton button);

// The hint, the mode's own options and the mode bar (the zoom bar after
// it); true when something changed.
bool which_is_better(App& app);

// Characters a cell label keeps for cells `width` points wide.
std::size_t label_chars(float width);

// The star's 22-point box of a cell (left, top, right, bottom): its
// top-right corner 6 points in from the cell's.
std::array<float, 4> star_box(std::array<float, 4> cell);
bool in_box(std::array<float, 4> box, ImVec2 p);

// The cells over the photo rectangle (left, top, right, bottom); a click
// stars a look in its star box or applies the cell.
void cell_sheet(App& app, const ImageResponse& response, std::array<float, 4> rect);

// Where the divider sits, and whether a press at x is on it.
float divider_x(std::array<float, 4> rect, float split);
bool near_divider(std::array<float, 4> rect, float split, float x);

// The before/after split and the photo held down to compare; true when it
// drew over the photo.
bool before_after_view(App& app, const ImageResponse& response, std::array<float, 4> rect);

}  // namespace orvan::view
