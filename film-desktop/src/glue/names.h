#pragma once
// Name helpers shared by the pages and the settings records.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::names {

// One renamed preset, stock or LUT file: its old name and its current one.
struct Rename {
    std::string_view old_name;
    std::string_view new_name;
};

// Every rename, in the order they are tried (the first match wins).
std::span<const Rename> legacy_renames();

// The current name of a preset, stock or LUT file name (no folder part):
// an old name gives its new name, an old name without its extension gives
// the new name without its extension, any other name comes back unchanged.
// Names compare byte for byte.
std::string legacy_preset_name(std::string_view name);

// A favourite's look id ("preset:{}", "stock:{}") with its file name
// brought to the current name; other ids unchanged.
std::string legacy_look_id(std::string_view id);

// ASCII 'A'..'Z' lowered; every other byte unchanged.
std::string ascii_lowered(std::string_view text);
// Equal once ASCII letters are lowered.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);
// Every character lower-cased in full (invalid UTF-8 as U+FFFD), as the
// searches of the look lists compare texts.
std::string lowered(std::string_view text);

// ---- Texts of names ----
// Characters are Unicode scalar values decoded from UTF-8; an invalid
// sequence counts as one U+FFFD.

// ASCII letters and digits, and the characters Unicode counts as
// alphabetic or numeric (as the C library's UTF-8 classes know them).
bool is_alphanumeric(char32_t c);

// Appends one character per input character: ASCII letters lowered, ASCII
// letters and digits kept, every other character (non-ASCII ones whatever
// their length) as '_'. Nothing is collapsed or trimmed.
void slug_chars(std::string_view text, std::string& out);

// The words of a name, lower-cased in full: runs of ASCII letters and
// digits and of Unicode alphabetic or numeric characters; everything else
// separates them.
std::vector<std::string> slug_words(std::string_view name);

// The longest file name (in bytes) the file systems take.
inline constexpr std::size_t MAX_FILE_NAME_BYTES = 255;
// Room a stem leaves for the "_NN" a free name may add.
inline constexpr std::size_t FREE_NAME_SUFFIX_BYTES = 3;

// `stem` cut between characters so that it, `tail_bytes` more (its suffix
// and extension) and a free name's "_NN" fit in a file name; a '_' left at
// the cut goes too.
std::string fitted_stem(std::string_view stem, std::size_t tail_bytes);

// A look name as a file stem: its slug words joined by '_', fitted to take
// ".toml" (the longer of the extensions it is given); "lightroom_preset"
// when it has none.
std::string look_file_slug(std::string_view name);

// A file stem as display words, split at either separator (empty pieces
// dropped): "lut", "bw" and "nd" in any case written in capitals, any other
// word with its first character upper-cased in full and the rest kept.
std::vector<std::string> display_name_words(std::string_view stem, char32_t first, char32_t second);

// The readable name of a photo, preset or look file: its stem's display
// words (separators '_' and ' ') joined by one space; empty without a stem.
std::string display_name(const std::filesystem::path& path);

// At most `n` characters: a longer text becomes its first n − 1 characters,
// trailing white space removed, and "…".
std::string shorten_with_ellipsis(std::string_view text, std::size_t n);

// Two texts per extension, in order: ASCII lowered, then ASCII raised.
std::vector<std::string> lowercase_extensions(std::span<const std::string_view> extensions);

// Each path's text, invalid UTF-8 as U+FFFD.
std::vector<std::string> paths_to_strings(std::span<const std::filesystem::path> paths);

// A plain-text list read line by line: lines end at "\n", a "\r" before it
// is dropped, and a final "\n" gives no empty last line.
struct Lines {
    std::string_view rest;
    // The next line as written, or none at the end.
    std::optional<std::string_view> next();
};
// The next path of recent.txt that can be examined on disk (gone files and
// empty lines skipped), or none at the end.
std::optional<std::filesystem::path> recent_lines_next(Lines& lines);
// The next path of rolls.txt, every line as it is, or none at the end.
std::optional<std::filesystem::path> roll_lines_next(Lines& lines);

// The file name of each chosen frame as text (empty when it has none).
std::vector<std::string> merge_source_names(std::span<const std::filesystem::path> frames,
                                            std::span<const std::size_t> chosen);

// The first name when there is one, then every name of the list.
std::vector<std::string> font_family_names(const std::optional<std::string>& first,
                                           std::span<const std::string> names);

// How long ago, from an age in seconds: "just now" (under a minute), "{}
// min ago", "{} h ago", "yesterday" (under two days), "{} days ago".
std::string time_ago(std::uint64_t seconds);
// The same from the two times in whole seconds; a `then` after `now` is
// "just now".
std::string time_ago(std::uint64_t then, std::uint64_t now);

}  // namespace orvan::names
