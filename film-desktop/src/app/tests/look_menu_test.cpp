// The look menu: the recipe copied, the look saved as a preset and baked
// into a 33-point .cube that OpenColorIO reads back, every setting reset,
// the files picked for a preset, a LUT or look B, and the names proposed.

#include "app/look_menu.h"

#include <gtest/gtest.h>

#include "app/develop/inspector.h"
#include "app/looks.h"
#include "app_fixture.h"
#include "interchange/lut.h"
#include "persist/folders.h"
#include "tests/photo_tools.h"

namespace orvan::testing_app {
namespace {

using testing_tools::quoted;
using testing_tools::run;

// The rule behind the cases: outer white space is trimmed, letters are lower-cased, each remaining
// character that doesn't fit becomes one underscore, and ".cube" is added. " Soft Cinema.toml "
// shows it: the space and the dot both turn into '_', giving "soft_cinema_toml.cube". A name with
// nothing left after trimming falls back to "orvan_look".
TEST(LookMenuNames, TheLutIsNamedAfterTheLook) {
    const std::pair<const char*, const char*> cases[] = {
        {"Warm Portra", "warm_portra.cube"},
        {"pasted", "pasted.cube"},
        {"", "orvan_look.cube"},
        {"  \t ", "orvan_look.cube"},
        {" Soft Cinema.toml ", "soft_cinema_toml.cube"},
        {"Café noir", "caf__noir.cube"},  // é is one character, one '_'
        {"A/B", "a_b.cube"},
    };
    for (const auto& [name, file] : cases) EXPECT_EQ(look_menu_names::lut_file_name(name), file);
}

class LookMenuTest : public AppTest {
  protected:
    // The cast is unchecked, so it holds only while the fixture puts a ScriptedDialogs into the
    // services. Each dialog shown uses up one entry of `answers`; with none left the dialog counts
    // as cancelled.
    platform::ScriptedDialogs& dialogs() {
        return *std::static_pointer_cast<platform::ScriptedDialogs>(services_.dialogs);
    }
};

TEST_F(LookMenuTest, SaveAsLutWritesAThirtyThreePointCubeThatOpenColorIOReads) {
    App& app = make();
    take_in(app, scratch_ / "p.png", 60, 40);
    app.settings.exposure_ev = 1;
    app.look_name = "Bright Day";
    dialogs().answers = {scratch_ / "bright"};  // typed without an extension
    app.save_as_lut();
    const fs::path saved = scratch_ / "bright.cube";
    EXPECT_EQ(app.status,
              "Saved bright.cube: colour and tone (grain, glow, vignette and sharpening can't go "
              "in a LUT)");
    EXPECT_FALSE(app.lut);  // not made the chosen LUT
    // Read back with the program's own reader first, so that a failure further down can be put to
    // the exchange with OpenColorIO and not to the writer.
    const auto ours = Lut3d::load(saved);
    ASSERT_TRUE(ours) << ours.error().text();
    EXPECT_EQ(ours->size(), 33u);
    // A stop brighter: mid grey comes out lighter.
    EXPECT_GT(ours->sample({0.5f, 0.5f, 0.5f})[1], 0.55f);

    // A missing tool fails the test instead of skipping it, so the exchange with OpenColorIO can't
    // go unchecked unnoticed.
    ASSERT_TRUE(testing_tools::have("ociobakelut"))
        << "ociobakelut is not installed (scripts/deps)";
    const fs::path again = scratch_ / "again.cube";
    // The baked cube has the same 33 points per side as ours, so each of its entries falls on a
    // point of our grid and no interpolation comes between them. That is why the comparison below
    // can be as tight as 2e-6.
    const auto r = run("ociobakelut --lut " + quoted(saved) +
                           " --format iridas_cube --cubesize 33 " + quoted(again),
                       true);
    ASSERT_EQ(r.code, 0) << r.out;
    const auto back = Lut3d::load(again);
    ASSERT_TRUE(back) << back.error().text();
    ASSERT_EQ(back->size(), 33u);
    // A 33-point cube has 35937 entries; steps of 97 check 371 of them. As 97 and 33 share no
    // factor, the checked entries wander over all positions along the red axis instead of staying
    // in one column. The equal sizes asserted above keep the index valid for both tables.
    for (std::size_t i = 0; i < back->entries().size(); i += 97)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(back->entries()[i][c], ours->entries()[i][c], 2e-6f) << i;

    // A folder that is not there: the writer's error, nothing else.
    dialogs().answers = {scratch_ / "missing" / "x.cube"};
    app.save_as_lut();
    EXPECT_TRUE(app.status.starts_with("Could not save LUT: ")) << app.status;
    // Cancelled: nothing said.
    app.status.clear();
    // The answer was used up by the failed save. Clearing the status first matters: a cancelled
    // save writes none, so the old error would otherwise still stand there.
    app.save_as_lut();
    EXPECT_EQ(app.status, "");
}

TEST_F(LookMenuTest, RecipesPresetsAndResetAll) {
    App& app = make();
    take_in(app, scratch_ / "p.png", 60, 40);
    app.settings.exposure_ev = 0.6f;
    app.copy_recipe();
    // Asserted before use, because the lines below dereference it for the expected length and
    // text.
    ASSERT_TRUE(app.copied_recipe);
    EXPECT_EQ(app.status, fmt::format("Recipe copied ({} characters): paste it onto another "
                                      "photo, or share it",
                                      app.copied_recipe->size()));
    EXPECT_EQ(std::static_pointer_cast<platform::MemoryClipboard>(services_.clipboard)->held,
              *app.copied_recipe);

    dialogs().answers = {scratch_ / "look"};
    app.save_preset();
    EXPECT_EQ(app.status, "Saved preset look.toml");
    // Loaded from the disk under the full name, which shows that ".toml" was added to the typed
    // "look".
    const auto look = Look::load(scratch_ / "look.toml");
    ASSERT_TRUE(look) << look.error();
    EXPECT_FLOAT_EQ(look->params.exposure_ev, 0.6f);
    // look.toml is there now: the same typed name is made unique.
    dialogs().answers = {scratch_ / "look"};
    // Only a name typed without its extension is moved aside like this. A full file name that
    // exists is written over, as the test of mine.toml below relies on.
    app.save_preset();
    EXPECT_EQ(app.status, "Saved preset look_2.toml");

    // Reset all: settings, camera, look B and the look's own LUT go; the
    // chosen LUT and the framing stay.
    app.camera_controls.rating_thirds = 3;
    // Everything that reset_all must clear is first given another value; a field left at its
    // default would pass the checks even if the reset skipped it. `lut` and `look_lut` are both
    // filled, since one has to stay and the other has to go.
    app.look_b = LookB{"b.toml", EditParams::defaults()};
    app.mix = 0.5f;
    app.look_name = "look.toml";
    app.lut = std::make_shared<const Lut3d>(Lut3d::identity(2));
    app.look_lut = NamedLut{"own.cube", std::make_shared<const Lut3d>(Lut3d::identity(2))};
    app.framing.quarter_turns = 2;
    app.reset_all();
    EXPECT_EQ(app.settings, EditParams::defaults());
    EXPECT_EQ(app.camera_controls, CameraControls{});
    EXPECT_FALSE(app.look_b);
    EXPECT_EQ(app.mix, 0.0f);
    EXPECT_EQ(app.look_name, "");
    EXPECT_FALSE(app.look_lut);
    EXPECT_TRUE(app.lut);
    EXPECT_EQ(app.framing.quarter_turns, 2);

    // The copied recipe pastes back the look it was copied with.
    ASSERT_TRUE(app.paste_look_text(*app.copied_recipe));
    // The recipe text has to survive reset_all for this: the exposure was back at its default, and
    // the 0.6 comes out of `copied_recipe`.
    EXPECT_FLOAT_EQ(app.settings.exposure_ev, 0.6f);
}

// A preset is held in three places once it is read: its library entry, its thumbnail and the
// baseline of the look in use. The test fills all three, saves over the file and checks that none
// still shows the old contents.
TEST_F(LookMenuTest, APresetSavedOverItsFileIsReadAgainEverywhere) {
    App& app = make();
    take_in(app, scratch_ / "p.png", 60, 40);
    // reload_presets takes no path, so the file has to lie in the program's own presets folder to
    // be found.
    const fs::path preset = folders::writable_dir(folders::entry("presets")) / "mine.toml";
    write(preset,
          "format = 2\ndescription = \"Soft and old\"\nstock = "
          "\"builtin\"\nfilm_amount = 1.0\n");
    looks::reload_presets(app);
    app.look_name = "mine.toml";
    // Looks the entry up afresh at each call. The pointer leads into `library_entries`, which a
    // reload may rebuild, so it must not be kept across frames; the values needed later are copied
    // out instead.
    const auto entry = [&]() -> const library::LibraryEntry* {
        for (const auto& e : app.library_entries)
            if (e.path == preset) return &e;
        return nullptr;
    };
    // The entry and its thumbnail may turn up some frames after the reload, so both are waited for
    // before their values are noted.
    ASSERT_TRUE(frames_until([&] { return entry() && app.look_thumbs.contains(preset); }));
    develop::refresh_look_baseline(app);
    ASSERT_TRUE(app.look_baseline);
    const std::string film_before = entry()->film_label;
    const platform::TextureHandle thumb_before = app.look_thumbs.at(preset);
    EXPECT_EQ(entry()->description, "Soft and old");

    // The look on screen now has another stock and is much brighter.
    ASSERT_TRUE(app.use_stock(folders::entry("stocks").builtin / "caravan_400.toml"));
    app.settings.exposure_ev = 2;
    // The full name of an existing file: it is replaced, and no mine_2.toml appears.
    dialogs().answers = {preset};
    app.save_preset();
    ASSERT_EQ(app.status, "Saved preset mine.toml");
    // This condition would hold at once with a stale entry and thumbnail still in place. The
    // comparisons with the noted values are what prove that both were made anew.
    ASSERT_TRUE(frames_until([&] { return entry() && app.look_thumbs.contains(preset); }));
    EXPECT_NE(entry()->film_label, film_before);
    EXPECT_NE(entry()->description, "Soft and old");
    EXPECT_NE(app.look_thumbs.at(preset), thumb_before);
    EXPECT_FLOAT_EQ(entry()->look.params.exposure_ev, 2);
    // The baseline already held the old file's settings, so an exposure of 2 here means that it
    // was read again and not kept from the first call.
    develop::refresh_look_baseline(app);
    ASSERT_TRUE(app.look_baseline);
    EXPECT_FLOAT_EQ(app.look_baseline->settings.exposure_ev, 2);
}

TEST_F(LookMenuTest, PickedFilesGoWhereTheirPurposeSays) {
    App& app = make();
    take_in(app, scratch_ / "p.png", 60, 40);
    write(scratch_ / "b.toml", "format = 2\nexposure_ev = -0.5\n");
    // The doubled equals sign makes this invalid TOML, so the load fails before there is a look to
    // put into `look_b`.
    write(scratch_ / "bad.toml", "format = = 2");
    app.open_picked(OpenPurpose::look_b, scratch_ / "bad.toml");
    EXPECT_TRUE(app.status.starts_with("Could not load look B: ")) << app.status;
    EXPECT_FALSE(app.look_b);
    // Set before look B is loaded: a mix already chosen has to survive the arrival of a new look.
    app.mix = 0.3f;
    dialogs().answers = {scratch_ / "b.toml"};
    // Goes through the dialog this time, where the call above handed over the path directly; the
    // file ends up in the same place.
    app.open_dialog(OpenPurpose::look_b);
    ASSERT_TRUE(app.look_b);
    EXPECT_EQ(app.look_b->name, "b.toml");
    EXPECT_FLOAT_EQ(app.look_b->settings.exposure_ev, -0.5f);
    EXPECT_FLOAT_EQ(app.mix, 0.3f);

    // The extension is matched in any letter case, while the status repeats the name as it stands
    // on the disk.
    write(scratch_ / "LOOK.TOML", "format = 2\nexposure_ev = 0.25\n");
    app.open_picked(OpenPurpose::preset, scratch_ / "LOOK.TOML");
    EXPECT_EQ(app.status, "Loaded preset LOOK.TOML");
    EXPECT_FLOAT_EQ(app.settings.exposure_ev, 0.25f);

    // The extension alone sends this file to the importer, whose message differs from that of a
    // failed preset. The element holds no settings to import.
    write(scratch_ / "odd.XMP", "<x:xmpmeta/>");
    app.open_picked(OpenPurpose::preset, scratch_ / "odd.XMP");
    EXPECT_TRUE(app.status.starts_with("Couldn't import odd.XMP: ")) << app.status;

    std::string cube = "LUT_3D_SIZE 2\n";
    // Counts through the corners of an identity cube with red changing fastest, the order a .cube
    // file uses: i = 1 writes "1 0 0" and i = 6 writes "0 1 1".
    for (int i = 0; i < 8; ++i)
        cube += fmt::format("{} {} {}\n", i & 1, (i >> 1) & 1, (i >> 2) & 1);
    write(scratch_ / "warm.cube", cube);
    app.open_picked(OpenPurpose::lut, scratch_ / "warm.cube");
    EXPECT_EQ(app.lut_label, "warm.cube (2³)");
}

}  // namespace
}  // namespace orvan::testing_app
