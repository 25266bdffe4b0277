#pragma once
// What one frame of the GUI gets from the window, and what it can ask of it.
// The pages read the frame's input from here rather than from SDL, so a frame
// can be driven without a window: a test fills a `Frame` by hand and calls
// the per-frame update with Dear ImGui running without a backend.
//
// Input: the key presses of the frame in the order they happened, each with
// its auto-repeat flag, its physical key (the SDL scancode: where the key
// sits) and its logical key (the SDL keycode: what the layout makes of it),
// the typed text, pasted text (Ctrl+V while no text field has the keyboard,
// read from the clipboard), and the files dropped on the window.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orvan::platform {

// Modifier bits of a key event. Ctrl is the platform's command modifier.
enum Mods : std::uint8_t { ctrl = 1, shift = 2, alt = 4, super = 8 };

struct KeyEvent {
    int physical = 0;  // SDL_Scancode
    int logical = 0;   // SDL_Keycode
    bool pressed = true;
    bool repeat = false;
    std::uint8_t mods = 0;

    bool operator==(const KeyEvent&) const = default;
};

struct TextEvent {
    std::string text;
    bool operator==(const TextEvent&) const = default;
};

struct PasteEvent {
    std::string text;
    bool operator==(const PasteEvent&) const = default;
};

using InputEvent = std::variant<KeyEvent, TextEvent, PasteEvent>;

// A thread-safe wake-up: any thread may ask the GUI to draw a frame now.
class Waker {
  public:
    virtual ~Waker() = default;
    virtual void wake() = 0;
};
using WakeHandle = std::shared_ptr<Waker>;

// The timed repaints the update may ask for; the window waits for input at
// most this long before it draws again (none: until something happens).
inline constexpr std::chrono::milliseconds REPAINT_NOW{0};
inline constexpr std::chrono::milliseconds REPAINT_OPENING{30};
inline constexpr std::chrono::milliseconds REPAINT_MERGING{200};
inline constexpr std::chrono::milliseconds REPAINT_SECOND{1000};

struct Frame {
    std::vector<InputEvent> events;
    std::vector<std::filesystem::path> dropped;
    bool files_hovering = false;  // files dragged over the window, not yet dropped
    // How long the display shows each frame (its refresh interval).
    std::chrono::milliseconds shown_every{16};

    // Out: the soonest repaint asked for in this frame.
    std::optional<std::chrono::milliseconds> repaint;

    void request_repaint(std::chrono::milliseconds after = REPAINT_NOW) {
        if (!repaint || after < *repaint) repaint = after;
    }
};

}  // namespace orvan::platform
