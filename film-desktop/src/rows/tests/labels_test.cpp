// The setting labels: the table of 106 named settings with their track
// colours, and the names of the colour mixer's slots.

#include "rows/labels.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <set>

#include "edit/settings/params.h"

namespace orvan::rows {
namespace {

// Slots count four-byte fields from the start of the settings record, so byte offset 12 is slot 3.
std::uint32_t slot_of(std::size_t offset) { return static_cast<std::uint32_t>(offset / 4); }

TEST(SettingLabels, TheTableNamesPlainSettingsOnceEach) {
    const auto table = label_table();
    EXPECT_EQ(table.size(), 106u);
    std::set<std::size_t> offsets;
    std::set<std::string_view> names;
    for (const LabelEntry& e : table) {
        // insert reports false in second when the offset is already there, so a setting listed
        // twice fails here under the name of its later entry. The names are checked the same way,
        // which catches one label given to two settings.
        EXPECT_TRUE(offsets.insert(e.offset).second) << e.name;
        EXPECT_TRUE(names.insert(e.name).second) << e.name;
        // Every entry is one of the record's plain settings.
        bool plain = false;
        // Both the offset and the kind must match: an entry that points into the middle of a
        // field, or at a field of another kind, leaves plain false.
        for (const FieldInfo& f : EditParams::fields())
            plain |= f.offset == e.offset && f.kind == FieldKind::value;
        EXPECT_TRUE(plain) << e.name;
    }
}

TEST(SettingLabels, NamesAndStops) {
    struct Case {
        std::size_t offset;
        const char* name;
        std::size_t stops;
    };
    // Settings inside a colour band need two offsets added, that of the band in the record and
    // that of the field in the band. A stop count of 0 means the label exists but carries no track
    // colours.
    const Case cases[] = {
        {offsetof(EditParams, exposure_ev), "Exposure", 2},
        {offsetof(EditParams, temperature), "Temperature", 3},
        {offsetof(EditParams, contrast), "Contrast", 7},
        {offsetof(EditParams, white_point), "Highlight roll-off", 0},
        {offsetof(EditParams, shadow_hue), "Shadow tone hue", 7},
        {offsetof(EditParams, gray_aqua), "B&W aqua", 2},
        {offsetof(EditParams, push_pull_stops), "Push / pull", 0},
        {offsetof(EditParams, halation_lights), "Halation: brighter lamps", 2},
        {offsetof(EditParams, print_flash), "Print pre-flash", 0},
        {offsetof(EditParams, film_frame), "Film size (mm)", 0},
        {offsetof(EditParams, red) + offsetof(ColorBand, hue), "Red Hue", 7},
        {offsetof(EditParams, orange) + offsetof(ColorBand, saturation), "Orange Saturation", 0},
        {offsetof(EditParams, magenta) + offsetof(ColorBand, hue_by_lightness),
         "Magenta Hue, light vs dark", 0},
    };
    for (const Case& c : cases) {
        const auto label = setting_label_at(slot_of(c.offset));
        // The label is optional; a missing one ends the test before it is dereferenced.
        ASSERT_TRUE(label) << c.name;
        EXPECT_EQ(label->name, c.name);
        EXPECT_EQ(label->stops.size(), c.stops) << c.name;
    }
    // The hue stops go round to red again.
    const auto hue = setting_label_at(slot_of(offsetof(EditParams, red)));
    EXPECT_EQ(hue->stops.front().colour, hue->stops.back().colour);
}

TEST(SettingLabels, UnnamedSlotsHaveNone) {
    EXPECT_FALSE(setting_label_at(slot_of(offsetof(EditParams, tone_curve))));
    EXPECT_FALSE(setting_label_at(slot_of(offsetof(EditParams, curve_master))));
    EXPECT_FALSE(setting_label_at(slot_of(offsetof(EditParams, point_colors))));
    EXPECT_FALSE(setting_label_at(459));
    // A slot far past the table must give an empty result too, so callers can ask about any number
    // without checking its range first.
    EXPECT_FALSE(setting_label_at(100000));
}

}  // namespace
}  // namespace orvan::rows
