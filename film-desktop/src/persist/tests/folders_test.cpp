/*
 * Checks how data folders are found, listed and chosen for writing, and how the config folder and
 * the user's own folders are read from the environment and from XDG text. The fixture tests build
 * small trees under `root_` and compare the paths that come back with it. The config test runs
 * each case in a child process, which hands its result back through a file. The last test passes
 * its text in directly and builds no tree.
 */
#include "persist/folders.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "persist/tests/settings_fixture.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;
using testing_settings::in_child;
using testing_settings::SettingsFolder;

class DataFolders : public SettingsFolder {
  protected:
    void dir(const fs::path& p) { fs::create_directories(root_ / p); }
    void file(const fs::path& p) { write(root_ / p, "x"); }
    // Keeps the order of `paths`, so comparing the result also checks how a listing is sorted.
    std::vector<std::string> names(const std::vector<fs::path>& paths) {
        std::vector<std::string> out;
        for (const auto& p : paths) out.push_back(fs::relative(p, root_).string());
        return out;
    }
};

TEST_F(DataFolders, BuiltInFolderIsTheFirstCandidateThatExists) {
    // Only "presets" exists in two places, so it is the entry that tests precedence: Resources
    // wins over the executable's folder. The others have one candidate or none.
    dir("App/Resources/presets");
    dir("App/bin/presets");
    dir("App/lib/prog/stocks");
    dir("App/bin/snaps");
    file("App/bin/luts");  // existence alone is tested, as for a folder
    const fs::path bin = root_ / "App" / "bin";
    const struct {
        const char* entry;
        const char* builtin;  // below root_, or "" for none
    } cases[] = {
        {"presets", "App/Resources/presets"},
        {"stocks", "App/lib/prog/stocks"},
        {"snaps", "App/bin/snaps"},
        {"luts", "App/bin/luts"},
        {"lensfun", ""},
    };
    for (const auto& c : cases) {
        const auto found = folders::find_data_path(c.entry, bin, std::string("prog"));
        EXPECT_EQ(found ? fs::relative(*found, root_).string() : "", c.builtin) << c.entry;
    }
    EXPECT_FALSE(folders::find_data_path("presets", std::nullopt, std::string("prog")));
    // "stocks" lies only under lib/prog, a place that cannot be named without the program's name.
    EXPECT_FALSE(folders::find_data_path("stocks", bin, std::nullopt));
    // At the root there is no parent: only <exe folder>/<name> is tried.
    EXPECT_EQ(folders::find_data_path("etc", fs::path("/"), std::string("prog")), fs::path("/etc"));
    EXPECT_FALSE(fs::exists(root_ / "App/bin/lensfun"));  // nothing is made

    // The first base is the path of the executable itself, where the calls above took its folder
    // and its name apart. No file bin/prog is made, so the path need not exist.
    const folders::Bases bases{bin / "prog", root_ / "config"};
    const auto presets = folders::paths_of("presets", bases);
    EXPECT_EQ(presets.builtin, root_ / "App/Resources/presets");
    EXPECT_EQ(presets.user, root_ / "config" / "Orvan" / "presets");
    // Nothing found: the bare entry name, relative to wherever the program runs.
    EXPECT_EQ(folders::paths_of("lensfun", bases).builtin, fs::path("lensfun"));
    // With neither base known, the built-in folder is the bare entry name and there is no user
    // folder.
    EXPECT_EQ(folders::paths_of("luts", folders::Bases{}), (folders::DataFolders{"luts", {}}));
}

TEST_F(DataFolders, ListFilesFromBothFoldersUserFirst) {
    file("user/Portra.toml");
    file("user/A.toml");
    file("user/readme.txt");
    file("builtin/Portra.toml");
    file("builtin/portra.toml");
    file("builtin/b.TOML");
    file("builtin/a.toml");
    file("builtin/.toml");
    dir("builtin/folder.toml");  // entries are not tested for being files
    const folders::DataFolders f{root_ / "builtin", root_ / "user"};
    // The user's Portra.toml hides the built-in file of exactly that name, while portra.toml
    // differs in case and stays. The extension matches in any case, so b.TOML is listed. The file
    // ".toml" is not: to std::filesystem a name whose only dot is the leading one has no
    // extension.
    EXPECT_EQ(
        names(folders::list_files(f, "toml")),
        (std::vector<std::string>{"user/A.toml", "user/Portra.toml", "builtin/a.toml",
                                  "builtin/b.TOML", "builtin/folder.toml", "builtin/portra.toml"}));
    // The wanted extension may be in any case too.
    EXPECT_EQ(names(folders::list_files(f, "TXT")), (std::vector<std::string>{"user/readme.txt"}));
    // Missing folders are skipped.
    EXPECT_TRUE(folders::list_files({root_ / "none", root_ / "nothing"}, "toml").empty());
}

TEST_F(DataFolders, LookupsFallBackToTheBuiltInFolder) {
    file("user/Portra.toml");
    file("user/readme.txt");
    dir("builtin");
    const folders::DataFolders f{root_ / "builtin", root_ / "user"};
    EXPECT_EQ(folders::existing_copy(f, "Portra.toml"), root_ / "user/Portra.toml");
    // Neither folder holds Gold.toml, yet the built-in path comes back, so a result does not prove
    // that the file exists.
    EXPECT_EQ(folders::existing_copy(f, "Gold.toml"), root_ / "builtin/Gold.toml");
    EXPECT_EQ(folders::existing_copy({root_ / "builtin", {}}, "Portra.toml"),
              root_ / "builtin/Portra.toml");
    // Joined to either folder this name would reach the existing user/Portra.toml, so the empty
    // result comes from the ".." in the name and not from a missing file.
    EXPECT_FALSE(folders::existing_copy(f, "../user/Portra.toml"));

    EXPECT_EQ(folders::dialog_start_dir(f, "toml"), root_ / "user");
    // The user folder exists but holds no .cube file, so the dialog starts in the built-in one.
    EXPECT_EQ(folders::dialog_start_dir(f, "cube"), root_ / "builtin");
    EXPECT_EQ(folders::dialog_start_dir({root_ / "builtin", {}}, "toml"), root_ / "builtin");
}

TEST_F(DataFolders, WritableFolderIsMadeOrTheBuiltInOne) {
    const folders::DataFolders f{root_ / "builtin", root_ / "config/Orvan/settings"};
    // None of the three nested folders was made by this test, so the call has to create the
    // parents as well.
    EXPECT_EQ(folders::writable_dir(f), root_ / "config/Orvan/settings");
    EXPECT_TRUE(fs::is_directory(root_ / "config/Orvan/settings"));
    EXPECT_EQ(folders::writable_dir({root_ / "builtin", {}}), root_ / "builtin");
    // A plain file where a parent folder should be makes creation fail for every user, even root,
    // which missing permissions would not.
    file("blocked");
    EXPECT_EQ(folders::writable_dir({root_ / "builtin", root_ / "blocked/settings"}),
              root_ / "builtin");
}

TEST_F(DataFolders, ConfigFolderFromTheEnvironment) {
    // Each case in a child of its own: the environment is the process's.
    const struct {
        const char* xdg;   // nullptr: unset
        const char* home;  // nullptr: unset
        std::string config;
    } cases[] = {
        {"/cfg", "/home/u", "/cfg"},
        {"", "/home/u", "/home/u/.config"},
        {"relative/cfg", "/home/u", "/home/u/.config"},
        {nullptr, "/home/u", "/home/u/.config"},
    };
    for (const auto& c : cases) {
        const fs::path out = root_ / "config.txt";
        const int status = in_child([&] {
            // The last argument replaces a value inherited from whoever runs the tests; with 0 an
            // inherited one would stay.
            c.xdg ? ::setenv("XDG_CONFIG_HOME", c.xdg, 1) : ::unsetenv("XDG_CONFIG_HOME");
            c.home ? ::setenv("HOME", c.home, 1) : ::unsetenv("HOME");
            const auto bases = folders::system_bases();
            // The path goes through a file because an exit status is only a small number; the
            // status tells whether the executable's path is known and absolute. `_exit` runs no
            // destructors, so the fixture is left for the parent to tear down.
            write(out, bases.config ? bases.config->string() : "none");
            ::_exit(bases.executable && bases.executable->is_absolute() ? 0 : 1);
        });
        // The last three cases expect the same text in the same file, so a child that stopped
        // before writing would leave a matching old result. The status shows that it got to the
        // end.
        EXPECT_EQ(status, 0);
        EXPECT_EQ(read(out), c.config) << (c.xdg ? c.xdg : "(unset)");
    }
}

TEST(UserDirs, PicturesAndDownloadsAsTheXdgFileNamesThem) {
    // Once C++ has read the escapes, the pictures line still has a backslash before each inner
    // quote, which the reader must remove. The music line has spaces around its name and equals
    // sign, and is still accepted.
    const std::string text =
        "# written by xdg-user-dirs-update\n"
        "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
        "XDG_DOWNLOAD_DIR=\"$HOME/\"\n"
        "XDG_PICTURES_DIR=\"$HOME/My \\\"Pictures\\\"\"\n"
        "  XDG_MUSIC_DIR = \"/srv/music\"\n"
        "XDG_VIDEOS_DIR=\"/home/u\"\n"
        "XDG_TEMPLATES_DIR=\"relative\"\n"
        "XDG_PUBLICSHARE_DIR=\"$HOMEx\"\n";
    // The same folder that the videos line spells out in full, so that case shows the home folder
    // being refused by its path and not just when written as $HOME.
    const fs::path home = "/home/u";
    const struct {
        const char* key;
        const char* dir;  // "" for none
    } cases[] = {
        {"XDG_DESKTOP_DIR", "/home/u/Desktop"},
        {"XDG_PICTURES_DIR", "/home/u/My \"Pictures\""},
        {"XDG_MUSIC_DIR", "/srv/music"},
        {"XDG_DOWNLOAD_DIR", ""},     // the home folder itself: none
        {"XDG_VIDEOS_DIR", ""},       // likewise
        {"XDG_TEMPLATES_DIR", ""},    // not a folder the file may give
        {"XDG_PUBLICSHARE_DIR", ""},  // not $HOME
        {"XDG_DOCUMENTS_DIR", ""},    // not in the file
    };
    for (const auto& c : cases) {
        const auto dir = folders::user_dir_from_text(text, c.key, home);
        EXPECT_EQ(dir ? dir->string() : "", c.dir) << c.key;
    }
}

}  // namespace
}  // namespace orvan
