#include "persist/settings_folder.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "persist/tests/settings_fixture.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;
using testing_settings::in_child;
using testing_settings::SettingsFolder;

TEST(PathKey, FnvOfThePathTextInSixteenDigits) {
    const struct {
        std::string path;
        const char* key;
    } cases[] = {
        {"", "cbf29ce484222325"},
        {"a", "af63dc4c8601ec8c"},
        {"foobar", "85944171f73967e8"},
        {"aa", "089c4307b54596b7"},  // below 2^60: the leading zero stays
    };
    for (const auto& c : cases) EXPECT_EQ(settings::path_key(c.path), c.key) << c.path;
}

TEST(PathKey, OneKeyForEverySpellingPathsEqualAccepts) {
    const fs::path forward = "C:/photos/a.jpg", backward = "C:\\photos\\a.jpg";
    EXPECT_NE(settings::path_key(forward), settings::path_key(backward));
    EXPECT_EQ(settings::path_key("/photos/a.jpg"), settings::path_key("/photos//a.jpg"));
    EXPECT_EQ(settings::path_key("/photos"), settings::path_key("/photos/"));
    EXPECT_EQ(settings::path_key("/photos/./roll"), settings::path_key("//photos/roll//"));
    EXPECT_NE(settings::path_key("/photos/../a.jpg"), settings::path_key("/a.jpg"));
    // A path in its normal form keeps the key it always had.
    EXPECT_EQ(settings::path_key("/photos/a.jpg"),
              fmt::format("{:016x}", settings::fnv1a("/photos/a.jpg")));
    EXPECT_EQ(settings::path_text("x\xffy"), "x\xEF\xBF\xBDy");
}

// A file name is bytes: names that are not UTF-8 (Latin-1 from an older
// card) are keyed by their bytes, so two such photos, or one and a name
// spelled with the replacement character, never share a key.
TEST(PathKey, PathsThatAreNotUtf8AreKeyedByTheirBytes) {
    const fs::path e_acute = "/photos/caf\xE9.jpg", e_grave = "/photos/caf\xE8.jpg",
                   replaced = "/photos/caf\xEF\xBF\xBD.jpg";
    EXPECT_NE(settings::path_key(e_acute), settings::path_key(e_grave));
    EXPECT_NE(settings::path_key(e_acute), settings::path_key(replaced));
    EXPECT_NE(settings::path_key(e_grave), settings::path_key(replaced));
    EXPECT_EQ(settings::path_key(e_acute),
              fmt::format("{:016x}", settings::fnv1a("/photos/caf\xE9.jpg")));
    EXPECT_EQ(settings::path_key("/photos//caf\xE9.jpg"), settings::path_key(e_acute));
}

TEST(PathKey, NormalFormIsWhatPathsEqualCompares) {
    const struct {
        const char* path;
        const char* normal;
    } cases[] = {
        {"/photos//roll/", "/photos/roll"},
        {"//photos/./a.jpg", "/photos/a.jpg"},
        {"photos//a.jpg", "photos/a.jpg"},
        {"./photos/", "./photos"},
        {"/", "/"},
        {"", ""},
        {"/a/../b", "/a/../b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(settings::normal_form(c.path).native(), c.normal) << c.path;
        EXPECT_TRUE(settings::paths_equal(settings::normal_form(c.path), c.path)) << c.path;
    }
}

class KeyedFiles : public SettingsFolder {};

TEST_F(KeyedFiles, AFileUnderAnOlderSpellingIsReadUntilTheNormalOneExists) {
    const fs::path folder = "/photos/summer/";
    const fs::path normal = dir_ / (settings::path_key("/photos/summer") + ".toml");
    const fs::path as_held =
        dir_ / (fmt::format("{:016x}", settings::fnv1a("/photos/summer/")) + ".toml");
    EXPECT_EQ(settings::keyed_file_to_read(dir_, folder, ".toml"), normal);
    write(as_held, "old");
    EXPECT_EQ(settings::keyed_file_to_read(dir_, folder, ".toml"), as_held);
    // The folder as written without its separator finds it too.
    EXPECT_EQ(settings::keyed_file_to_read(dir_, "/photos/summer", ".toml"), as_held);
    write(normal, "new");
    EXPECT_EQ(settings::keyed_file_to_read(dir_, folder, ".toml"), normal);
    EXPECT_EQ(settings::keyed_files(dir_, folder, ".toml"),
              (std::vector<fs::path>{normal, as_held}));
    EXPECT_EQ(settings::keyed_files(dir_, "/photos/summer", ".toml"),
              (std::vector<fs::path>{normal, as_held}));
}

// Before keys were taken of the bytes, a path that is not UTF-8 was keyed
// as its text with replacement characters: that file is still read until
// the byte key's file exists, unless a photo of that replaced name is
// there, whose own key it is. It is never among the files to delete: it
// may be that photo's.
TEST_F(KeyedFiles, APathThatIsNotUtf8ReadsTheFileOfItsReplacedTextWhileNoneOwnsIt) {
    const fs::path folder = root_ / "photos";
    const fs::path photo = folder.native() + "//caf\xE9.jpg";
    const fs::path twin = folder / "caf\xEF\xBF\xBD.jpg";
    const fs::path by_bytes = dir_ / (settings::path_key(photo) + ".toml");
    const fs::path by_text = dir_ / (settings::path_key(twin) + ".toml");
    const fs::path as_held =
        dir_ / (fmt::format("{:016x}", settings::fnv1a(settings::path_text(photo))) + ".toml");
    EXPECT_EQ(settings::keyed_file_to_read(dir_, photo, ".toml"), by_bytes);
    write(by_text, "old");
    EXPECT_EQ(settings::keyed_file_to_read(dir_, photo, ".toml"), by_text);
    write(twin, "photo");
    EXPECT_EQ(settings::keyed_file_to_read(dir_, photo, ".toml"), by_bytes);
    // The spelling as held names no other photo's file: read beside it too.
    write(as_held, "older");
    EXPECT_EQ(settings::keyed_file_to_read(dir_, photo, ".toml"), as_held);
    write(by_bytes, "new");
    EXPECT_EQ(settings::keyed_file_to_read(dir_, photo, ".toml"), by_bytes);
    const auto all = settings::keyed_files(dir_, photo, ".toml");
    EXPECT_EQ(all.front(), by_bytes);
    EXPECT_NE(std::find(all.begin(), all.end(), as_held), all.end());
    EXPECT_EQ(std::find(all.begin(), all.end(), by_text), all.end());
}

TEST(PathEquality, ComponentsCompareNotTexts) {
    const struct {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"/photos/a.jpg", "/photos/a.jpg", true},
        {"/photos//a.jpg", "/photos/a.jpg", true},
        {"/photos/a.jpg/", "/photos/a.jpg", true},
        {"/photos/./a.jpg", "/photos/a.jpg", true},
        {"//photos/a.jpg", "/photos/a.jpg", true},
        {"photos/a.jpg", "photos//a.jpg", true},
        {"", "", true},
        {"/Photos/a.jpg", "/photos/a.jpg", false},
        {"/photos/A.jpg", "/photos/a.jpg", false},
        {"photos/a.jpg", "/photos/a.jpg", false},
        {"./photos", "photos", false},
        {"/photos/../a.jpg", "/a.jpg", false},
        {"/photos\\a.jpg", "/photos/a.jpg", false},
        {"/", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(settings::paths_equal(c.a, c.b), c.equal) << c.a << " | " << c.b;
        EXPECT_EQ(settings::paths_equal(c.b, c.a), c.equal) << c.b << " | " << c.a;
    }
}

TEST(FileNameText, LastNamedPartOrTheWholePath) {
    const struct {
        const char* path;
        const char* name;  // nullptr: none
        const char* shown;
    } cases[] = {
        {"/photos/a.jpg", "a.jpg", "a.jpg"},
        {"/photos/roll/", "roll", "roll"},
        {"/photos/roll/.", "roll", "roll"},
        {"a.jpg", "a.jpg", "a.jpg"},
        {"/photos/..", nullptr, "/photos/.."},
        {"/", nullptr, "/"},
        {"", nullptr, ""},
        {"/x/\xff.jpg", "\xEF\xBF\xBD.jpg", "\xEF\xBF\xBD.jpg"},
    };
    for (const auto& c : cases) {
        const auto name = settings::file_name_text(c.path);
        EXPECT_EQ(name.has_value(), c.name != nullptr) << c.path;
        if (name && c.name) {
            EXPECT_EQ(*name, c.name) << c.path;
        }
        EXPECT_EQ(settings::file_name_or_path_text(c.path), c.shown) << c.path;
    }
}

std::vector<std::string> texts(const std::vector<fs::path>& paths) {
    std::vector<std::string> out;
    for (const auto& p : paths) out.push_back(p.native());
    return out;
}

TEST(ListFile, LinesAtLineFeedsWithOneCarriageReturnDropped) {
    using Lines = std::vector<std::string>;
    const struct {
        const char* text;
        Lines entries;
    } cases[] = {
        {"", {}},
        {"/a\r\n/b\n", {"/a", "/b"}},
        {"/a\n/b", {"/a", "/b"}},
        {"/a\n\n/b\n", {"/a", "", "/b"}},
        {"\n", {""}},
        {"/a\r\r\n", {"/a\r"}},
        {"/a\r", {"/a\r"}},
        {" /a \n", {" /a "}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(texts(settings::list_from_text(c.text)), c.entries) << c.text;
}

TEST(ListFile, WrittenJoinedByLineFeedsWithNoneAfterTheLast) {
    const std::vector<fs::path> entries = settings::list_from_text("/a\r\n/b\n");
    EXPECT_EQ(settings::list_text(entries), "/a\n/b");
    EXPECT_EQ(settings::list_text(std::vector<fs::path>{}), "");
    // An entry that is not UTF-8 cannot be written as it is: it is left
    // out, never written as another path.
    const std::vector<fs::path> odd = {"/x/\xff", "/y"};
    EXPECT_EQ(settings::list_text(odd), "/y");
}

// What the reader cannot give back (a line feed inside, a carriage return
// before the next line feed, empty last lines) is never written, so a
// written list reads back as the list it was written from.
TEST(ListFile, AWrittenListReadsBackEqual) {
    const struct {
        std::vector<fs::path> entries;
        std::vector<std::string> written;
    } cases[] = {
        {{"/a\r", "/b"}, {"/b"}},
        {{"/b", "/a\r"}, {"/b"}},
        {{"/a\nb", "/c"}, {"/c"}},
        {{"/a", "", ""}, {"/a"}},
        {{"", "/a"}, {"", "/a"}},
        {{"/a", "", "/b"}, {"/a", "", "/b"}},
        {{""}, {}},
        {{"/a\rb", " /c ", "/d\t"}, {"/a\rb", " /c ", "/d\t"}},
        {{"/photos/caf\xE9.jpg", "/photos/caf\xC3\xA9.jpg"}, {"/photos/caf\xC3\xA9.jpg"}},
        {{"/b", "/caf\xE8"}, {"/b"}},
        {{"/b", "", "/caf\xE8"}, {"/b"}},
    };
    for (const auto& c : cases) {
        const std::string text = settings::list_text(c.entries);
        EXPECT_EQ(texts(settings::list_from_text(text)), c.written) << text;
        EXPECT_EQ(texts(settings::listable_entries(c.entries)), c.written) << text;
    }
}

TEST(ListFile, AChangeGivesTheEntriesTheFileHolds) {
    const fs::path dir = fs::temp_directory_path() / ("orvan-list-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const auto change = settings::change_list(dir / "recent.txt", {"/a\r", "/b", "/c\nd", "", ""});
    ASSERT_TRUE(change.saved);
    EXPECT_EQ(texts(change.entries), std::vector<std::string>{"/b"});
    EXPECT_EQ(texts(settings::read_list(dir / "recent.txt")), texts(change.entries));
    fs::remove_all(dir);
}

TEST(ListFile, PutFirstAndWithout) {
    std::vector<fs::path> list = {"/a", "/b", "/c"};
    EXPECT_EQ(texts(settings::put_first(list, "/c", 3)),
              (std::vector<std::string>{"/c", "/a", "/b"}));
    EXPECT_EQ(texts(settings::put_first(list, "//b/", 3)),
              (std::vector<std::string>{"//b/", "/a", "/c"}));
    EXPECT_EQ(texts(settings::put_first(list, "/d", 3)),
              (std::vector<std::string>{"/d", "/a", "/b"}));
    EXPECT_EQ(texts(settings::without(list, "/a/")), (std::vector<std::string>{"/b", "/c"}));
}

class SettingsSave : public SettingsFolder {};

TEST_F(SettingsSave, CreatesTheFolderAndWritesTheWholeText) {
    const fs::path file = dir_ / "edits" / "k.toml";
    ASSERT_TRUE(settings::save_text(file, "a = 1\n"));
    EXPECT_EQ(read(file), "a = 1\n");
    ASSERT_TRUE(settings::save_text(file, "b"));
    EXPECT_EQ(read(file), "b");
    // Nothing but the file is left in its folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()),
              1);
}

TEST_F(SettingsSave, ReadMissingOrNotUtf8GivesNothing) {
    EXPECT_FALSE(settings::read_text(dir_ / "none.toml"));
    write(dir_ / "latin1.txt", "caf\xe9");
    EXPECT_FALSE(settings::read_text(dir_ / "latin1.txt"));
    EXPECT_TRUE(settings::read_list(dir_ / "latin1.txt").empty());
    write(dir_ / "ok.txt", "");
    EXPECT_EQ(settings::read_text(dir_ / "ok.txt"), "");
}

TEST_F(SettingsSave, UnreadableFilesAreKeptAsideThreeAtMost) {
    const fs::path file = dir_ / "session.toml";
    const auto reads = [](std::string_view text) { return text.starts_with("ok"); };
    for (int i = 1; i <= 5; ++i) {
        write(file, "damaged " + std::to_string(i));
        ASSERT_TRUE(settings::save_text(file, "ok " + std::to_string(i), reads));
        EXPECT_EQ(read(file), "ok " + std::to_string(i));
    }
    // The newest three damaged files, newest first.
    EXPECT_EQ(read(settings::unreadable_copy(file, 1)), "damaged 5");
    EXPECT_EQ(read(settings::unreadable_copy(file, 2)), "damaged 4");
    EXPECT_EQ(read(settings::unreadable_copy(file, 3)), "damaged 3");
    EXPECT_FALSE(fs::exists(settings::unreadable_copy(file, 4)));
    EXPECT_EQ(settings::unreadable_copy(file, 2).filename(), "session.toml.unreadable-2");

    // A file that reads is replaced without a copy; so is one that is not
    // UTF-8 kept aside when no reader is given.
    ASSERT_TRUE(settings::save_text(file, "ok again", reads));
    EXPECT_EQ(read(settings::unreadable_copy(file, 1)), "damaged 5");
    const fs::path list = dir_ / "recent.txt";
    write(list, "/caf\xe9");
    ASSERT_TRUE(settings::save_text(list, "/a"));
    EXPECT_EQ(read(settings::unreadable_copy(list, 1)), "/caf\xe9");
}

TEST_F(SettingsSave, AFailedWriteIsReportedAndLeavesTheOldFile) {
    const fs::path file = dir_ / "slots.toml";
    write(file, "old");
    // The disk is full for this process: writes past 64 KiB fail.
    const int status = in_child([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const auto saved = settings::save_text(file, std::string(1 << 20, 'x'));
        ::_exit(saved ? 1 : saved.error().starts_with("could not write") ? 0 : 2);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read(file), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);

    // A folder that cannot be made fails the save the same way.
    write(root_ / "plain", "x");
    const auto saved = settings::save_text(root_ / "plain" / "sub" / "f.toml", "y");
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().starts_with("could not write")) << saved.error();
}

// The old file is whole whenever a save dies: here the save's process is
// stopped by the file-size limit in the middle of writing the new text.
TEST_F(SettingsSave, ASaveKilledWhileWritingLeavesTheOldFileWhole) {
    const fs::path file = dir_ / "session.toml";
    const std::string old_text = "photo = \"/a.jpg\"\n";
    write(file, old_text);
    const std::string big(1 << 20, 'x');
    const int status = in_child([&] {
        const rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        (void)settings::save_text(file, big);
        ::_exit(3);  // not reached: the write is killed first
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(read(file), old_text);
}

// And with the process killed at any moment of repeated saves, the file is
// always one whole text or the other.
TEST_F(SettingsSave, ASaveKilledAtAnyMomentLeavesAWholeFile) {
    const fs::path file = dir_ / "slots.toml";
    const std::string a(200000, 'a'), b(300000, 'b');
    write(file, a);
    for (int round = 0; round < 20; ++round) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            for (int i = 0;; ++i) (void)settings::save_text(file, i % 2 ? a : b);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500 + 731 * round));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        const std::string now = read(file);
        ASSERT_TRUE(now == a || now == b) << "round " << round << ": " << now.size() << " bytes";
    }
}

}  // namespace
}  // namespace orvan
