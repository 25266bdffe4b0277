#include "persist/settings_folder.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "glue/names.h"
#include "persist/folders.h"
#include "support/atomic_file.h"
#include "support/os_error.h"
#include "support/text_file.h"
#include "support/utf8.h"

namespace orvan::settings {

fs::path settings_dir() { return folders::writable_dir(folders::paths_of("settings")); }

// ---- Naming ----

std::string path_text(const fs::path& path) { return utf8::lossy(path.native()); }

std::uint64_t fnv1a(std::string_view bytes) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char b : bytes) {
        h ^= b;
        h *= 0x100000001b3ull;
    }
    return h;
}

namespace {

std::string key_of_bytes(const fs::path& path) {
    return fmt::format("{:016x}", fnv1a(path.native()));
}

// The key files had before keys were taken of the bytes: of the text with
// replacement characters (the same key for a path that is UTF-8).
std::string key_of_text(const fs::path& path) {
    return fmt::format("{:016x}", fnv1a(path_text(path)));
}

// A path's components as the platform's path type sees them.
struct Components {
    bool rooted = false;
    std::vector<std::string_view> names;
};

Components components_of(std::string_view s) {
    Components c;
    c.rooted = !s.empty() && s.front() == '/';
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t end = std::min(s.find('/', i), s.size());
        const std::string_view part = s.substr(i, end - i);
        // "." counts only as the very start of a relative path.
        if (!part.empty() && (part != "." || i == 0)) c.names.push_back(part);
        i = end + 1;
    }
    return c;
}

}  // namespace

bool paths_equal(const fs::path& a, const fs::path& b) {
    const Components x = components_of(a.native()), y = components_of(b.native());
    return x.rooted == y.rooted && x.names == y.names;
}

fs::path normal_form(const fs::path& path) {
    const Components c = components_of(path.native());
    std::string out = c.rooted ? "/" : "";
    for (std::size_t i = 0; i < c.names.size(); ++i) {
        if (i > 0) out += '/';
        out += c.names[i];
    }
    return fs::path(std::move(out));
}

std::string path_key(const fs::path& path) { return key_of_bytes(normal_form(path)); }

namespace {

// A name an older spelling of a path gave its file, and the other path
// whose own key is that name, when there is one: a path that is not UTF-8
// was keyed as its text with replacement characters, and that text, when
// it is a normal form, is a path of its own (spelled with U+FFFD) that
// names the same file.
struct OlderName {
    std::string key;
    std::optional<fs::path> owner;
};

std::vector<OlderName> older_names(const fs::path& path) {
    const fs::path normal = normal_form(path);
    std::vector<std::string> seen = {key_of_bytes(normal)};
    std::vector<OlderName> out;
    // Older spellings: the text of the normal form, as held, and a folder
    // picked with its trailing separator.
    for (const fs::path& old : {normal, path, fs::path(normal.native() + "/")}) {
        std::string k = key_of_text(old);
        if (std::find(seen.begin(), seen.end(), k) != seen.end()) continue;
        seen.push_back(k);
        fs::path text(path_text(old));
        // (Not the path's own normal form: that key was its own, seen above.)
        const bool anothers = normal_form(text).native() == text.native();
        out.push_back({std::move(k), anothers ? std::optional(std::move(text)) : std::nullopt});
    }
    return out;
}

fs::path named(const fs::path& dir, std::string_view key, std::string_view extension) {
    return dir / (std::string(key) + std::string(extension));
}

bool file_there(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

// Whether anything of that name is there; a look that fails (no access to
// the folder) counts as there, so the file is not taken from its owner.
bool maybe_there(const fs::path& p) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(p, ec);
    return st.type() == fs::file_type::none || fs::exists(st);
}

}  // namespace

std::vector<fs::path> keyed_files(const fs::path& dir, const fs::path& path,
                                  std::string_view extension) {
    std::vector<fs::path> out = {named(dir, path_key(path), extension)};
    for (const OlderName& old : older_names(path))
        if (!old.owner) out.push_back(named(dir, old.key, extension));
    return out;
}

fs::path keyed_file_to_read(const fs::path& dir, const fs::path& path, std::string_view extension) {
    const fs::path own = named(dir, path_key(path), extension);
    if (file_there(own)) return own;
    for (const OlderName& old : older_names(path)) {
        // Beside the photo that owns the name, the file is that photo's.
        if (old.owner && maybe_there(*old.owner)) continue;
        const fs::path file = named(dir, old.key, extension);
        if (file_there(file)) return file;
    }
    return own;
}

std::optional<std::string> file_name_text(const fs::path& path) {
    const Components c = components_of(path.native());
    if (c.names.empty() || c.names.back() == "." || c.names.back() == "..") return std::nullopt;
    return utf8::lossy(c.names.back());
}

std::string file_name_or_path_text(const fs::path& path) {
    if (auto name = file_name_text(path)) return std::move(*name);
    return path_text(path);
}

// ---- Loading and saving ----

std::optional<std::string> read_text(const fs::path& file) {
    auto text = files::read_text(file);
    if (!text) return std::nullopt;
    return std::move(*text);
}

fs::path unreadable_copy(const fs::path& file, int n) {
    return file.parent_path() / fmt::format("{}.unreadable-{}", file.filename().string(), n);
}

namespace {

// Moves `file` to its first unreadable copy, shifting the older ones and
// dropping the oldest.
Saved set_aside(const fs::path& file) {
    std::error_code ec;
    fs::remove(unreadable_copy(file, KEPT_UNREADABLE), ec);
    for (int n = KEPT_UNREADABLE - 1; n >= 1; --n)
        if (fs::exists(unreadable_copy(file, n), ec))
            fs::rename(unreadable_copy(file, n), unreadable_copy(file, n + 1), ec);
    if (std::rename(file.c_str(), unreadable_copy(file, 1).c_str()) != 0)
        return std::unexpected(fmt::format("could not keep the unreadable {}: {}", file.string(),
                                           files::os_error(errno)));
    return {};
}

}  // namespace

Saved save_text(const fs::path& file, std::string_view text,
                const std::function<bool(std::string_view)>& reads) {
    std::error_code ec;
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
    if (fs::exists(fs::symlink_status(file, ec))) {
        const auto old = read_text(file);
        if (!old || (reads && !reads(*old)))
            if (auto moved = set_aside(file); !moved) return moved;
    }
    return files::write_atomic(file, text);
}

// ---- List files ----

std::vector<fs::path> list_from_text(std::string_view text) {
    std::vector<fs::path> out;
    names::Lines lines{text};
    while (auto path = names::roll_lines_next(lines)) out.push_back(std::move(*path));
    return out;
}

std::vector<fs::path> listable_entries(std::span<const fs::path> entries) {
    std::vector<fs::path> out;
    for (const fs::path& e : entries) {
        const std::string& text = e.native();
        if (utf8::valid(text) && text.find('\n') == std::string::npos && !text.ends_with('\r'))
            out.push_back(e);
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

std::string list_text(std::span<const fs::path> entries) {
    std::string out;
    const std::vector<fs::path> kept = listable_entries(entries);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i) out += '\n';
        out += kept[i].native();
    }
    return out;
}

std::vector<fs::path> read_list(const fs::path& file) {
    auto text = read_text(file);
    if (!text) return {};
    return list_from_text(*text);
}

Saved save_list(const fs::path& file, std::span<const fs::path> entries) {
    return save_text(file, list_text(entries));
}

ListChange change_list(const fs::path& file, std::vector<fs::path> entries) {
    ListChange change{listable_entries(entries), {}};
    change.saved = save_list(file, change.entries);
    return change;
}

std::vector<fs::path> without(std::vector<fs::path> entries, const fs::path& path) {
    std::erase_if(entries, [&](const fs::path& e) { return paths_equal(e, path); });
    return entries;
}

std::vector<fs::path> put_first(std::vector<fs::path> entries, const fs::path& path,
                                std::size_t limit) {
    entries = without(std::move(entries), path);
    entries.insert(entries.begin(), path);
    if (entries.size() > limit) entries.resize(limit);
    return entries;
}

}  // namespace orvan::settings
