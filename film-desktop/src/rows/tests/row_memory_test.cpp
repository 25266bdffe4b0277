// The row memory: the focus moves through the rows in the order they were
// drawn in the previous frame, without wrapping, Up winning over Down;
// Escape drops it unless a text field has the keyboard; a hidden row keeps
// the focus with no target.

#include "rows/row_memory.h"

#include <gtest/gtest.h>

#include "edit/settings/params.h"
#include "platform/headless.h"

namespace orvan::row_memory {
namespace {

class RowMemoryTest : public ::testing::Test {
  protected:
    // One frame that registers `rows` (ids 1..n, setting targets of slots
    // 10, 11, …) after `begin_frame` with the keys given.
    void frame(std::vector<std::uint64_t> rows, bool up = false, bool down = false,
               bool escape = false, bool typing = false) {
        begin_frame(&settings, up, down, escape, typing);
        for (std::uint64_t r : rows)
            register_row(r, SettingTarget{{}, static_cast<std::uint32_t>(9 + r)});
    }
    platform::HeadlessGui gui{100, 100};
    EditParams settings;
};

TEST_F(RowMemoryTest, UpAndDownMoveThroughTheRowsOfThePreviousFrame) {
    frame({1, 2, 3});
    take_focus(2);
    frame({1, 2, 3}, false, true);
    EXPECT_EQ(memory().focused_row, 3u);
    frame({1, 2, 3}, false, true);  // the last row: no wrap
    EXPECT_EQ(memory().focused_row, 3u);
    frame({1, 2, 3}, true, true);  // Up wins
    EXPECT_EQ(memory().focused_row, 2u);
    EXPECT_EQ(std::get<SettingTarget>(focus()).slot, 11u);
    frame({1, 2, 3}, true);
    frame({1, 2, 3}, true);  // the first row: stays
    EXPECT_EQ(memory().focused_row, 1u);
}

TEST_F(RowMemoryTest, EscapeDropsTheFocusUnlessTyping) {
    frame({1, 2});
    take_focus(1);
    frame({1, 2}, false, false, true, true);
    EXPECT_EQ(memory().focused_row, 1u);
    frame({1, 2}, false, false, true, false);
    EXPECT_EQ(memory().focused_row, 0u);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(focus()));
}

TEST_F(RowMemoryTest, AHiddenRowKeepsTheFocusWithoutATarget) {
    frame({1, 2, 3});
    take_focus(2);
    frame({1, 3});  // row 2 folded away
    EXPECT_EQ(memory().focused_row, 2u);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(focus()));
    frame({1, 3}, false, true);  // not in the previous frame's list: no move
    EXPECT_EQ(memory().focused_row, 2u);
    EXPECT_TRUE(std::holds_alternative<SettingTarget>(slot_target(11)));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(slot_target(400)));
}

TEST_F(RowMemoryTest, ASlotIsTheOffsetInsideTheSettings) {
    frame({});
    EXPECT_EQ(slot_of(&settings.contrast), 3u);
    float outside = 0;
    EXPECT_FALSE(slot_of(&outside));
    EXPECT_TRUE(desktop_rows());
    EXPECT_EQ(settings_address(), &settings);
}

}  // namespace
}  // namespace orvan::row_memory
