#pragma once
// Phone mode's inspector: one page of settings at a time, under the nine
// page tabs in two rows (more when their names need it), the page in a
// scroll area of its own.

namespace orvan {
class App;
}

namespace orvan::phone {

inline constexpr float TAB_HEIGHT = 30;
inline constexpr float TAB_GAP = 2;

// `per_row` tabs and their gaps fill a row.
inline float tab_width(float available, int per_row = 5) {
    return (available - static_cast<float>(per_row - 1) * TAB_GAP) / static_cast<float>(per_row);
}

// How many tabs a row holds: five when the widest name and the padding at
// its sides fit a tab so, else as many as fit, at least one (and a name
// that fits none ends in "…").
int tabs_per_row(float available, float widest_name, float padding);

// The panel's width in the phone layout's right panel: half the window,
// at least 200 points.
inline float panel_width(float window_width) {
    return window_width / 2 > 200 ? window_width / 2 : 200;
}

// The panel's content, drawn every frame in the phone layout's right
// panel, the page filling what the tabs leave; a page number past the last
// shows (and is stored as) the first page.
void phone_inspector(App& app);

}  // namespace orvan::phone
