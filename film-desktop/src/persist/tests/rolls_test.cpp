/*
 * Checks how a folder of photos opens as a roll, how the marks on its frames are stored, and how a
 * list of roll folders is kept. The roll tests put files in a scratch folder, open it, change
 * marks through the returned object, then mostly open the folder again, so that the second object
 * knows just what reached the disk. The text tests run the marks parser and writer on strings and
 * values, with no roll folder. The list tests add and remove paths and compare the returned
 * entries with those loaded from rolls.txt.
 */
#include "persist/rolls.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>

#include "persist/tests/record_text.h"
#include "persist/tests/settings_fixture.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;
using testing_settings::expect_round_trip;
using testing_settings::SettingsFolder;

// Mixed case on purpose: "NEF" must match raw.nef and "jpg" must match b.JPG, so case is ignored
// on both sides.
constexpr std::string_view EXTENSIONS[] = {"jpg", "jpeg", "png", "NEF"};

class Rolls : public SettingsFolder {
  protected:
    void SetUp() override {
        // The base goes first because it sets root_; before that, roll_ would come out as the
        // relative path "roll".
        SettingsFolder::SetUp();
        roll_ = root_ / "roll";
        fs::create_directories(roll_);
    }
    // One byte is enough: a file counts as a frame by its name and kind, not by holding a readable
    // image.
    void photo(const std::string& name) { write(roll_ / name, "x"); }
    std::vector<std::string> frame_names(const Roll& r) {
        std::vector<std::string> out;
        for (const RollFrame& f : r.frames) out.push_back(f.path.filename().string());
        return out;
    }
    // A gtest ASSERT cannot be used in a function that returns a value, so a failed open is
    // recorded here and an empty Roll returned, and the test goes on without reading a missing
    // result.
    Roll opened() {
        auto r = Roll::open(roll_, EXTENSIONS, dir_);
        EXPECT_TRUE(r) << r.error();
        return r ? std::move(*r) : Roll{};
    }
    fs::path roll_;
};

TEST_F(Rolls, FramesAreThePhotoFilesInNameOrder) {
    // For ".jpg" the leading dot starts the name, so it has no extension; "c.jpg.txt" counts by
    // its last extension, txt.
    for (const char* name : {"IMG_2.jpg", "IMG_10.jpg", "b.JPG", "A.png", "raw.nef", "notes.txt",
                             ".jpg", "noext", "c.jpg.txt"})
        photo(name);
    fs::create_directories(roll_ / "folder.jpg");                  // a folder is no frame
    fs::create_symlink(roll_ / "A.png", roll_ / "link.jpeg");      // a link to a photo is one
    fs::create_symlink(roll_ / "missing", roll_ / "broken.jpeg");  // a broken one is not
    const Roll r = opened();
    EXPECT_EQ(r.folder, roll_);
    // Case is ignored in the order, so b.JPG comes before IMG_10.jpg though 'I' is the smaller
    // byte. Digits compare as characters, not as numbers: '1' < '2' puts IMG_10 before IMG_2.
    EXPECT_EQ(frame_names(r), (std::vector<std::string>{"A.png", "b.JPG", "IMG_10.jpg", "IMG_2.jpg",
                                                        "link.jpeg", "raw.nef"}));
    EXPECT_EQ(r.frames.front().path, roll_ / "A.png");
    EXPECT_EQ(r.marks_path, dir_ / "rolls" / (settings::path_key(roll_) + ".toml"));
    EXPECT_FALSE(fs::exists(r.marks_path));  // opening writes nothing
}

TEST_F(Rolls, AFolderThatDoesNotListIsAnError) {
    const auto r = Roll::open(root_ / "gone", EXTENSIONS, dir_);
    ASSERT_FALSE(r);
    // The system's own text for ENOENT, with its number 2.
    EXPECT_EQ(r.error(), "No such file or directory (os error 2)");
    EXPECT_FALSE(fs::exists(dir_ / "rolls"));
}

TEST_F(Rolls, MarksAreKeptPerFolderPath) {
    photo("a.jpg");
    photo("b.jpg");
    Roll r = opened();
    // A frame without an entry has the default mark; asking for it is no error.
    EXPECT_EQ(r.mark(roll_ / "a.jpg"), Mark{});
    ASSERT_TRUE(r.set_mark(roll_ / "a.jpg", Keep::bag, 4));
    ASSERT_TRUE(r.set_mark(roll_ / "b.jpg", Keep::out, 0));
    // The callers pass the stars they read, so a bagged frame set out keeps them.
    ASSERT_TRUE(r.set_mark(roll_ / "a.jpg", Keep::out, r.mark(roll_ / "a.jpg").stars));

    // No save is called in between: set_mark itself has to write the file.
    const Roll again = opened();
    // Mark takes stars first and keep second, the reverse of the last two arguments of set_mark.
    EXPECT_EQ(again.mark(roll_ / "a.jpg"), (Mark{4, Keep::out}));
    EXPECT_EQ(again.mark(roll_ / "b.jpg"), (Mark{0, Keep::out}));
    // The marks follow the file name, whatever folder the path names.
    EXPECT_EQ(again.mark("/elsewhere/a.jpg"), (Mark{4, Keep::out}));
    // Another spelling of the folder finds the same marks file.
    for (const fs::path& spelling : {root_ / "roll" / "", fs::path(root_.native() + "//roll")}) {
        const auto other = Roll::open(spelling, EXTENSIONS, dir_);
        ASSERT_TRUE(other);
        EXPECT_EQ(other->marks_path, again.marks_path) << spelling;
        EXPECT_EQ(other->mark(roll_ / "a.jpg"), (Mark{4, Keep::out})) << spelling;
    }
}

TEST_F(Rolls, MarksWrittenUnderAnOlderSpellingAreReadAndSavedUnderTheNormalKey) {
    photo("a.jpg");
    // Appending an empty part adds a trailing separator, so the text, and with it the hash of the
    // text, differs from that of roll_.
    const fs::path spelled = roll_ / "";  // as a folder picker may give it
    // Hashed here by hand because path_key brings the path to its normal form first and would give
    // the new file name.
    const fs::path old_file =
        dir_ / "rolls" / (fmt::format("{:016x}", settings::fnv1a(settings::path_text(spelled))) + ".toml");
    write(old_file, "[marks.\"a.jpg\"]\nstars = 3\nkeep = \"bag\"\n");
    for (const fs::path& spelling : {spelled, roll_}) {
        Roll r = *Roll::open(spelling, EXTENSIONS, dir_);
        EXPECT_EQ(r.mark(roll_ / "a.jpg"), (Mark{3, Keep::bag})) << spelling;
    }
    Roll r = opened();
    // The old file says bag, so reading back out below shows that the file under the normal key
    // now wins.
    ASSERT_TRUE(r.set_mark(roll_ / "a.jpg", Keep::out, 3));
    EXPECT_EQ(r.marks_path, dir_ / "rolls" / (settings::path_key(roll_) + ".toml"));
    EXPECT_EQ(Roll::open(spelled, EXTENSIONS, dir_)->mark(roll_ / "a.jpg"), (Mark{3, Keep::out}));
}

TEST_F(Rolls, UndecidedWithNoStarsLeavesNoEntry) {
    photo("a.jpg");
    Roll r = opened();
    ASSERT_TRUE(r.set_mark(roll_ / "a.jpg", Keep::bag, 0));
    // Zero stars and undecided equal the default mark, which a missing entry already means, so the
    // entry is dropped.
    ASSERT_TRUE(r.set_mark(roll_ / "a.jpg", Keep::undecided, 0));
    EXPECT_TRUE(r.marks.marks.empty());
    EXPECT_EQ(read(r.marks_path), "[marks]\n");
}

TEST_F(Rolls, ARemovedFrameStaysOffTheRoll) {
    photo("a.jpg");
    photo("b.jpg");
    Roll r = opened();
    ASSERT_TRUE(r.set_mark(roll_ / "a.jpg", Keep::bag, 2));
    // The "./" spelling must still find the frame, and its mark goes with it.
    ASSERT_TRUE(r.remove_frame(roll_ / "./a.jpg"));
    EXPECT_EQ(frame_names(r), std::vector<std::string>{"b.jpg"});
    EXPECT_EQ(r.mark(roll_ / "a.jpg"), Mark{});
    EXPECT_TRUE(fs::exists(roll_ / "a.jpg"));  // the photo itself is not touched
    // The removed list stands before the table because in TOML a key after the [marks] header
    // would belong to that table.
    EXPECT_EQ(read(r.marks_path), "removed = [\"a.jpg\"]\n\n[marks]\n");
    // a.jpg is still in the folder, so it is the stored name that keeps it out when the folder is
    // listed again.
    EXPECT_EQ(frame_names(opened()), std::vector<std::string>{"b.jpg"});
}

TEST_F(Rolls, AMarksFileThatDoesNotReadGivesNoMarks) {
    photo("a.jpg");
    photo("b.jpg");
    const fs::path marks = rolls::marks_path(roll_, dir_);
    // The capital in "Bag" makes the whole file fail, so the well-formed removed line does not
    // count either and a.jpg is back among the frames.
    const std::string damaged = "removed = [\"a.jpg\"]\n[marks.\"b.jpg\"]\nkeep = \"Bag\"\n";
    write(marks, damaged);
    Roll r = opened();
    EXPECT_EQ(frame_names(r), (std::vector<std::string>{"a.jpg", "b.jpg"}));
    EXPECT_EQ(r.mark(roll_ / "b.jpg"), Mark{});
    // The next change writes the marks set since, the damaged file kept aside.
    ASSERT_TRUE(r.set_mark(roll_ / "a.jpg", Keep::bag, 1));
    EXPECT_EQ(read(marks), "[marks.\"a.jpg\"]\nstars = 1\nkeep = \"bag\"\n");
    EXPECT_EQ(read(settings::unreadable_copy(marks, 1)), damaged);
}

TEST(MarksText, ReadingRules) {
    // Repeated names collapse in the set, unknown keys are skipped, and a missing stars or keep
    // takes its default. Nine stars are kept as given. A keep value may also be a table whose one
    // key names the variant.
    const auto m = MarksFile::from_toml(
        "removed = [\"z.jpg\", \"a.jpg\", \"z.jpg\"]\nnote = 1\n"
        "[marks.\"b.jpg\"]\nstars = 9\nfuture = true\n"
        "[marks.\"a.jpg\"]\nkeep = { bag = {} }\n");
    ASSERT_TRUE(m) << m.error().text();
    EXPECT_EQ(m->removed, (std::set<std::string>{"a.jpg", "z.jpg"}));
    EXPECT_EQ(m->marks, (std::map<std::string, Mark>{{"a.jpg", {0, Keep::bag}},
                                                     {"b.jpg", {9, Keep::undecided}}}));
    // Each text has one wrong value, and that fails the whole read. 256 is one past the largest
    // u8.
    const struct {
        const char* text;
        const char* error;
    } failures[] = {
        {"[marks.\"a.jpg\"]\nkeep = \"Bag\"\n",
         "unknown variant `Bag`, expected one of `undecided`, `bag`, `out`"},
        {"[marks.\"a.jpg\"]\nstars = 256\n", "invalid value: integer `256`, expected u8"},
        {"marks = [1]\n", "invalid type: sequence, expected a map"},
        {"removed = [1]\n", "invalid type: integer `1`, expected a string"},
    };
    for (const auto& f : failures) {
        const auto r = MarksFile::from_toml(f.text);
        ASSERT_FALSE(r) << f.text;
        EXPECT_EQ(r.error().message, f.error);
    }
}

TEST(MarksText, RoundTripsThroughItsReaderAndTomllib) {
    MarksFile m;
    // Spaces, quotes and non-ASCII letters are not allowed in bare TOML keys, so these names have
    // to be quoted and the inner quotes escaped.
    m.marks = {{"IMG 1.jpg", {5, Keep::bag}}, {"b\"q\".jpg", {0, Keep::out}}, {"é.png", {1, {}}}};
    m.removed = {"x.jpg", "\xEF\xBF\xBD.jpg"};
    expect_round_trip(m);
}

class RollList : public SettingsFolder {};

TEST_F(RollList, NewestFirstAtMostTwenty) {
    EXPECT_TRUE(rolls::load_roll_list(dir_).empty());
    // Twenty entries fill the list; the next one makes 21, so the last is cut.
    for (int i = 0; i < 20; ++i) rolls::add_listed_roll("/rolls/" + std::to_string(i), dir_);
    const auto added = rolls::add_listed_roll("/rolls/new", dir_);
    ASSERT_TRUE(added.saved);
    ASSERT_EQ(added.entries.size(), rolls::MAX_LISTED);
    EXPECT_EQ(added.entries.front(), "/rolls/new");
    EXPECT_EQ(added.entries[1], "/rolls/19");
    EXPECT_EQ(added.entries.back(), "/rolls/1");  // the oldest, /rolls/0, fell off
    EXPECT_EQ(rolls::load_roll_list(dir_), added.entries);

    // A folder already listed moves to the front, under its new spelling.
    const auto moved = rolls::add_listed_roll("/rolls/5/", dir_);
    // The old entry for the same folder is taken out before the count matters, so the list stays
    // full and nothing falls off the end.
    EXPECT_EQ(moved.entries.size(), rolls::MAX_LISTED);
    EXPECT_EQ(moved.entries.front(), "/rolls/5/");
    // Counted with paths_equal because == on fs::path tells "/rolls/5/" from "/rolls/5" and would
    // miss a duplicate in another spelling.
    EXPECT_EQ(std::count_if(moved.entries.begin(), moved.entries.end(),
                            [](const fs::path& p) { return settings::paths_equal(p, "/rolls/5"); }),
              1);
    const auto removed = rolls::remove_listed_roll("/rolls//5", dir_);
    ASSERT_TRUE(removed.saved);
    EXPECT_EQ(removed.entries.size(), rolls::MAX_LISTED - 1);
    EXPECT_EQ(rolls::load_roll_list(dir_), removed.entries);
}

TEST_F(RollList, ReadWithWindowsLineEnds) {
    write(dir_ / "rolls.txt", "/a\r\n/b\n\n/c");
    // The empty line stays as an entry of its own, and the last line needs no line feed.
    EXPECT_EQ(rolls::load_roll_list(dir_), (std::vector<fs::path>{"/a", "/b", "", "/c"}));
    rolls::add_listed_roll("/b", dir_);
    // Saving turns the line ends into plain line feeds, moves /b to the front and keeps the empty
    // entry between /a and /c.
    EXPECT_EQ(read(dir_ / "rolls.txt"), "/b\n/a\n\n/c");
}

}  // namespace
}  // namespace orvan
