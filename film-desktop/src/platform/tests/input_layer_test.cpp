// The platform layer's additions for widgets: the wheel claimed before the
// toolkit scrolls, the frame's key presses read once, the pointer shapes,
// and a text field that takes the keyboard at once.

#include <SDL_scancode.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "platform/cursors.h"
#include "platform/frame.h"
#include "platform/headless.h"
#include "platform/key_presses.h"
#include "platform/typed_input.h"
#include "platform/wheel.h"

namespace orvan::platform {
namespace {

class InputLayerTest : public ::testing::Test {
  protected:
    // Runs the body in a borderless window at the origin. The scroll is read before End because
    // GetScrollY reports on the window being built.
    void in_window(const std::function<void()>& body) {
        gui.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(300, 300));
            ImGui::Begin("w", nullptr, ImGuiWindowFlags_NoDecoration);
            body();
            scroll_y = ImGui::GetScrollY();
            ImGui::End();
        });
    }
    HeadlessGui gui{600, 600};
    float scroll_y = 0;
};

TEST_F(InputLayerTest, AClaimedWheelIsTheWidgetsAndNotTheWindows) {
    ImVec2 seen{0, 0};
    bool alt_only = true;
    const auto body = [&] {
        wheel::claim(ImVec2(0, 0), ImVec2(100, 100), alt_only);
        seen = wheel::movement();
        ImGui::Dummy(ImVec2(10, 2000));
    };
    gui.io().MousePos = ImVec2(50, 50);
    // Dear ImGui finds the hovered window and the content height from earlier frames, so the tall
    // dummy has to be drawn a few times before the wheel can scroll.
    for (int i = 0; i < 3; ++i) in_window(body);
    // Without Alt an Alt-only claim leaves the wheel to the window.
    gui.io().MouseWheel = -1;
    in_window(body);
    // One notch reads as 50 points, so −1 gives −50 here and the half notch sideways below gives
    // 25.
    EXPECT_FLOAT_EQ(seen.y, -50);
    // The toolkit clears the wheel as a frame ends, so this frame adds no new scroll and only
    // shows where the window came to rest.
    in_window(body);
    const float scrolled = scroll_y;
    EXPECT_GT(scrolled, 0);
    // With Alt the claim takes it.
    gui.io().KeyAlt = true;
    gui.io().MouseWheel = -1;
    gui.io().MouseWheelH = 0.5f;
    in_window(body);
    EXPECT_FLOAT_EQ(seen.y, -50);
    EXPECT_FLOAT_EQ(seen.x, 25);
    in_window(body);
    // The widget saw the movement, yet the window stands exactly where it was.
    EXPECT_EQ(scroll_y, scrolled);
    // Outside the claim the window scrolls again.
    gui.io().MousePos = ImVec2(200, 200);
    // Alt is still held here, so it is the pointer's place alone that gives the wheel back to the
    // window.
    gui.io().MouseWheel = -1;
    in_window(body);
    in_window(body);
    EXPECT_GT(scroll_y, scrolled);
}

TEST_F(InputLayerTest, ConsumedScrollIsSeenByNoOneElse) {
    ImVec2 first{}, second{};
    gui.io().MouseWheel = 1;
    in_window([&] {
        first = wheel::movement();
        wheel::consume();
        second = wheel::movement();
    });
    EXPECT_FLOAT_EQ(first.y, 50);
    EXPECT_FLOAT_EQ(second.y, 0);
}

TEST_F(InputLayerTest, ArrowPressesAreCountedAndReadOnce) {
    Frame f;
    // The third field of the event says pressed and the fourth says repeat; the release added
    // further down has false in the third.
    const auto press = [&](int scancode, std::uint8_t mods = 0, bool repeat = false) {
        f.events.emplace_back(KeyEvent{scancode, 0, true, repeat, mods});
    };
    press(SDL_SCANCODE_RIGHT);
    press(SDL_SCANCODE_RIGHT, 0, true);
    press(SDL_SCANCODE_RIGHT, shift);
    press(SDL_SCANCODE_LEFT);
    f.events.emplace_back(KeyEvent{SDL_SCANCODE_LEFT, 0, false, false, 0});  // a release
    f.events.emplace_back(TextEvent{"x"});
    // Starts at 1 so that the zero expected later can only come from the second read.
    float steps = 0, again = 1;
    in_window([&] {
        presses::begin_frame(f);
        steps = presses::arrow_steps();
        again = presses::arrow_steps();
    });
    // Right 1, its auto-repeat 1, Shift+Right 10, less Left 1, makes 11. The release and the text
    // event were dropped at the handover.
    EXPECT_EQ(steps, 11);
    EXPECT_EQ(again, 0);
    // The next frame, not handed over, has none.
    in_window([&] { steps = presses::arrow_steps(); });
    EXPECT_EQ(steps, 0);
    int sign = 0;
    Frame g;
    g.events.emplace_back(KeyEvent{SDL_SCANCODE_LEFT, 0, true, false, 0});
    g.events.emplace_back(KeyEvent{SDL_SCANCODE_LEFT, 0, true, true, 0});
    // If the Ctrl press counted, Right and Left would cancel to 0. The two Left presses, one of
    // them a repeat, count once, hence −1.
    g.events.emplace_back(KeyEvent{SDL_SCANCODE_RIGHT, 0, true, false, ctrl});
    in_window([&] {
        // A new handover also clears the consumed mark, so the arrows can be read again.
        presses::begin_frame(g);
        sign = presses::arrow_presses();
    });
    EXPECT_EQ(sign, -1);
}

TEST_F(InputLayerTest, TheOpenHandIsAskedForOnTopOfThePointingHand) {
    bool wanted = false;
    in_window([&] {
        cursors::show(cursors::Cursor::open_hand);
        wanted = cursors::open_hand_wanted();
        // Dear ImGui has no open hand among its shapes, so the pointing hand stands in for it and
        // the wish is tracked beside it.
        EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Hand);
    });
    EXPECT_TRUE(wanted);
    in_window([&] {
        cursors::show(cursors::Cursor::open_hand);
        ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);  // a later request wins
        wanted = cursors::open_hand_wanted();
    });
    EXPECT_FALSE(wanted);
    in_window([&] {
        cursors::show(cursors::Cursor::horizontal_resize);
        wanted = cursors::open_hand_wanted();
        EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_ResizeEW);
    });
    EXPECT_FALSE(wanted);
}

TEST_F(InputLayerTest, ATextFieldTakesTheKeyboardAtOnceAndTheLayoutStays) {
    std::string text = "12";
    // The remaining chars are zero, which gives InputText the terminated string it needs.
    std::array<char, 16> buffer{'1', '2'};
    bool active = false;
    float after = 0;
    const auto body = [&](bool take) {
        {
            // The inner scope ends both guards before the cursor is read below, so the position
            // measured is the one after the layout has been put back.
            LayoutKept kept(ImVec2(150, 10));
            std::optional<TakeKeyboard> keyboard;
            // The id must be the one InputText computes, so it is taken inside the same window
            // with the same label.
            if (take) keyboard.emplace(ImGui::GetID("##field"));
            ImGui::SetNextItemWidth(80);
            ImGui::InputText("##field", buffer.data(), buffer.size());
            active = ImGui::IsItemActive();
        }
        after = ImGui::GetCursorScreenPos().y;
    };
    in_window([&] { body(false); });
    const float before = after;
    EXPECT_FALSE(active);
    // The field has to be active within the very frame that asks, with no further frame run in
    // between.
    in_window([&] { body(true); });
    EXPECT_TRUE(active);
    EXPECT_EQ(after, before);  // what follows is where it was
    // Nothing takes the keyboard in this frame, so the field must hold it by itself. The frame is
    // also needed for WantTextInput, which the toolkit raises in NewFrame from what the field
    // asked for in the frame before.
    in_window([&] { body(false); });
    EXPECT_TRUE(active);
    EXPECT_TRUE(gui.io().WantTextInput);
}

}  // namespace
}  // namespace orvan::platform
