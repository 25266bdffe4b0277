#pragma once
// Phone mode's inspector: one page of settings at a time, under the nine
// page tabs in two rows, the page in a scroll area of its own.

namespace orvan {
class App;
}

namespace orvan::phone {

inline constexpr float TAB_HEIGHT = 30;
inline constexpr float TAB_GAP = 2;

// Five tabs and their gaps fill a row.
inline float tab_width(float available) { return (available - 8) / 5; }

// The panel's content, drawn every frame in the phone layout's bottom
// panel, the page `page_height` points high; a page number past the last
// shows (and is stored as) the first page.
void phone_inspector(App& app, float page_height);

}  // namespace orvan::phone
