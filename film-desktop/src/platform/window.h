#pragma once
// The one window and its event loop: SDL2 with an OpenGL 3 context, Dear
// ImGui drawn through its SDL2 and OpenGL 3 backends. The loop sleeps in
// SDL_WaitEventTimeout until input arrives, a worker wakes it, or the
// repaint the last frame asked for is due, so an idle window takes no CPU.
// Dear ImGui's ini file is off: nothing of the toolkit's memory is kept
// between runs.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "platform/frame.h"
#include "platform/services.h"

namespace orvan::platform {

struct WindowSettings {
    std::string title;
    int width = 0;  // inner size, logical pixels
    int height = 0;
    std::optional<std::pair<int, int>> minimum;
    std::span<const std::uint8_t> icon_png;  // empty or undecodable: no icon
};

// What the loop drives: built once the window and its services exist,
// `update` once a frame between Dear ImGui's NewFrame and Render,
// `on_exit` once when the window closes.
class Application {
  public:
    virtual ~Application() = default;
    // Runs before each frame begins, outside Dear ImGui's frame, where the
    // font atlas may change; true when it did (the renderer then rebuilds
    // the font texture).
    virtual bool before_frame() { return false; }
    virtual void update(Frame& frame) = 0;
    virtual void on_exit() = 0;
};

using Creator = std::function<std::unique_ptr<Application>(Services)>;

// Opens the window, runs the loop until it closes and returns the process
// result: 0, or 1 after printing why the window could not be opened.
int run(const WindowSettings& settings, const Creator& create);

// The RGBA pixels of an embedded PNG, for the window icon.
std::optional<Picture> decode_icon(std::span<const std::uint8_t> png);

}  // namespace orvan::platform
