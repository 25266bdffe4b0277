/*
 * Checks the eight saved look slots: their TOML text, the version history of a slot, the label it
 * is shown under, and the file in the settings folder. The text reader and writer take the number
 * of slots as they find it; load is what brings it to eight. New versions enter a history through
 * push_version, newest first, and display_name takes its label from the newest one when the slot
 * has no name.
 */
#include "persist/slots.h"

#include <gtest/gtest.h>

#include <string>

#include "persist/tests/record_text.h"
#include "persist/tests/settings_fixture.h"

namespace orvan {
namespace {

using testing_settings::expect_round_trip;
using testing_settings::SettingsFolder;

// The slots are named s0, s1 and so on, with no versions key, so the reader's default fills that
// in.
std::string slots_text(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "[[slot]]\nname = \"s" + std::to_string(i) + "\"\n";
    return text;
}

// The values are chosen to strain the writer: quotes inside a name, line breaks, the largest
// unsigned 64-bit number, and a look holding ''' and a backslash, which cannot stand as it is in a
// TOML literal string.
TEST(SlotsText, RoundTripsThroughItsReaderAndTomllib) {
    Slots s;
    s.slots[0].name = "Portraits \"warm\"";
    s.slots[2].versions = {{1700000000, "format = 2\nexposure = 1.0\n", "golden_hour.toml"},
                           {0, "", ""}};
    s.slots[7].versions = {{18446744073709551615ull, "x = '''\\'''", "b"}};
    expect_round_trip(s);
}

// Without versions a slot writes an empty array; with some it writes one table for each instead. A
// blank line goes before every table but the first.
TEST(SlotsText, EverySlotWithItsVersionsArray) {
    Slots s;
    s.slots.resize(2);
    s.slots[1].versions = {{5, "a", "b"}};
    const auto text = s.to_toml();
    ASSERT_TRUE(text);
    EXPECT_EQ(*text,
              "[[slot]]\nname = \"\"\nversions = []\n"
              "\n[[slot]]\nname = \"\"\n"
              "\n[[slot.versions]]\nsaved = 5\nlook = \"a\"\nfrom = \"b\"\n");
}

TEST(SlotsText, ReadingRules) {
    // Missing keys take their defaults; unknown keys are skipped.
    auto r = Slots::from_toml(
        "colour = \"red\"\n[[slot]]\nextra = [1]\n[[slot.versions]]\nlook = \"a\"\nnote = {}\n");
    ASSERT_TRUE(r) << r.error().text();
    ASSERT_EQ(r->slots.size(), 1u);
    EXPECT_EQ(r->slots[0].name, "");
    EXPECT_EQ(r->slots[0].versions, (std::vector<Version>{{0, "a", ""}}));
    // No `slot`: eight empty slots; an empty `slot` array: none.
    EXPECT_EQ(Slots::from_toml("")->slots.size(), 8u);
    // An empty array is a valid answer here and is not padded, unlike in load.
    EXPECT_TRUE(Slots::from_toml("slot = []\n")->slots.empty());

    // These texts are valid TOML with one value of the wrong kind. A default stands in for a
    // missing key, not for a wrong one, and the message is compared whole.
    const struct {
        const char* text;
        const char* error;
    } failures[] = {
        {"[[slot]]\n[[slot.versions]]\nsaved = -1\n", "invalid value: integer `-1`, expected u64"},
        {"[[slot]]\nname = 1\n", "invalid type: integer `1`, expected a string"},
        {"slot = \"x\"\n", "invalid type: string \"x\", expected a sequence"},
        {"[[slot]]\nversions = [1]\n", "invalid type: integer `1`, expected struct Version"},
    };
    for (const auto& f : failures) {
        const auto s = Slots::from_toml(f.text);
        ASSERT_FALSE(s) << f.text;
        EXPECT_EQ(s.error().message, f.error);
    }
}

// A push is refused when its look equals the newest one, not when it matches an older one. "A"
// therefore returns after "B", leaving the versions saved at 4, 3 and 1, and the refused push
// changes neither the time nor the origin of the first.
TEST(Slots, PushKeepsTwentyAndSkipsTheSameLookTwice) {
    Slots s;
    EXPECT_TRUE(s.push_version(0, "A", "a.toml", 1));
    EXPECT_FALSE(s.push_version(0, "A", "other.toml", 2));  // only the look text counts
    EXPECT_TRUE(s.push_version(0, "B", "", 3));
    EXPECT_TRUE(s.push_version(0, "A", "", 4));
    ASSERT_EQ(s.slots[0].versions.size(), 3u);
    EXPECT_EQ(s.slots[0].versions[0], (Version{4, "A", ""}));
    EXPECT_EQ(s.slots[0].versions[2], (Version{1, "A", "a.toml"}));

    // Looks "0" to "20" are 21 pushes for 20 places, so the oldest, "0", drops off the back.
    for (int i = 0; i < 21; ++i) s.push_version(5, std::to_string(i), "", 0);
    ASSERT_EQ(s.slots[5].versions.size(), Slots::MAX_VERSIONS);
    EXPECT_EQ(s.slots[5].versions.front().look, "20");
    EXPECT_EQ(s.slots[5].versions.back().look, "1");
}

// The slot's own name wins. Otherwise the newest version's origin is used, without its ".toml"
// endings and with "_" as spaces; a version without an origin falls back to the number, and no
// version at all gives "Empty".
TEST(Slots, DisplayNames) {
    const struct {
        Slot slot;
        std::size_t number;
        const char* label;
    } cases[] = {
        {{"Mine", {{0, "x", "warm_sepia.toml"}}}, 1, "Mine"},
        {{"", {}}, 2, "Empty"},
        {{"Named", {}}, 2, "Named"},
        {{"", {{0, "x", ""}}}, 3, "Look 3"},
        {{"", {{0, "x", "warm_sepia.toml.toml"}, {0, "y", "other"}}}, 4, "warm sepia"},
        {{"", {{0, "x", "a_b_"}}}, 5, "a b "},
    };
    for (const auto& c : cases) EXPECT_EQ(c.slot.display_name(c.number), c.label) << c.label;
}

class SlotsFile : public SettingsFolder {};

// A missing file gives the default slots. Ten stored slots are cut to eight, three are padded, and
// a file of the wrong shape counts as eight empty ones instead of an error.
TEST_F(SlotsFile, AlwaysEightSlots) {
    EXPECT_EQ(Slots::load(dir_), Slots{});
    const struct {
        std::string text;
        std::size_t named;
    } cases[] = {{slots_text(10), 8}, {slots_text(3), 3}, {"slot = []\n", 0}, {"slot = 1\n", 0}};
    for (const auto& c : cases) {
        write(dir_ / "slots.toml", c.text);
        const Slots s = Slots::load(dir_);
        ASSERT_EQ(s.slots.size(), 8u) << c.text;
        for (std::size_t i = 0; i < 8; ++i)
            EXPECT_EQ(s.slots[i].name, i < c.named ? "s" + std::to_string(i) : "") << c.text;
    }

    Slots s;
    s.push_version(3, "look", "from", 42);
    // The last case left an unreadable file in place, so saving has to replace it before the load
    // can give the same slots back.
    ASSERT_TRUE(s.save(dir_));
    EXPECT_EQ(Slots::load(dir_), s);
}

}  // namespace
}  // namespace orvan
