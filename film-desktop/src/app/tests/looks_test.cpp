// Looks with their files, recipe codes pasted into the program, and the
// snapshot slots.

#include "app/looks.h"

#include <SDL_scancode.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <set>

#include "app_fixture.h"
#include "film/stock_file.h"
#include "glue/names.h"
#include "interchange/recipe.h"
#include "persist/folders.h"

namespace orvan::testing_app {
namespace {

// Only joins the path and creates nothing. A test that needs the folder itself has to make it or
// write a file into it.
fs::path user_folder(std::string_view entry) {
    return config_root() / "Orvan" / std::string(entry);
}

// Starts from a complete stock so that the result can be written and read back; only the name and
// the speed differ, which is enough to tell stocks apart in the checks.
FilmStock named_stock(std::string name, float iso) {
    FilmStock s = FilmStock::built_in_slide();
    s.name = std::move(name);
    s.iso = iso;
    return s;
}

void write_stock(const fs::path& path, const FilmStock& stock) {
    write(path, stock::to_toml(stock));
}

// Counts whatever lies directly in the folder, subfolders included. A folder that can't be opened
// gives 0, and an error on the way ends the count early; passing `ec` to both calls keeps them
// from throwing.
std::size_t files_in(const fs::path& folder) {
    std::error_code ec;
    std::size_t n = 0;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
         it.increment(ec))
        ++n;
    return n;
}

// A part left as nullopt is one the look doesn't name. resolve then leaves it empty without an
// error, unlike a name whose file can't be found.
Look look_naming(std::optional<std::string> stock, std::optional<std::string> lut) {
    Look l;
    l.stock = std::move(stock);
    l.lut = std::move(lut);
    return l;
}

using LoadedLookTest = AppTest;

TEST_F(LoadedLookTest, StocksAndLutsFromTheFolders) {
    config_root();
    // The built-in stock in any letter case reads no file.
    for (const char* name : {"builtin", "BuiltIn", "BUILTIN"}) {
        const auto l = looks::LoadedLook::resolve(look_naming(name, std::nullopt));
        ASSERT_TRUE(l.stock) << name;
        EXPECT_EQ(l.stock->name, "builtin");
        // The built-in stock is marked by a null pointer beside the name, which comes out as
        // "builtin" however it was typed. Code that wants the film data has to test the pointer
        // and not just `l.stock`.
        EXPECT_EQ(l.stock->stock, nullptr);
        EXPECT_TRUE(l.errors.empty());
    }
    // The user's copy wins over the built-in one of the same name; ".toml"
    // is added to a name without an extension.
    write_stock(user_folder("stocks") / "caravan_400.toml", named_stock("Mine 400", 400));
    auto l = looks::LoadedLook::resolve(look_naming("caravan_400", std::nullopt));
    ASSERT_TRUE(l.stock && l.stock->stock);
    // Two different names: the outer one is what the look refers to, kept as it was written, and
    // the inner one is read from the stock file. Only the inner one shows which of the two files
    // was loaded.
    EXPECT_EQ(l.stock->name, "caravan_400");
    EXPECT_EQ(l.stock->stock->name, "Mine 400");
    l = looks::LoadedLook::resolve(look_naming("caravan_400.toml", std::nullopt));
    ASSERT_TRUE(l.stock && l.stock->stock);
    EXPECT_EQ(l.stock->stock->name, "Mine 400");

    // An old name leads to the file under its current name.
    write_stock(user_folder("stocks") / "ridge_400.toml", named_stock("Ridge 400", 400));
    l = looks::LoadedLook::resolve(look_naming("granite_400.toml", std::nullopt));
    ASSERT_TRUE(l.stock && l.stock->stock);
    // The reference itself is changed to the current name, so a look saved from here on no longer
    // depends on the old one.
    EXPECT_EQ(l.stock->name, "ridge_400.toml");
    EXPECT_EQ(l.stock->stock->name, "Ridge 400");

    // Both missing: the stock's problem first, then the LUT's.
    l = looks::LoadedLook::resolve(look_naming("nowhere", "teal"));
    // A missing stock doesn't end the work: the LUT is still tried, so one call reports both
    // problems.
    EXPECT_FALSE(l.stock);
    EXPECT_FALSE(l.lut);
    ASSERT_EQ(l.errors.size(), 2u);
    // The messages give the file name that was looked for, with the extension added: "nowhere" is
    // reported as nowhere.toml and "teal" as teal.cube.
    EXPECT_TRUE(l.errors[0].starts_with("stock nowhere.toml: ")) << l.errors[0];
    EXPECT_TRUE(l.errors[1].starts_with("LUT teal.cube: ")) << l.errors[1];

    // A LUT of the user's folder, as written.
    fs::create_directories(user_folder("luts"));
    // save_cube needs the folder to be there already, hence the line above.
    ASSERT_TRUE(Lut3d::identity(2).save_cube(user_folder("luts") / "flat.cube"));
    l = looks::LoadedLook::resolve(look_naming(std::nullopt, "flat"));
    ASSERT_TRUE(l.lut);
    EXPECT_EQ(l.lut->name, "flat.cube");
    EXPECT_TRUE(l.errors.empty());
}

TEST_F(LoadedLookTest, NamesThatLeaveTheirFolderReadNothing) {
    config_root();
    // A stock one folder up from the user's stocks, which a look must not reach.
    write_stock(config_root() / "Orvan" / "secret.toml", named_stock("Secret", 100));
    // Without this folder "../secret.toml" could fail merely because there is nothing to climb out
    // of, and the test would pass without the name ever being checked.
    fs::create_directories(user_folder("stocks"));
    // One name for each way out: a step up with and without the extension, an absolute path
    // (joining one to a folder drops the folder), a subfolder, the parent itself, and a backslash,
    // which separates folders on Windows.
    for (const std::string name :
         {"../secret.toml", "../secret", "/etc/passwd", "sub/x.toml", "..", "a\\b.toml"}) {
        // The same name serves as stock and as LUT, so both lookups are held to the rule.
        const auto l = looks::LoadedLook::resolve(look_naming(name, name));
        EXPECT_FALSE(l.stock) << name;
        EXPECT_FALSE(l.lut) << name;
        ASSERT_EQ(l.errors.size(), 2u) << name;
        // The name is reported just as given: "../secret" has no ".toml" added, unlike a plain
        // name whose file is missing.
        EXPECT_EQ(l.errors[0], fmt::format("stock {}: not a plain file name", name));
        EXPECT_EQ(l.errors[1], fmt::format("LUT {}: not a plain file name", name));
    }
}

TEST_F(LoadedLookTest, ParseAndTheSheetLoaders) {
    config_root();
    write(scratch_ / "good.toml", "format = 2\nstock = \"builtin\"\nexposure_ev = 0.5\n");
    // The TOML itself is valid, but a setting that isn't known makes the whole look unreadable; it
    // is not skipped.
    write(scratch_ / "bad.toml", "format = 2\nnot_a_setting = 1\n");
    write(scratch_ / "stock.toml", stock::to_toml(named_stock("Sheet 200", 200)));
    const auto good = looks::LoadedLook::parse(scratch_ / "good.toml");
    ASSERT_TRUE(good);
    EXPECT_EQ(good->params.exposure_ev, 0.5f);
    EXPECT_FALSE(looks::LoadedLook::parse(scratch_ / "bad.toml"));
    EXPECT_FALSE(looks::LoadedLook::parse(scratch_ / "missing.toml"));
    EXPECT_TRUE(looks::load_preset_entry(scratch_ / "good.toml"));
    EXPECT_FALSE(looks::load_preset_entry(scratch_ / "bad.toml"));
    const auto entry = looks::load_stock_entry(scratch_ / "stock.toml");
    // Both halves are needed: the entry has to exist before is_stock can be asked, and std::get
    // below throws if the entry holds anything but a stock.
    ASSERT_TRUE(entry && entry->is_stock());
    EXPECT_EQ(std::get<StockRef>(entry->kind)->name, "Sheet 200");
    // A readable look is still no stock, so a preset that strays into the stocks folder stays out
    // of the sheet.
    EXPECT_FALSE(looks::load_stock_entry(scratch_ / "good.toml"));
    // Three presets, one damaged: two entries and the count; a damaged
    // stock is left out of its sheet without a word.
    write(scratch_ / "good2.toml", "format = 2\nexposure_ev = 1.0\n");
    const fs::path presets[] = {scratch_ / "good.toml", scratch_ / "bad.toml",
                                scratch_ / "good2.toml"};
    const auto sheet = looks::load_preset_entries(presets);
    EXPECT_EQ(sheet.entries.size(), 2u);
    EXPECT_EQ(sheet.unread, 1u);
    EXPECT_EQ(looks::unread_presets_status(sheet.unread),
              "1 preset file(s) could not be read; the strip leaves them out");
    // With nothing unread there is no message at all, not one that counts 0 files.
    EXPECT_FALSE(looks::unread_presets_status(0));
    const fs::path stock_files[] = {scratch_ / "stock.toml", scratch_ / "bad.toml"};
    EXPECT_EQ(looks::load_stock_entries(stock_files).size(), 1u);
    EXPECT_EQ(looks::loaded_status({}, "pasted recipe"), "Loaded pasted recipe");
    // All problems go into one line after "its", joined by "; " in the order resolve reports them.
    EXPECT_EQ(looks::loaded_status({"stock a.toml: x", "LUT b.cube: y"}, "preset p.toml"),
              "Loaded preset p.toml, but could not load its stock a.toml: x; LUT b.cube: y");
}

// Checks the files the program ships with, read straight from the source tree. Whoever adds a
// preset has to give it a category of its own, a description, a shipped stock and an entry in the
// table of renames, or this fails.
TEST(BuiltInPresets, OneLookPerCategoryEachOnABuiltInStock) {
    const fs::path data = fs::path(ORVAN_SOURCE_DIR) / "data";
    std::set<std::string> categories;
    // The second folder is left out, so presets saved by a user can't get into the check.
    for (const fs::path& file : folders::list_files({data / "presets", std::nullopt}, "toml")) {
        const auto look = Look::load(file);
        ASSERT_TRUE(look) << file << ": " << look.error();
        ASSERT_TRUE(look->group && look->description && look->stock) << file;
        // insert reports false for a category already seen. Together with the comparison of the
        // whole set at the end this gives exactly one look per category.
        EXPECT_TRUE(categories.insert(*look->group).second) << "two looks of " << *look->group;
        // The look must name its stock without the extension: it is added here, and "x.toml" would
        // become x.toml.toml.
        EXPECT_TRUE(stock::load_stock(data / "stocks" / (*look->stock + ".toml"))) << file;
        // An old name of the look leads to it.
        const std::string name = file.filename().string();
        bool renamed_to = false;
        // Runs through the whole table and asks whether any rename ends at this file, so that a
        // look saved or shared under the earlier name still finds it.
        for (const names::Rename& r : names::legacy_renames()) renamed_to |= r.new_name == name;
        EXPECT_TRUE(renamed_to) << name;
    }
    EXPECT_EQ(categories, (std::set<std::string>{"Colour negative", "Slide", "Black & white",
                                                 "Cinema", "Instant & odd", "Starting points"}));
}

TEST_F(AppTest, APastedRecipeIsAppliedAndKeepsOneSharedStock) {
    App& app = make();
    frame();
    RecipeContent content;
    // The look names the built-in stock, yet the recipe carries a film. The film carried wins, and
    // its file is called recipe_shared and not after "builtin", a name that never reads a file.
    content.look.stock = "Builtin.toml";
    content.look.params.exposure_ev = 0.7f;
    content.film = named_stock("Friend 320", 320);
    const std::string code = recipe::encode(content).value();

    platform::Frame f;
    // The code sits in the middle of a sentence, as it would in a message; it has to be picked out
    // of the text around it.
    f.events.push_back(platform::PasteEvent{"Try this: " + code + " (my look)"});
    frame(std::move(f));
    EXPECT_EQ(app.status, "Loaded pasted recipe");
    EXPECT_EQ(app.look_name, "pasted recipe");
    EXPECT_FLOAT_EQ(app.settings.exposure_ev, 0.7f);
    ASSERT_TRUE(app.look_stock && app.look_stock->stock);
    EXPECT_EQ(app.look_stock->stock->name, "Friend 320 (shared)");
    EXPECT_EQ(app.look_stock->name, "recipe_shared");
    // Applying a recipe keeps the edit it replaced, just as recalling a snapshot does.
    EXPECT_TRUE(app.look_before.has_value());
    const fs::path stocks = user_folder("stocks");
    EXPECT_TRUE(fs::exists(stocks / "recipe_shared.toml"));

    // The same code again finds the file it wrote.
    EXPECT_TRUE(app.paste_look_text(code));
    // Still one file: the stock already kept is recognised, so pasting a code repeatedly doesn't
    // fill the folder with copies.
    EXPECT_EQ(files_in(stocks), 1u);
    EXPECT_EQ(app.look_stock->name, "recipe_shared");

    // A look's TOML pasted as it is.
    EXPECT_TRUE(app.paste_look_text("format = 2\nexposure_ev = -1.0\n"));
    EXPECT_EQ(app.status, "Loaded pasted settings");
    EXPECT_EQ(app.look_name, "pasted");
    // Neither a code nor a look.
    platform::Frame g;
    g.events.push_back(platform::PasteEvent{"hello there"});
    frame(std::move(g));
    EXPECT_EQ(app.status, "The clipboard doesn't hold Orvan settings");
    EXPECT_FALSE(app.paste_look_text("   \n"));

    // A code whose stock file is missing applies all the same.
    RecipeContent missing;
    // No film is set here, so the stock can only come from the folders, where this name isn't
    // found. The settings are applied even so.
    missing.look.stock = "nowhere_400";
    EXPECT_TRUE(app.paste_look_text(recipe::encode(missing).value()));
    EXPECT_TRUE(app.status.starts_with(
        "Loaded pasted recipe, but could not load its stock nowhere_400.toml: "))
        << app.status;
    EXPECT_EQ(files_in(stocks), 1u);
    // True although nothing could be applied: the result says that the text was taken for a
    // recipe, and the status tells how it went. Blank text above gives false.
    EXPECT_TRUE(app.paste_look_text("ORVAN2-AAAA"));
    EXPECT_TRUE(app.status.starts_with("Could not read the recipe: ")) << app.status;
}

TEST_F(AppTest, ARecipeWhoseStockHasALongNameIsAppliedAndItsStockKept) {
    App& app = make();
    frame();
    std::string cjk;
    // Each of these characters takes three bytes in UTF-8, so 90 of them make 270 bytes. Common
    // file systems allow 255 bytes for a name, which this exceeds with far fewer than 255
    // characters.
    for (int i = 0; i < 90; ++i) cjk += "\u6f22";
    float exposure = 0.1f;
    // The 250 letters fit a file name on their own, but with "_shared" and ".toml" they would come
    // to 262 bytes. The two names thus test the limit with the additions and without them.
    for (const std::string& name : {std::string(250, 'L'), cjk}) {
        RecipeContent content;
        content.look.stock = name;
        content.look.params.exposure_ev = exposure;
        content.film = named_stock(name, 200 + exposure * 100);
        ASSERT_TRUE(app.paste_look_text(recipe::encode(content).value()));
        EXPECT_EQ(app.status, "Loaded pasted recipe");
        EXPECT_FLOAT_EQ(app.settings.exposure_ev, exposure);
        ASSERT_TRUE(app.look_stock && app.look_stock->stock);
        // The name inside the stock is kept whole; only the file name has to be shortened.
        EXPECT_EQ(app.look_stock->stock->name, name + " (shared)");
        // Asks for the file under the name the look now refers to, so the test doesn't depend on
        // how the name is cut, only on the two agreeing.
        EXPECT_TRUE(fs::exists(user_folder("stocks") / (app.look_stock->name + ".toml")))
            << app.look_stock->name;
        // Gives the second recipe another exposure and film speed (230 after 210), so what the
        // first one left behind can't pass for it.
        exposure += 0.2f;
    }
}

TEST_F(AppTest, SnapshotsSaveRecallAndKeepTwentyVersions) {
    App& app = make();
    frame();
    EXPECT_EQ(app.slots.slots.size(), 8u);
    // Slots and versions count from 0 in the code and from 1 on screen: slot 2 is "Snapshot 3".
    // Version 0 is the newest.
    app.recall_snapshot(2, 0);
    EXPECT_EQ(app.status, "Snapshot 3 is empty: Shift+3 saves the look into it");

    app.settings.exposure_ev = 0.5f;
    app.look_name = "warm_sepia.toml";
    app.save_snapshot(2);
    EXPECT_EQ(app.status, "Saved the look as snapshot 3");
    // Nothing changed since the last save, so no second version is added; repeated saves can't
    // push older looks out.
    app.save_snapshot(2);
    EXPECT_EQ(app.status, "Snapshot 3 already holds this look");
    EXPECT_EQ(app.slots.slots[2].versions.size(), 1u);
    // Written at once.
    EXPECT_EQ(Slots::load(settings_folder()).slots[2].versions.size(), 1u);

    for (int i = 1; i <= 20; ++i) {
        app.settings.exposure_ev = 0.5f + 0.1f * i;
        app.save_snapshot(2);
    }
    ASSERT_EQ(app.slots.slots[2].versions.size(), 20u);  // the 21st dropped the first
    // The newest version stands at the front, so back() is the oldest. The 21 saves ran from 0.5
    // to 2.5; the 0.5 fell out and 0.5 + 0.1 * 1 = 0.6 is the oldest left.
    EXPECT_EQ(Look::from_toml(app.slots.slots[2].versions.back().look)->params.exposure_ev, 0.6f);

    // Recalling puts the look back, keeps the edit before it for Space, and
    // a look without camera controls and LUT leaves the camera neutral and
    // no LUT in use.
    app.camera_controls.toner = Toner::gold;
    app.lut = std::make_shared<const Lut3d>(Lut3d::identity(2));
    app.lut_name = "teal.cube";
    app.settings.exposure_ev = -2;
    // Index 19 is the last of the twenty, the 0.6 checked above. An older version is announced
    // with when it was saved; version 0 below gets just its name.
    app.recall_snapshot(2, 19);
    EXPECT_TRUE(app.status.starts_with("Snapshot 3: warm sepia, as saved ")) << app.status;
    EXPECT_FLOAT_EQ(app.settings.exposure_ev, 0.6f);
    EXPECT_EQ(app.camera_controls, CameraControls{});
    EXPECT_FALSE(app.lut);
    EXPECT_FALSE(app.lut_name);
    ASSERT_TRUE(app.look_before);
    EXPECT_FLOAT_EQ(app.look_before->settings.exposure_ev, -2.0f);
    app.recall_snapshot(2, 0);
    EXPECT_EQ(app.status, "Snapshot 3: warm sepia");

    // The digit keys: Shift+1 saves into snapshot 1, 1 recalls it; a
    // held-down key repeats nothing and Ctrl+1 is no snapshot key.
    platform::Frame save;
    // The fourth field marks a repeat from a key held down and the last one holds the modifiers.
    save.events.push_back(platform::KeyEvent{SDL_SCANCODE_1, '1', true, false, platform::shift});
    frame(std::move(save));
    EXPECT_EQ(app.status, "Saved the look as snapshot 1");
    platform::Frame other;
    // Snapshots 4 and 5 are empty, so recalling either would say so in the status. Finding the
    // earlier message unchanged shows that neither key did anything.
    other.events.push_back(platform::KeyEvent{SDL_SCANCODE_4, '4', true, true, 0});
    other.events.push_back(platform::KeyEvent{SDL_SCANCODE_5, '5', true, false, platform::ctrl});
    frame(std::move(other));
    EXPECT_EQ(app.status, "Saved the look as snapshot 1");
    platform::Frame recall;
    recall.events.push_back(platform::KeyEvent{SDL_SCANCODE_1, '1', true, false, 0});
    frame(std::move(recall));
    EXPECT_EQ(app.status, "Snapshot 1: warm sepia");
}

TEST_F(AppTest, OldNamesOfFavouritesAreReadAsTheCurrentOnes) {
    // Has to be written before make(), which reads the favourites as the program starts.
    write(settings_folder() / "session.toml",
          "favourites = [\"preset:fuji_velvia.toml\", \"stock:builtin\", \"preset:mine.toml\"]\n");
    App& app = make();
    // The rename looks at the part after "preset:" and keeps the prefix. Entries without a rename
    // pass through unchanged, and the order stays.
    EXPECT_EQ(app.favourites, (std::vector<std::string>{"preset:vivid_landscape.toml",
                                                        "stock:builtin", "preset:mine.toml"}));
}

TEST_F(AppTest, AnEmptyLookTextIsTheDefaultLook) {
    App& app = make();
    frame();
    // Both settings are moved off their defaults first, so a call that left them alone would fail
    // the comparison.
    app.settings.exposure_ev = 1.5f;
    app.settings.contrast = 1.4f;
    ASSERT_TRUE(app.apply_look_text("", "none"));
    EXPECT_EQ(app.settings, EditParams{});
}

}  // namespace
}  // namespace orvan::testing_app
