/*
 * Checks that old file names and favourite ids resolve to current ones, first with picked
 * examples, then by walking the whole rename table. The walk feeds each result back into
 * legacy_preset_name, so a new name may not itself match an old one.
 */
#include "glue/names.h"

#include <gtest/gtest.h>

namespace orvan {
namespace {

TEST(LegacyPresetName, OldNamesAndStemsLeadToCurrentNames) {
    const struct {
        const char* name;
        const char* current;
    } cases[] = {
        {"fuji_velvia.toml", "vivid_landscape.toml"},
        {"fuji_velvia", "vivid_landscape"},
        // Row 2's stem is fuji_provia_xt4_lut; row 3's stem matches.
        {"fuji_provia_xt4", "standard_slide"},
        {"fuji_provia_xt4.cube", "standard_slide.cube"},
        {"granite_400.toml", "ridge_400.toml"},
        {"granite_city", "ridge_city"},
        {"wool_studio.toml", "shade_studio.toml"},
        {"golden_hour_portrait.toml", "golden_hour_portrait.toml"},
        {"Fuji_Velvia.toml", "Fuji_Velvia.toml"},
        {"fuji_velvia.cube", "fuji_velvia.cube"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(names::legacy_preset_name(c.name), c.current) << c.name;
}

TEST(LegacyPresetName, FavouritesIdsLeadToCurrentNames) {
    EXPECT_EQ(names::legacy_look_id("preset:fuji_velvia.toml"), "preset:vivid_landscape.toml");
    EXPECT_EQ(names::legacy_look_id("stock:granite_400.toml"), "stock:ridge_400.toml");
    EXPECT_EQ(names::legacy_look_id("stock:builtin"), "stock:builtin");
    // The bare file name would be renamed by legacy_preset_name, but without a kind in front the
    // id is left alone.
    EXPECT_EQ(names::legacy_look_id("fuji_velvia.toml"), "fuji_velvia.toml");  // no kind
}

TEST(LegacyPresetName, ACurrentNameIsNeverRenamedAgain) {
    // Adding or removing a rename means changing this count.
    ASSERT_EQ(names::legacy_renames().size(), 134u);
    for (const names::Rename& r : names::legacy_renames()) {
        const std::string once = names::legacy_preset_name(r.old_name);
        // As the first match wins, this also fails when an earlier row catches the name and leads
        // elsewhere.
        EXPECT_EQ(once, r.new_name);
        EXPECT_EQ(names::legacy_preset_name(once), once) << r.old_name;
        // A stem can match separately from its full name, so it gets its own check.
        const std::string stem = once.substr(0, once.rfind('.'));
        EXPECT_EQ(names::legacy_preset_name(stem), stem) << r.old_name;
    }
}

}  // namespace
}  // namespace orvan
