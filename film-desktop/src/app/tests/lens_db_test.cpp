// The lens database of the user's and the built-in "lensfun" folders: the
// user's entries first, damaged files left out, and one reading per
// process however many threads ask at once. The counts of Debian's lensfun
// file are xmllint's.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <thread>
#include <vector>

#include "app/lens_profile.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;

const fs::path REAL_FILE = "/usr/share/lensfun/version_1/mil-tokina.xml";

long xmllint_count(const fs::path& file, const std::string& xpath) {
    const std::string command =
        "xmllint --xpath 'count(" + xpath + ")' '" + file.string() + "' 2>/dev/null";
    std::FILE* p = ::popen(command.c_str(), "r");
    if (!p) return -1;
    long n = -1;
    if (std::fscanf(p, "%ld", &n) != 1) n = -1;
    ::pclose(p);
    return n;
}

void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

std::string one_lens(const std::string& model) {
    return "<lensdatabase version=\"1\"><lens><maker>Mine</maker><model>" + model +
           "</model><mount>Sony E</mount></lens></lensdatabase>";
}

class LensDb : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("orvan-lens-db-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "builtin");
        fs::copy_file(REAL_FILE, root_ / "builtin" / REAL_FILE.filename());
    }
    void TearDown() override { fs::remove_all(root_); }
    fs::path root_;
};

TEST_F(LensDb, TheUsersEntriesComeFirstAndADamagedFileIsLeftOut) {
    const long real_lenses = xmllint_count(REAL_FILE, "/lensdatabase/lens");
    const long real_mounts = xmllint_count(REAL_FILE, "/lensdatabase/mount");
    ASSERT_GT(real_lenses, 0);
    write(root_ / "builtin" / "broken.xml", "<lensdatabase><lens><model>Cut");
    write(root_ / "user" / "a-mine.xml", one_lens("Mine 50mm f/2"));
    write(root_ / "user" / "b-broken.xml", "not xml at all <<");

    // No user folder: the built-in folder alone.
    const LensDatabase builtin_only = lens_profile::load_lens_db({root_ / "builtin", std::nullopt});
    EXPECT_EQ(static_cast<long>(builtin_only.lenses.size()), real_lenses);
    EXPECT_EQ(static_cast<long>(builtin_only.mounts.size()), real_mounts);

    // A user folder: its lens first, then every built-in lens; a lens in
    // both folders is there twice.
    fs::copy_file(REAL_FILE, root_ / "user" / REAL_FILE.filename());
    const LensDatabase both = lens_profile::load_lens_db({root_ / "builtin", root_ / "user"});
    ASSERT_EQ(static_cast<long>(both.lenses.size()), 1 + 2 * real_lenses);
    EXPECT_EQ(both.lenses.front().model.front(), "Mine 50mm f/2");
    EXPECT_EQ(both.lenses[1], builtin_only.lenses.front());
    EXPECT_EQ(both.lenses[1 + static_cast<std::size_t>(real_lenses)], builtin_only.lenses.front());

    // Neither folder: an empty database, and no failure.
    const LensDatabase none = lens_profile::load_lens_db({root_ / "nowhere", root_ / "nor here"});
    EXPECT_TRUE(none.lenses.empty() && none.cameras.empty() && none.mounts.empty());
}

TEST_F(LensDb, ThreadsAskingAtOnceShareOneReadingKeptForTheRun) {
    // The program's folders: this test's configuration folder holds the
    // user's "lensfun".
    const fs::path config = root_ / "config";
    write(config / "Orvan" / "lensfun" / "mine.xml", one_lens("Mine 35mm f/1.4"));
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);

    std::vector<const LensDatabase*> seen(8, nullptr);
    {
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < seen.size(); ++i)
            threads.emplace_back([&seen, i] { seen[i] = &lens_profile::lens_db(); });
    }
    for (const LensDatabase* db : seen) EXPECT_EQ(db, seen.front());
    const std::size_t first = seen.front()->lenses.size();
    ASSERT_GE(first, 1u);
    EXPECT_EQ(seen.front()->lenses.front().model.front(), "Mine 35mm f/1.4");

    // A profile added while the program runs waits for the next start.
    write(config / "Orvan" / "lensfun" / "more.xml", one_lens("Mine 85mm f/1.8"));
    EXPECT_EQ(lens_profile::lens_db().lenses.size(), first);
    EXPECT_EQ(lens_profile::load_lens_db(folders::entry("lensfun")).lenses.size(), first + 1);
    // The photo lookup reads the same database.
    EXPECT_EQ(&lens_profile::lens_db(), seen.front());
}

}  // namespace
}  // namespace orvan
