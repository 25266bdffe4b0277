#pragma once
// Data folders: every file the program keeps outside the user's photos lives
// in one of six named entries ("settings", "presets", "stocks", "luts",
// "snaps", "lensfun"). Each entry has a built-in folder that ships beside the
// executable and is only read, and a user folder where the program writes:
// <config>/Orvan/<entry>, with <config> the XDG configuration folder
// ($XDG_CONFIG_HOME, or ~/.config). Neither folder needs to exist; every
// lookup tests the disk itself. Nothing here fails or reports: unknown
// system folders, missing and unreadable folders all fall back.

#include <array>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::folders {

inline constexpr std::array<std::string_view, 6> ENTRY_NAMES = {
    "settings", "presets", "stocks", "luts", "snaps", "lensfun",
};

// The two folders of one entry.
struct DataFolders {
    // Always set; the bare relative entry name when nothing beside the
    // executable holds it.
    std::filesystem::path builtin;
    // Absent when the system reports no configuration folder.
    std::optional<std::filesystem::path> user;

    bool operator==(const DataFolders&) const = default;
};

// What the folders are found from: the running executable and the user's
// configuration folder.
struct Bases {
    std::optional<std::filesystem::path> executable;
    std::optional<std::filesystem::path> config;
};

// The bases as the system reports them now.
Bases system_bases();
// The bases of this run: found once, on first use, then kept.
const Bases& run_bases();

// The first of <exe dir>/../Resources/<name>, <exe dir>/<name> and
// <exe dir>/../lib/<exe stem>/<name> that exists (one existence test each;
// a path that cannot be examined counts as absent), trying the first and
// the last only when the executable's folder has a parent; none when the
// executable's folder is unknown or no candidate exists.
std::optional<std::filesystem::path> find_data_path(
    std::string_view name, const std::optional<std::filesystem::path>& exe_dir,
    const std::optional<std::string>& exe_stem);

// The folders of an entry, probed now.
DataFolders paths_of(std::string_view name, const Bases& bases);
DataFolders paths_of(std::string_view name);

// The folders of an entry as the program uses them: "presets", "stocks",
// "luts", "snaps" and "lensfun" are found on the first use of each and kept
// for the run (their built-in folder is chosen once, safely from any
// thread); any other name, "settings" among them, is probed on every call.
DataFolders entry(std::string_view name);

// The user copy of a file when it exists, else the built-in copy (untested).
// Fails when `file` is not a plain file name.
std::expected<std::filesystem::path, std::string> existing_copy(const DataFolders& folders,
                                                                std::string_view file);

// The entry's files with an extension (given without the dot, compared
// ignoring ASCII case) from both folders; a user file hides a built-in file
// of the same name. Sorted by file name, byte by byte, stably.
std::vector<std::filesystem::path> list_files(const DataFolders& folders,
                                              std::string_view extension);

// The user folder when it holds a file of the kind, else the built-in one.
std::filesystem::path dialog_start_dir(const DataFolders& folders, std::string_view extension);

// The user folder, created with its parents; the built-in folder when there
// is none or it cannot be created.
std::filesystem::path writable_dir(const DataFolders& folders);

// The user's home folder, and the pictures and downloads folders as the XDG
// user folders name them (<config>/user-dirs.dirs); none when not reported.
// A user folder set to the home folder itself means "none" there.
std::optional<std::filesystem::path> home_dir();
std::optional<std::filesystem::path> pictures_dir();
std::optional<std::filesystem::path> downloads_dir();
// The folder a user-dirs.dirs text gives for a key ("XDG_PICTURES_DIR").
std::optional<std::filesystem::path> user_dir_from_text(std::string_view text, std::string_view key,
                                                        const std::filesystem::path& home);

}  // namespace orvan::folders
