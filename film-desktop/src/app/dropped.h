#pragma once
// Files that reach the program from outside: dropped on the window or
// picked in a dialog. `examine` looks at a dropped path off the GUI thread
// (what it is, and the first bytes the decision needs); `decide_drop` then
// says what it is from its name and that look (a photo, a photo whose
// recipe gives its look, a Lightroom preset, a LUT, a preset, a stock, or
// nothing the program opens); `App::open_dropped` carries it out.
// `fixed_save_path` makes a name typed into a save dialog end in an
// extension the writer takes.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvan::drops {

// How much of a dropped JPEG is searched for a recipe code.
inline constexpr std::size_t RECIPE_SEARCH_BYTES = 262'144;

enum class DropKind : std::uint8_t {
    open_photo,    // open it on the develop page
    apply_recipe,  // a JPEG carrying a recipe: its look for the open photo
    import_xmp,    // a Lightroom preset
    load_lut,      // a .cube LUT
    load_preset,   // a look file
    use_stock,     // a stock file
    neither,       // a .toml that is neither a look nor a stock
    folder,        // a folder: opened as a roll from the roll page
    not_a_file,    // a pipe, a device, a socket: never read
    cannot_open,   // anything else
};

struct DropDecision {
    DropKind kind = DropKind::cannot_open;
    std::string code;  // the recipe code, for apply_recipe
    std::string why;   // for cannot_open: the reason, when there is one
};

// What a look at a dropped path found.
struct Examined {
    enum class Type : std::uint8_t { file, folder, other, unreadable };
    Type type = Type::unreadable;
    std::uintmax_t size = 0;  // a file's
    // The bytes the decision reads, when they read: a JPEG's first
    // RECIPE_SEARCH_BYTES, a .toml whole up to one byte past its cap.
    std::optional<std::string> head;
    std::string error;  // unreadable: the system's text
};

// The extension after the file name's last dot, ASCII letters lowered;
// empty when there is none.
std::string lower_extension(const std::filesystem::path& path);

// What the path is (its type, a file's size, or why it can't be looked
// at), without opening it.
Examined kind_of(const std::filesystem::path& path);

// Looks at a dropped path: its type, and for a JPEG or a .toml its first
// bytes. Only a regular file is opened, and without waiting for a writer,
// but the look itself may wait (a network folder that hangs), so it runs
// off the GUI thread.
Examined examine(const std::filesystem::path& path);

// What a dropped file is, from its name and its look. A JPEG's first
// RECIPE_SEARCH_BYTES are searched for a recipe code, which gives its look
// only when a photo is open and Shift is not held; a .toml is read as a look
// first, then as a stock.
DropDecision decide_drop(const std::filesystem::path& path, const Examined& file, bool photo_open,
                         bool shift);

// The status text of a drop refused (`file` the file's name); none for a
// file taken in, whose operation says what became of it.
std::optional<std::string> refusal(std::string_view file, const DropDecision& decision);

// The first bytes of a regular file, at most `limit`; empty when it does
// not read or is not a regular file (a pipe is never waited for).
std::string read_head(const std::filesystem::path& path, std::size_t limit);

// The path a save dialog's choice is written to: as chosen when its
// extension is one of `allowed` (ASCII case ignored), else the chosen name
// with ".{added}" after it, made unique in its folder.
std::filesystem::path fixed_save_path(const std::filesystem::path& chosen,
                                      std::span<const std::string_view> allowed,
                                      std::string_view added);

// The most bytes of one candidate profile read whole while a Lightroom
// preset's look table is searched for: a folder of downloads beside a
// preset may hold anything.
inline constexpr std::uintmax_t PROFILE_CANDIDATE_BYTES = std::uintmax_t{16} << 20;

// The text of a candidate profile file; none when it does not read or is
// larger than PROFILE_CANDIDATE_BYTES.
std::optional<std::string> read_candidate(const std::filesystem::path& path);

// The text of the first profile XMP whose settings define the look table
// `table`: the .xmp files of the LUT folders, then those beside the preset
// (any case of the extension, in name order).
std::optional<std::string> find_profile_xmp(const std::filesystem::path& preset,
                                            std::string_view table);

// The first .xmp file of the LUT folders whose bytes are `profile`'s; only
// files of the same size are read.
std::optional<std::filesystem::path> same_profile_file(std::string_view profile);

}  // namespace orvan::drops
