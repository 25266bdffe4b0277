/*
 * Checks how a film stock is kept as a file in the user's stock folder and how free file names are
 * found. A stock goes through keep, which either finds it in one of the listed files or writes it
 * under a name built from base_name, "_shared" and, where that is taken, a number. The first two
 * tests call the name and comparison helpers alone; the SharedStockFile tests run keep against
 * real folders below root_. The FreeNames tests cover unique_path, which numbers a path until
 * nothing stands at it.
 */
#include "persist/shared_stock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "film/stock_file.h"
#include "persist/tests/settings_fixture.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;
using testing_settings::SettingsFolder;

// The name and speed are set by hand because the tests build on them: "Warm 400" comes back in the
// written file's name field, and a changed iso makes another stock.
FilmStock code_stock() {
    FilmStock s = FilmStock::built_in_slide();
    s.name = "Warm 400";
    s.iso = 400;
    return s;
}

// A base name loses each trailing ".toml", and characters that do not fit turn into "_": in
// "../up/and.out" two dots and a slash give the three leading underscores. No stock, an empty rest
// and "builtin" in any case fall back to "recipe", but "builtin2" is a name of its own. A byte
// that is not valid UTF-8 also becomes "_".
TEST(SharedStock, BaseNames) {
    const struct {
        std::optional<std::string> look_stock;
        std::string base;
    } cases[] = {
        {std::nullopt, "recipe"},
        {"", "recipe"},
        {".toml", "recipe"},
        {"Builtin.toml", "recipe"},
        {"BUILTIN", "recipe"},
        {"builtin2", "builtin2"},
        {"Warm 400.toml.toml", "Warm_400"},
        {"Été-ciné_2", "Été-ciné_2"},
        {"../up/and.out", "___up_and_out"},
        {"caf\xe9", "caf_"},
        // Cut between characters so that "_shared", a "_NN" and ".toml"
        // still fit in a file name of 255 bytes.
        {std::string(250, 'x'), std::string(240, 'x')},
        {std::string(240, 'x') + ".toml", std::string(240, 'x')},
        {[] {
             // Each of these characters takes 3 bytes in UTF-8, so 90 of them make 270 bytes. The
             // limit of 240 leaves exactly 80, and 240 + 7 + 3 + 5 is the full 255.
             std::string s;
             for (int i = 0; i < 90; ++i) s += "\u6f22";
             return s;
         }(),
         [] {
             std::string s;
             for (int i = 0; i < 80; ++i) s += "\u6f22";
             return s;
         }()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shared_stock::base_name(c.look_stock), c.base) << c.look_stock.value_or("(none)");
}

TEST(SharedStock, SameStockIsEveryFieldButTheName) {
    FilmStock a = code_stock(), b = code_stock();
    b.name = "Other";
    EXPECT_TRUE(shared_stock::same_stock(a, b));
    b.halation = a.halation + 0.01f;
    EXPECT_FALSE(shared_stock::same_stock(a, b));
    // Both arguments are one object, so a shortcut by address or a comparison of raw bytes would
    // wrongly call them equal.
    FilmStock nan = code_stock();
    nan.grain = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(shared_stock::same_stock(nan, nan));  // NaN never matches
}

class SharedStockFile : public SettingsFolder {
  protected:
    // This names the two folders without creating them; the written files are expected in the
    // second one.
    folders::DataFolders stocks() const { return {root_ / "builtin", root_ / "user" / "stocks"}; }
};

TEST_F(SharedStockFile, WrittenOnceAndFoundAgain) {
    const FilmStock stock = code_stock();
    // The empty list leaves keep no file to find the stock in, so it has to write one.
    const auto first = shared_stock::keep(stock, "Warm 400.toml", {}, stocks());
    ASSERT_TRUE(first) << first.error();
    const fs::path written = root_ / "user" / "stocks" / "Warm_400_shared.toml";
    EXPECT_EQ(*first, (shared_stock::Kept{"Warm_400_shared", written}));
    const auto read_back = stock::load_stock(written);
    ASSERT_TRUE(read_back) << read_back.error();
    // The file differs from the stock in its name alone, which is why the comparison of stocks
    // must ignore that field for the second call to find it.
    FilmStock want = stock;
    want.name = "Warm 400 (shared)";
    EXPECT_EQ(*read_back, want);

    // The same code again: the listed file holds the stock, nothing is written.
    const std::vector<fs::path> listed = {root_ / "builtin" / "broken.toml", written};
    // The unreadable file stands first in the list, so keep has to step over it to reach the match
    // instead of failing there.
    write(listed[0], "not a stock");
    const auto again = shared_stock::keep(stock, "Warm 400.toml", listed, stocks());
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, (shared_stock::Kept{"Warm_400_shared", std::nullopt}));
}

TEST_F(SharedStockFile, AnotherStockUnderATakenNameGetsTheNextFreeOne) {
    // The name is taken by a file that is not in the list passed to keep, so it can be noticed on
    // disk alone. "builtin" becomes "recipe", and the first number tried is 2.
    write(root_ / "user" / "stocks" / "recipe_shared.toml", "x");
    FilmStock other = code_stock();
    other.iso = 800;
    const auto kept = shared_stock::keep(other, "builtin", {}, stocks());
    ASSERT_TRUE(kept) << kept.error();
    EXPECT_EQ(kept->stock_name, "recipe_shared_2");
    EXPECT_EQ(kept->written, root_ / "user" / "stocks" / "recipe_shared_2.toml");
    // The file that held the name must keep its content.
    EXPECT_EQ(read(root_ / "user" / "stocks" / "recipe_shared.toml"), "x");
}

// Both names are cut to 240 bytes. The first file name then has 240 + 7 + 5 = 252 bytes, and the
// one with "_2" has 254, so both stay within 255.
TEST_F(SharedStockFile, AStockWithALongNameIsWrittenAndNumbered) {
    for (const std::string& name : {std::string(250, 'x'), [] {
                                        std::string s;
                                        for (int i = 0; i < 90; ++i) s += "\u6f22";
                                        return s;
                                    }()}) {
        FilmStock first = code_stock();
        const auto kept = shared_stock::keep(first, name, {}, stocks());
        ASSERT_TRUE(kept) << kept.error();
        ASSERT_TRUE(kept->written);
        EXPECT_LE(kept->written->filename().native().size(), 255u);
        EXPECT_TRUE(stock::load_stock(*kept->written));
        // Another stock of that name takes the next number.
        FilmStock second = code_stock();
        second.iso = 1600;
        const auto next = shared_stock::keep(second, name, {}, stocks());
        ASSERT_TRUE(next) << next.error();
        EXPECT_EQ(next->stock_name, kept->stock_name + "_2");
        EXPECT_TRUE(fs::exists(*next->written));
    }
}

TEST_F(SharedStockFile, AFailedWriteIsReported) {
    // A plain file stands where a parent folder is needed, so the folders below it cannot be made
    // and the write has to fail.
    write(root_ / "blocked", "x");
    const auto kept =
        shared_stock::keep(code_stock(), std::nullopt, {},
                           {root_ / "blocked" / "builtin", root_ / "blocked" / "user"});
    ASSERT_FALSE(kept);
    EXPECT_TRUE(kept.error().starts_with("could not write")) << kept.error();
}

class FreeNames : public SettingsFolder {};

// The number goes before the last extension, so "a.tar.gz" gives "a.tar_2.gz", while the leading
// dot of ".hidden" starts no extension. Counting begins at 2 and stops at the first gap: with "_3"
// taken and "_2" free, "_2" is the answer.
TEST_F(FreeNames, ATakenNameGetsTheFirstFreeSuffix) {
    const struct {
        std::vector<const char*> taken;
        const char* wanted;
        const char* got;
    } cases[] = {
        {{}, "photo_edit.jpg", "photo_edit.jpg"},
        {{"photo_edit.jpg"}, "photo_edit.jpg", "photo_edit_2.jpg"},
        {{"photo_edit.jpg", "photo_edit_2.jpg"}, "photo_edit.jpg", "photo_edit_3.jpg"},
        {{"photo_edit.jpg", "photo_edit_3.jpg"}, "photo_edit.jpg", "photo_edit_2.jpg"},
        {{"notes"}, "notes", "notes_2"},
        {{"notes", "notes_2"}, "notes", "notes_3"},
        {{".hidden"}, ".hidden", ".hidden_2"},
        {{"a.tar.gz"}, "a.tar.gz", "a.tar_2.gz"},
    };
    for (const auto& c : cases) {
        const fs::path dir = root_ / "case";
        // Files left from the case before would count as taken names, so each case starts in an
        // empty folder.
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (const char* t : c.taken) write(dir / t, "kept");
        EXPECT_EQ(shared_stock::unique_path(dir / c.wanted), dir / c.got) << c.wanted;
    }
    // A folder taking the name counts as much as a file; so does a dangling link.
    fs::create_directories(root_ / "dir.jpg");
    EXPECT_EQ(shared_stock::unique_path(root_ / "dir.jpg"), root_ / "dir_2.jpg");
    // A lookup that follows the link would report nothing there, although the name is in use.
    fs::create_symlink(root_ / "nowhere", root_ / "link.jpg");
    EXPECT_EQ(shared_stock::unique_path(root_ / "link.jpg"), root_ / "link_2.jpg");
}

TEST_F(FreeNames, ANameThatCannotBeLookedUpIsNotFree) {
    // Longer than a file name may be: the lookup fails without saying the
    // name does not exist, so it must not be handed out as free.
    const fs::path wanted = root_ / (std::string(300, 'a') + ".jpg");
    EXPECT_NE(shared_stock::unique_path(wanted), wanted);
}

}  // namespace
}  // namespace orvan
