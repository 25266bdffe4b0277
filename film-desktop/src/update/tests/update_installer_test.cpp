/*
 * Checks that installer files are written only into a folder private to the current user, under a
 * plain file name, and that formats map to their extensions. The fixture gives each test a scratch
 * folder, and the tests call write_installer on folders inside it with good and bad permissions. A
 * refusal is checked twice: by the returned error and by looking for files that should not be
 * there.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "update/installer.h"

namespace orvan::update {
namespace {

namespace fs = std::filesystem;

class UpdateInstaller : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and test name keep parallel runs apart; removing the folder first clears
        // what an interrupted run may have left.
        dir = fs::temp_directory_path() /
              fmt::format("orvan-installer-{}-{}", ::getpid(),
                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
    const std::vector<std::uint8_t> bytes{'p', 'k', 'g'};
};

TEST_F(UpdateInstaller, WritesIntoAFolderOfThisUserAlone) {
    const auto path = write_installer(dir / "updates", "orvan-0.1.5.deb", bytes);
    ASSERT_TRUE(path.has_value()) << path.error();
    EXPECT_EQ(*path, dir / "updates" / "orvan-0.1.5.deb");
    EXPECT_EQ(fs::status(dir / "updates").permissions() & fs::perms::all, fs::perms::owner_all);
    std::ifstream in(*path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "pkg");
    // Again over the first: replaced whole.
    EXPECT_TRUE(write_installer(dir / "updates", "orvan-0.1.5.deb", bytes).has_value());
}

TEST_F(UpdateInstaller, RefusesFoldersOthersCouldChange) {
    // The mode is set by chmod afterwards, because the umask would trim the bits given at
    // creation.
    fs::create_directories(dir / "open");
    ::chmod((dir / "open").c_str(), 0777);
    fs::create_directories(dir / "real");
    ::chmod((dir / "real").c_str(), 0700);
    fs::create_directory_symlink(dir / "real", dir / "link");
    struct Case {
        const char* name;
        fs::path folder;
        std::string file;
        // An empty text means that the refusal is checked but not its wording.
        std::string error;
    } cases[] = {
        {"open to all", dir / "open", "orvan.deb",
         fmt::format("the folder {} is not private to this user", (dir / "open").string())},
        {"a link", dir / "link", "orvan.deb",
         fmt::format("the folder {} is not private to this user", (dir / "link").string())},
        {"a name that climbs", dir / "real", "../orvan.deb", ""},
    };
    for (const auto& c : cases) {
        const auto path = write_installer(c.folder, c.file, bytes);
        ASSERT_FALSE(path.has_value()) << c.name;
        if (!c.error.empty()) {
            EXPECT_EQ(path.error(), c.error) << c.name;
        }
    }
    // "../orvan.deb" from the real folder would land here. The next line also covers the link,
    // which points to that same folder.
    EXPECT_FALSE(fs::exists(dir / "orvan.deb"));
    EXPECT_TRUE(fs::is_empty(dir / "real"));
}

TEST(UpdateInstallerFormat, ExtensionsByFormat) {
    EXPECT_EQ(installer_extension("nsis").value(), ".exe");
    EXPECT_EQ(installer_extension("wix").value(), ".msi");
    EXPECT_EQ(installer_extension("deb").value(), ".deb");
    EXPECT_EQ(installer_extension("appimage").value(), ".AppImage");
    EXPECT_EQ(installer_extension("sh").error(), "unsupported installer format: sh");
}

}  // namespace
}  // namespace orvan::update
