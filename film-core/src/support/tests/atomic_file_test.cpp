/*
 * Tests file name checks and whole-file replacement, the latter on real files. The fixture gives
 * its tests an empty folder; they write a target, read it back and count the folder's entries,
 * since a leftover temporary would raise the count. The last tests drive the writer step by step
 * through create, write and commit, and check that the target stays as it was until commit.
 */
#include "support/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace orvan {
namespace {

namespace fs = std::filesystem;

TEST(PlainFileName, AcceptsOnlyNamesThatStayInTheirFolder) {
    const struct {
        const char* name;
        bool plain;
    } cases[] = {
        {"Portra.toml", true},
        {"look one.cube", true},
        {"ünïcode.toml", true},
        {"..hidden", true},
        {"", false},
        {".", false},
        {"..", false},
        {"a/b", false},
        {"/etc/passwd", false},
        {"a\\b", false},
        {"c:x", false},
        {"tab\there", false},
        {"line\nbreak", false},
        {"del\x7f", false},
    };
    // Both functions must agree on each name: join_plain gives a path exactly when
    // is_plain_file_name accepts.
    for (const auto& c : cases) {
        EXPECT_EQ(files::is_plain_file_name(c.name), c.plain) << c.name;
        const auto joined = files::join_plain("/data/luts", c.name);
        EXPECT_EQ(joined.has_value(), c.plain) << c.name;
        if (joined) {
            EXPECT_EQ(joined->parent_path(), fs::path("/data/luts")) << c.name;
        }
    }
}

class AtomicWrite : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        dir_ = fs::temp_directory_path() / ("orvan-atomic-" + std::to_string(::getpid()));
        // A run that ended before TearDown may have left files under a reused process id, which
        // would spoil the entry counts.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Binary mode returns the bytes as stored; a file that cannot be opened reads as an empty
    // string.
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::size_t entries() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), {}));
    }

    fs::path dir_;
};

TEST_F(AtomicWrite, ReplacesTheWholeFileAndLeavesNoTemporary) {
    const fs::path target = dir_ / "look.toml";
    ASSERT_TRUE(files::write_atomic(target, std::string_view("a much longer first text\n")));
    // The second text is shorter, so overwriting in place without truncating would leave a tail of
    // the first.
    ASSERT_TRUE(files::write_atomic(target, std::string_view("short\n")));
    EXPECT_EQ(read(target), "short\n");
    EXPECT_EQ(entries(), 1u);
}

// The temporary name is longer than the target's; for a target whose name
// is as long as a file name may be (255 bytes), or nearly, it is cut (between
// characters) so the write still goes through.
TEST_F(AtomicWrite, ATargetWithTheLongestNameIsWritten) {
    std::string cjk;
    for (int i = 0; i < 85; ++i) cjk += "\u6f22";  // 255 bytes
    // A 242-byte name is itself within the limit, but a temporary name more than 13 bytes longer
    // would pass 255.
    for (const std::string& name : {std::string(255, 'n'), std::string(242, 'n'), cjk}) {
        const fs::path target = dir_ / name;
        ASSERT_TRUE(files::write_atomic(target, std::string_view("first\n")));
        const auto again = files::write_atomic(target, std::string_view("second\n"));
        ASSERT_TRUE(again) << again.error();
        EXPECT_EQ(read(target), "second\n");
        EXPECT_EQ(entries(), 1u);
        // The next name must start from an empty folder for its count of one to hold.
        fs::remove(target);
    }
}

TEST_F(AtomicWrite, FailureNamesTheFileAndKeepsTheOldOne) {
    const fs::path target = dir_ / "look.toml";
    ASSERT_TRUE(files::write_atomic(target, std::string_view("kept\n")));
    // A folder in the target's place cannot be renamed over.
    const fs::path folder = dir_ / "busy";
    fs::create_directories(folder / "inside");
    const auto failed = files::write_atomic(folder, std::string_view("lost\n"));
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().find("could not write " + folder.string() + ": "), std::string::npos)
        << failed.error();
    const auto missing =
        files::write_atomic(dir_ / "no such folder" / "x.toml", std::string_view("x"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(read(target), "kept\n");
    // The two entries are look.toml and busy; the folder inside busy is not counted.
    EXPECT_EQ(entries(), 2u) << "the failed writes left a temporary file behind";
}

TEST_F(AtomicWrite, AReplacedFileKeepsItsPermissionsANewOneGetsTheUsualOnes) {
    const struct {
        const char* name;
        fs::perms before;
    } cases[] = {
        {"private", fs::perms::owner_read | fs::perms::owner_write},
        {"script", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                       fs::perms::others_read | fs::perms::others_exec},
        {"read_only", fs::perms::owner_read | fs::perms::group_read},
    };
    for (const auto& c : cases) {
        const fs::path target = dir_ / c.name;
        ASSERT_TRUE(files::write_atomic(target, std::string_view("old\n")));
        fs::permissions(target, c.before);
        // Renaming over a file needs write permission on its folder, not on the file, so even
        // read_only can be replaced.
        ASSERT_TRUE(files::write_atomic(target, std::string_view("new\n"))) << c.name;
        EXPECT_EQ(read(target), "new\n") << c.name;
        EXPECT_EQ(fs::status(target).permissions(), c.before) << c.name;
    }
    // The umask belongs to the whole process, so it is put back before an assertion can leave the
    // test. A mode of 0666 less 022 gives the 0644 expected below.
    const mode_t mask = ::umask(022);
    const fs::path fresh = dir_ / "fresh";
    const auto written = files::write_atomic(fresh, std::string_view("x"));
    ::umask(mask);
    ASSERT_TRUE(written);
    EXPECT_EQ(fs::status(fresh).permissions(), fs::perms::owner_read | fs::perms::owner_write |
                                                   fs::perms::group_read | fs::perms::others_read);
}

TEST_F(AtomicWrite, AWriteThatFailsOnTheWayLeavesTheOldFileWhole) {
    const fs::path target = dir_ / "look.toml";
    ASSERT_TRUE(files::write_atomic(target, std::string_view("kept\n")));
    // A file size limit below the new text makes the system refuse its
    // bytes half way (EFBIG), as a full disk would.
    ::rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // Passing the limit raises SIGXFSZ, which by default ends the process; when it is ignored, the
    // write returns an error instead.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    ::rlimit small = before;
    // Only the soft limit drops, because an unprivileged process could not raise a lowered hard
    // limit again.
    small.rlim_cur = 4;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string big(20000, 'x');
    const auto failed = files::write_atomic(target, big);
    ::setrlimit(RLIMIT_FSIZE, &before);
    // Limit and handler are restored before the assertions, since a failing ASSERT returns at once
    // and would leave them changed for later tests.
    std::signal(SIGXFSZ, old_handler);
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().find("could not write " + target.string() + ": "), std::string::npos)
        << failed.error();
    EXPECT_EQ(read(target), "kept\n");
    EXPECT_EQ(entries(), 1u) << "the failed write left a temporary file behind";
}

TEST_F(AtomicWrite, PiecesOfAnySizeArriveInOrder) {
    const fs::path target = dir_ / "photo.tif";
    auto file = files::AtomicFile::create(target, "part");
    ASSERT_TRUE(file) << file.error();
    EXPECT_TRUE(file->temporary_path().filename().string().starts_with(".photo.tif."));
    EXPECT_EQ(file->temporary_path().extension(), ".part");
    std::string want;
    // Around and across the buffer's size: small pieces, one that fills it,
    // one much larger.
    for (std::size_t n : {1u, 100u, 8091u, 8192u, 3u, 20000u, 0u, 5u}) {
        // The letter follows from the length, so swapped pieces show up: 100 % 26 is 22, which
        // gives 'w', and 8192 % 26 is 2, which gives 'c'.
        const std::string piece(n, static_cast<char>('a' + n % 26));
        want += piece;
        ASSERT_TRUE(file->write(std::as_bytes(std::span(piece.data(), piece.size()))));
    }
    EXPECT_FALSE(fs::exists(target));
    ASSERT_TRUE(file->commit());
    EXPECT_EQ(read(target), want);
    EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicWrite, UncommittedWritersLeaveTheTargetAndEachOtherAlone) {
    const fs::path target = dir_ / "photo.jpg";
    ASSERT_TRUE(files::write_atomic(target, std::string_view("old")));
    {
        auto a = files::AtomicFile::create(target, "part");
        auto b = files::AtomicFile::create(target, "part");
        ASSERT_TRUE(a && b);
        EXPECT_NE(a->temporary_path(), b->temporary_path());
        ASSERT_TRUE(a->write(std::as_bytes(std::span("new", 3))));
        // The old target and one temporary for each writer.
        EXPECT_EQ(entries(), 3u);
        // b commits without having written anything, so the target becomes empty; a is never
        // committed, and its temporary must be gone once the scope ends.
        ASSERT_TRUE(b->commit());
    }
    EXPECT_EQ(read(target), "");
    EXPECT_EQ(entries(), 1u);
}

}  // namespace
}  // namespace orvan
