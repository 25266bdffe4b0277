#pragma once
// Side panels around a central area, as the pages lay themselves out: each
// panel takes a strip off an edge of what is left of the window (top and
// bottom panels a strip of their content's height, at least 20 points; left
// and right panels a fixed width) and runs its content in a borderless
// window of its own; the central area gets the rest. A panel's identity is
// its id text: the top bar and the status bar keep theirs on every page.

#include <imgui.h>

#include <functional>
#include <optional>
#include <string_view>

namespace orvan::panels {

struct Rect {
    float x = 0, y = 0, w = 0, h = 0;
};

class Layout {
  public:
    // The whole window (the main viewport's work area).
    Layout();
    explicit Layout(Rect window) : free_(window) {}

    // Content-height strips: the height measured on the previous frame.
    void top(std::string_view id, const std::function<void()>& content);
    void bottom(std::string_view id, const std::function<void()>& content);
    // Fixed-width strips.
    void left(std::string_view id, float width, const std::function<void()>& content);
    void right(std::string_view id, float width, const std::function<void()>& content);
    // The rest, filled with a colour.
    void central(std::string_view id, ImU32 fill, const std::function<void()>& content);

    const Rect& free() const { return free_; }
    // A content-height strip measured other than it was drawn before: the
    // next frame lays it out anew and should follow at once.
    bool resized() const { return resized_; }

  private:
    void window(std::string_view id, Rect r, const std::function<void()>& content, bool measure,
                std::optional<ImU32> fill = std::nullopt);
    Rect free_;
    bool resized_ = false;
};

inline constexpr float MIN_BAR = 20;
inline constexpr float FOLDED = 26;
inline constexpr float LIBRARY_WIDTH = 260;
inline constexpr float INSPECTOR_WIDTH = 360;
inline constexpr float FRAME_PAGE_WIDTH = 360;
inline constexpr float ROLLS_WIDTH = 260;

}  // namespace orvan::panels
