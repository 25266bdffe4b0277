#pragma once
// The settings folder and the rules every file in it follows.
//
// Where: the writable folder of the "settings" data entry, asked for again
// on every load and save (asking creates it). A file that belongs to one
// photo or folder is named by `path_key` of that path's normal form, so two
// spellings of one path (a doubled or a trailing separator) share their
// files. The key is taken of the path's bytes (a file name need not be
// UTF-8), so two photos never share one. Files written when the key was
// taken of the spelling as held, or of the text with replacement
// characters, are still found when read (`keyed_file_to_read`), but never
// one that another photo's own key names while that photo is there, and
// removing never deletes one.
//
// Loading: the whole file is read as UTF-8 and mapped onto its record; a
// missing file, a read error, bytes that are not UTF-8 or any reading error
// give the caller that file's default, silently.
//
// Saving: the whole text is built first (a record that cannot be written
// leaves the old file as it was), the folder is created, and the text goes
// through the atomic writer (a temporary file in the same folder, synced,
// then renamed), so a crash or a full disk never leaves a damaged file.
// A file already there that does not read is first moved aside as
// "<name>.unreadable-1" (the older copies shift to -2 and -3; at most three
// are kept), so a save never silently replaces what a newer version, or a
// damaged disk, left there. Saves return their result.
//
// List files ("recent.txt", "rolls.txt"): UTF-8, one path per line (a path
// that is not UTF-8 is left out), joined by single line feeds with none
// after the last; read back at line feeds,
// one carriage return before a line feed dropped, no entry after a final
// line feed. Paths read from any settings file are outside input: callers
// open them as they stand and never join them into other folders unchecked.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::settings {

namespace fs = std::filesystem;

// What a save gives: nothing, or the error text ("could not write {}: {}").
using Saved = std::expected<void, std::string>;

// The settings folder, created (with its parents) when missing; the
// built-in "settings" folder when the user's cannot be made. Never fails.
fs::path settings_dir();

// ---- Naming ----

// A path's text: its bytes with each maximal invalid UTF-8 sequence
// replaced by U+FFFD.
std::string path_text(const fs::path& path);

// 64-bit FNV-1a.
std::uint64_t fnv1a(std::string_view bytes);
// The path as `paths_equal` sees it: the root, then the named parts joined
// by single separators (doubled and trailing separators and inner "."
// parts dropped). Nothing else changes: not made absolute, ".." kept.
fs::path normal_form(const fs::path& path);
// The 16 lower-case hexadecimal digits of `fnv1a` of the bytes of the
// path's normal form (for a UTF-8 path, of its text).
std::string path_key(const fs::path& path);
// The file `dir / (<key> + extension)` that holds what belongs to `path`:
// the one named by `path_key` when it exists; else, when one exists, the one
// named by the key of the text of the normal form, of the spelling as held
// or of the normal form with a trailing separator (the names files had
// before keys were normalised and taken of the bytes), each key of the
// text with replacement characters; else the one named by `path_key`.
// An older name that is another path's own key (a path that is not UTF-8
// has, as its text, the key of the path spelled with U+FFFD) is read only
// while nothing of that other path's name exists: beside it, the file is
// its own.
fs::path keyed_file_to_read(const fs::path& dir, const fs::path& path, std::string_view extension);
// The names the path's file may have in `dir` that are the path's alone,
// for deleting all of them: the `path_key` one first, then the older
// spellings' that are no other path's own key.
std::vector<fs::path> keyed_files(const fs::path& dir, const fs::path& path,
                                  std::string_view extension);

// Equality by components: the root, then each named part as exact text;
// doubled and trailing separators and "." parts (other than a leading one)
// do not count. Never touches the file system.
bool paths_equal(const fs::path& a, const fs::path& b);

// The last named part of a path as text; none for a path that ends in
// "..", a bare root or an empty path.
std::optional<std::string> file_name_text(const fs::path& path);
// The file name as text, or the whole path's text when it has none.
std::string file_name_or_path_text(const fs::path& path);

// ---- Loading and saving ----

// The whole file as text, or none for a missing or unreadable file or one
// that is not UTF-8.
std::optional<std::string> read_text(const fs::path& file);

// Writes `text` as `file` by the rules above, creating its folder first.
// `reads` tells whether the text of a file already there still reads; when
// it does not, that file is moved aside first. Without `reads` any UTF-8
// text counts as readable.
Saved save_text(const fs::path& file, std::string_view text,
                const std::function<bool(std::string_view)>& reads = {});

// How many unreadable copies of one file are kept beside it.
inline constexpr int KEPT_UNREADABLE = 3;
// The name of the n-th unreadable copy of `file` (1 is the newest).
fs::path unreadable_copy(const fs::path& file, int n);

// A record file, loaded and saved by the rules above. R has
// `static std::expected<R, E> from_toml(std::string_view)` and
// `std::expected<std::string, std::string> to_toml() const`.
template <class R>
std::optional<R> load_record(const fs::path& file) {
    auto text = read_text(file);
    if (!text) return std::nullopt;
    auto record = R::from_toml(*text);
    if (!record) return std::nullopt;
    return std::move(*record);
}

template <class R>
Saved save_record(const fs::path& file, const R& record) {
    auto text = record.to_toml();
    if (!text) return std::unexpected(std::move(text.error()));
    return save_text(file, *text,
                     [](std::string_view old) { return R::from_toml(old).has_value(); });
}

// ---- List files ----

std::vector<fs::path> list_from_text(std::string_view text);
// What a list file of `entries` holds: the entries that read back as they
// were written, in order. Left out are an entry that is not UTF-8 (a list
// file is UTF-8 text, and its replaced text would be another path), one
// that holds a line feed or ends in a carriage return (which the reader
// drops before a line feed), and empty entries after the last other one
// (the reader gives no entry after a final line feed).
std::vector<fs::path> listable_entries(std::span<const fs::path> entries);
// The listable entries joined by line feeds: an entry the reader could not
// give back is left out, never written changed.
std::string list_text(std::span<const fs::path> entries);
// The list in `file`; empty when the file is missing or does not read.
std::vector<fs::path> read_list(const fs::path& file);
Saved save_list(const fs::path& file, std::span<const fs::path> entries);

// What a change of a list file gives: the new list (its listable entries,
// as the file now holds them), and how its save went.
struct ListChange {
    std::vector<fs::path> entries;
    Saved saved;
};
// Writes `entries` as the list file `file` and gives both.
ListChange change_list(const fs::path& file, std::vector<fs::path> entries);

// `entries` without every path equal to `path`, then `path` in front, cut
// to at most `limit` entries.
std::vector<fs::path> put_first(std::vector<fs::path> entries, const fs::path& path,
                                std::size_t limit);
// `entries` without every path equal to `path`.
std::vector<fs::path> without(std::vector<fs::path> entries, const fs::path& path);

}  // namespace orvan::settings
