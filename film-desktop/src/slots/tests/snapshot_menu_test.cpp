// The snapshot menu: the rows of the versions (the mark of the look on
// screen, the source's name, the age), and typing in the name field, which
// gives one rename a character and keeps the text for the same slot only.

#include "slots/snapshot_menu.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include "persist/slots.h"
#include "platform/headless.h"

namespace orvan::slots {
namespace {

TEST(SnapshotMenu, VersionRows) {
    const std::uint64_t now = 1'700'000'000;
    struct Case {
        Version version;
        const char* label;
    };
    for (const Case& c :
         {Case{{now - 30, "on screen", "warm_film.toml"}, "● warm film · just now"},
          Case{{now - 600, "other", "warm_film.toml.toml"}, "   warm film · 10 min ago"},
          Case{{now - 7200, "other", ""}, "   your look · 2 h ago"},
          Case{{now - 90'000, "on screen", "Portra_400"}, "● Portra 400 · yesterday"},
          Case{{now - 5 * 86'400, "other", "x"}, "   x · 5 days ago"},
          Case{{now + 50, "other", "x"}, "   x · just now"}})
        EXPECT_EQ(version_label(c.version, "on screen", now), c.label);
}

class MenuFrames : public ::testing::Test {
  protected:
    // One frame of the menu of slot `n` in a window at the top left.
    void draw(std::size_t n) {
        gui_.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 400));
            ImGui::Begin("menu", nullptr, ImGuiWindowFlags_NoDecoration);
            snapshot_panel(n, slot_, buffer_, action_, "look", 0);
            ImGui::End();
        });
    }
    platform::HeadlessGui gui_{800, 600};
    Slot slot_{"Beach", {{0, "look", "a"}, {0, "old", "b"}}};
    std::optional<NameBuffer> buffer_;
    std::optional<Action> action_;
};

TEST_F(MenuFrames, TypingOneCharacterIsOneRename) {
    draw(2);
    ASSERT_TRUE(buffer_);
    EXPECT_EQ(buffer_->text, "Beach");
    EXPECT_FALSE(action_);
    // Click into the name field, under the heading.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float y = style.WindowPadding.y + ImGui::GetTextLineHeight() + style.ItemSpacing.y +
                    ImGui::GetFrameHeight() / 2;
    gui_.io().MousePos = ImVec2(style.WindowPadding.x + 150, y);  // after the text
    draw(2);
    gui_.io().MouseDown[0] = true;
    draw(2);
    gui_.io().MouseDown[0] = false;
    draw(2);
    ASSERT_TRUE(gui_.io().WantTextInput);
    EXPECT_FALSE(action_);
    gui_.io().AddInputCharacter('s');
    draw(2);
    ASSERT_TRUE(action_);
    EXPECT_EQ(std::get<Rename>(*action_), (Rename{2, "Beachs"}));
    action_.reset();
    draw(2);
    EXPECT_FALSE(action_) << "one rename for one character";
    // Another slot's menu starts from its own stored name.
    draw(3);
    EXPECT_EQ(buffer_->slot, 3u);
    EXPECT_EQ(buffer_->text, "Beach");
}

}  // namespace
}  // namespace orvan::slots
