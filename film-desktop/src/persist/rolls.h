#pragma once
// Rolls: folders of photos opened to pick the keepers. "rolls.txt" in the
// settings folder lists the roll folders, newest first, at most 20; each
// roll folder has a marks file "rolls/<key>.toml" (<key> the `path_key` of
// the folder's path, so "/a/b/" and "/a//b" share it) holding the stars and keep state of its frames and
// the file names taken off the roll. The marks file outlives the folder's
// entry in the list: reopening the same path brings its marks back.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "persist/settings_folder.h"
#include "toml/toml_form.h"

namespace orvan {

enum class Keep : std::uint8_t { undecided, bag, out };
inline constexpr std::array<std::string_view, 3> KEEP_NAMES = {"undecided", "bag", "out"};

struct Mark {
    std::uint8_t stars = 0;  // the roll page sets 0..5; read as stored
    Keep keep = Keep::undecided;

    bool operator==(const Mark&) const = default;
};

// The marks file of one roll. Only frames with a mark other than undecided
// with 0 stars have an entry. Unknown keys are skipped; a wrong type or an
// unknown `keep` spelling fails the whole file.
struct MarksFile {
    std::map<std::string, Mark> marks;  // by file name, in byte order
    std::set<std::string> removed;      // file names taken off the roll

    bool operator==(const MarksFile&) const = default;

    // `removed` first (only when not empty), then one table per marked file
    // under `marks` (an empty `marks` table when there is none).
    std::expected<std::string, std::string> to_toml() const;
    static toml_form::Result<MarksFile> from_toml(std::string_view text);
};

// One frame of a roll: the path of its photo file.
struct RollFrame {
    std::filesystem::path path;

    bool operator==(const RollFrame&) const = default;
};

struct Roll {
    std::filesystem::path folder;  // exactly as given to `open`
    std::vector<RollFrame> frames;
    MarksFile marks;
    std::filesystem::path marks_path;

    // The folder's regular files (links followed) whose extension equals
    // one of `extensions` ignoring ASCII case, sorted by their file names in
    // ASCII lower case (stably), without the removed names, with the roll's
    // marks (none when the marks file is missing or does not read). Fails
    // with the error of listing the folder.
    static std::expected<Roll, std::string> open(
        const std::filesystem::path& folder, std::span<const std::string_view> extensions,
        const std::filesystem::path& settings_folder = settings::settings_dir());

    // The mark of a photo by its file name (undecided with 0 stars when none).
    Mark mark(const std::filesystem::path& photo) const;
    // Records a mark (undecided with 0 stars removes the entry) and writes
    // the marks file.
    settings::Saved set_mark(const std::filesystem::path& photo, Keep keep, std::uint8_t stars);
    // Takes the frame off the roll for good (the photo file is not touched)
    // and writes the marks file.
    settings::Saved remove_frame(const std::filesystem::path& photo);
    // Writes the marks file from the marks and removed names.
    settings::Saved save_marks() const;
};

namespace rolls {

inline constexpr std::size_t MAX_LISTED = 20;

// settings / "rolls" / <path_key of folder>.toml
std::filesystem::path marks_path(
    const std::filesystem::path& folder,
    const std::filesystem::path& settings_folder = settings::settings_dir());

// The folders of "rolls.txt" as written (an empty list when it is missing);
// folders that no longer open are for the callers to leave out.
std::vector<std::filesystem::path> load_roll_list(
    const std::filesystem::path& settings_folder = settings::settings_dir());
// Puts `folder` in front of the list read from the file (an entry equal to
// it removed, at most 20 kept) and writes it.
settings::ListChange add_listed_roll(
    const std::filesystem::path& folder,
    const std::filesystem::path& settings_folder = settings::settings_dir());
// Takes `folder` out of the list; its marks file stays.
settings::ListChange remove_listed_roll(
    const std::filesystem::path& folder,
    const std::filesystem::path& settings_folder = settings::settings_dir());

}  // namespace rolls
}  // namespace orvan
