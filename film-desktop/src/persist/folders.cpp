/*
 * Locates the folders the program reads and writes from the running executable's path, the
 * environment and the password database, turning a failed probe into a fallback or an empty
 * result. `system_bases` gathers the two starting paths, `paths_of` combines them with an entry
 * name into a `DataFolders` pair, and the functions that list, look up or write take that pair and
 * try its user folder before its built-in one. The bases in `run_bases` and the pairs in `entry`
 * are static and last for the run. The pictures and downloads folders go another way, through the
 * text of user-dirs.dirs.
 */
#include "persist/folders.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include "glue/names.h"
#include "support/atomic_file.h"
#include "support/text_file.h"

namespace orvan::folders {

namespace fs = std::filesystem;

namespace {

// The error-code overload doesn't throw, so a path that is missing or cannot be examined simply
// counts as no folder.
bool is_dir(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

std::string_view without_leading_blanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

// The extension without its dot; a file name that only starts with a dot
// has none.
bool has_extension(const fs::path& p, std::string_view extension) {
    // The extension comes with its dot, as in ".toml", so the emptiness test must come before
    // `substr(1)`, which would throw on an empty string.
    const std::string ext = p.filename().extension().string();
    return !ext.empty() &&
           names::equal_ignoring_ascii_case(std::string_view(ext).substr(1), extension);
}

// An environment variable that names an absolute folder.
std::optional<fs::path> absolute_env(const char* name) {
    const char* v = std::getenv(name);
    // Unset and empty count alike. A relative value is turned down below, because it would change
    // meaning with the working directory.
    if (!v || !*v) return std::nullopt;
    fs::path p(v);
    if (!p.is_absolute()) return std::nullopt;
    return p;
}

}  // namespace

std::optional<fs::path> home_dir() {
    if (auto home = absolute_env("HOME")) return home;
    // No usable HOME: the password database's entry, as the system reports it.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // `sysconf` gives -1 when the system states no limit, hence the fixed size for that case.
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry is no error to `getpwuid_r`: it returns 0 and leaves `found` null,
    // so both are tested.
    if (::getpwuid_r(::getuid(), &entry, buf.data(), buf.size(), &found) != 0 || !found ||
        !found->pw_dir || found->pw_dir[0] != '/')
        return std::nullopt;
    // `pw_dir` points into `buf`, so the text must be copied into a path before the buffer goes
    // away.
    return fs::path(found->pw_dir);
}

namespace {

std::optional<fs::path> config_dir() {
    if (auto config = absolute_env("XDG_CONFIG_HOME")) return config;
    if (auto home = home_dir()) return *home / ".config";
    return std::nullopt;
}

}  // namespace

Bases system_bases() {
    Bases b;
    std::error_code ec;
    // The link names the real binary, so data beside it is found even when the program was started
    // through a symbolic link elsewhere.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && !exe.empty()) b.executable = std::move(exe);
    b.config = config_dir();
    return b;
}

const Bases& run_bases() {
    // The language makes this initialization run once even with several threads calling. A later
    // change to the environment goes unnoticed here.
    static const Bases bases = system_bases();
    return bases;
}

std::optional<fs::path> find_data_path(std::string_view name,
                                       const std::optional<fs::path>& exe_dir,
                                       const std::optional<std::string>& exe_stem) {
    const auto exists = [](const fs::path& p) {
        std::error_code ec;
        return fs::exists(p, ec);
    };
    if (!exe_dir) return std::nullopt;
    const fs::path entry{std::string(name)};
    // The root folder is its own parent, so "/" passes the first test and is stopped by the
    // second.
    const bool has_parent = exe_dir->has_parent_path() && exe_dir->parent_path() != *exe_dir;
    if (has_parent) {
        fs::path resources = exe_dir->parent_path() / "Resources" / entry;
        if (exists(resources)) return resources;
    }
    fs::path beside = *exe_dir / entry;
    if (exists(beside)) return beside;
    if (has_parent && exe_stem && !exe_stem->empty()) {
        // With an executable /opt/x/bin/app and the name "luts", the order is
        // /opt/x/Resources/luts, /opt/x/bin/luts, then /opt/x/lib/app/luts.
        fs::path lib = exe_dir->parent_path() / "lib" / *exe_stem / entry;
        if (exists(lib)) return lib;
    }
    return std::nullopt;
}

DataFolders paths_of(std::string_view name, const Bases& bases) {
    std::optional<fs::path> exe_dir;
    std::optional<std::string> exe_stem;
    if (bases.executable) {
        if (bases.executable->has_parent_path()) exe_dir = bases.executable->parent_path();
        if (bases.executable->has_stem()) exe_stem = bases.executable->stem().string();
    }
    DataFolders f;
    // The fallback is a relative path, so it resolves against the working directory at the time of
    // use.
    f.builtin = find_data_path(name, exe_dir, exe_stem).value_or(fs::path(std::string(name)));
    if (bases.config) f.user = *bases.config / "Orvan" / std::string(name);
    return f;
}

DataFolders paths_of(std::string_view name) { return paths_of(name, run_bases()); }

DataFolders entry(std::string_view name) {
    static constexpr std::array<std::string_view, 5> KEPT = {"presets", "stocks", "luts", "snaps",
                                                             "lensfun"};
    static std::array<std::once_flag, KEPT.size()> once;
    static std::array<DataFolders, KEPT.size()> folders;
    for (std::size_t i = 0; i < KEPT.size(); ++i) {
        if (KEPT[i] != name) continue;
        // Each slot has its own flag, so finding one entry doesn't hold up another. Once the call
        // returns, the slot is no longer written and can be copied without a lock.
        std::call_once(once[i], [&] { folders[i] = paths_of(name); });
        return folders[i];
    }
    return paths_of(name);
}

std::expected<fs::path, std::string> existing_copy(const DataFolders& folders,
                                                   std::string_view file) {
    if (folders.user) {
        // A name that is refused ends the lookup here with the error, before the disk is touched.
        auto user = files::join_plain(*folders.user, file);
        if (!user) return user;
        std::error_code ec;
        if (fs::exists(*user, ec)) return user;
    }
    return files::join_plain(folders.builtin, file);
}

std::vector<fs::path> list_files(const DataFolders& folders, std::string_view extension) {
    std::vector<fs::path> kept_paths;
    auto visit = [&](const fs::path& folder) {
        if (!is_dir(folder)) return;
        std::error_code ec;
        // A folder that cannot be opened sets `ec` and the loop doesn't start; an error midway
        // ends it and keeps the files found so far.
        fs::directory_iterator it(folder, ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            const fs::path& p = it->path();
            if (!has_extension(p, extension)) continue;
            // Whole file names are compared with case, unlike extensions: "a.toml" hides "a.toml"
            // but not "A.toml".
            const bool hidden =
                std::any_of(kept_paths.begin(), kept_paths.end(),
                            [&](const fs::path& k) { return k.filename() == p.filename(); });
            if (!hidden) kept_paths.push_back(p);
        }
    };
    // The user folder must be visited first, since the file already in the list is the one that
    // wins.
    if (folders.user) visit(*folders.user);
    visit(folders.builtin);
    std::stable_sort(kept_paths.begin(), kept_paths.end(),
                     [](const fs::path& a, const fs::path& b) {
                         return a.filename().native() < b.filename().native();
                     });
    return kept_paths;
}

fs::path dialog_start_dir(const DataFolders& folders, std::string_view extension) {
    if (folders.user && is_dir(*folders.user)) {
        std::error_code ec;
        fs::directory_iterator it(*folders.user, ec), end;
        for (; !ec && it != end; it.increment(ec))
            if (has_extension(it->path(), extension)) return *folders.user;
    }
    return folders.builtin;
}

fs::path writable_dir(const DataFolders& folders) {
    if (folders.user) {
        std::error_code ec;
        fs::create_directories(*folders.user, ec);
        // `create_directories` returns false for a folder that already exists, so success is
        // judged by the error code and a fresh look at the disk.
        if (!ec && is_dir(*folders.user)) return *folders.user;
    }
    return folders.builtin;
}

std::optional<fs::path> user_dir_from_text(std::string_view text, std::string_view key,
                                           const fs::path& home) {
    std::optional<fs::path> found;
    while (!text.empty()) {
        const std::size_t eol = text.find('\n');
        // On a last line without a newline `eol` is `npos`, and `substr` then takes all that is
        // left.
        std::string_view line = without_leading_blanks(text.substr(0, eol));
        text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
        if (!line.starts_with(key)) continue;
        line = without_leading_blanks(line.substr(key.size()));
        // This also rejects longer names that begin with the key: for "XDG_PICTURES_DIR" a line
        // "XDG_PICTURES_DIR_2=..." leaves "_2=...".
        if (line.empty() || line.front() != '=') continue;
        line = without_leading_blanks(line.substr(1));
        if (line.empty() || line.front() != '"') continue;
        line.remove_prefix(1);
        // The value as the shell reads it: backslash escapes, up to the
        // closing quote.
        std::string value;
        bool closed = false;
        for (std::size_t i = 0; i < line.size(); ++i) {
            // An escaped quote is added to the value instead of closing it. A backslash at the
            // very end of the line is kept as it is.
            if (line[i] == '\\' && i + 1 < line.size()) {
                value += line[++i];
            } else if (line[i] == '"') {
                closed = true;
                break;
            } else {
                value += line[i];
            }
        }
        // A line without its closing quote leaves an earlier assignment in force.
        if (!closed) continue;
        // The last assignment wins, as when the shell sources the file.
        if (value.starts_with("$HOME")) {
            std::string_view rest = std::string_view(value).substr(5);
            // "$HOMES/x" leaves "S/x", which belongs to another variable. The slashes of
            // "/Pictures" are stripped next, because joining an absolute path would replace
            // `home`.
            if (!rest.empty() && rest.front() != '/') continue;
            while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
            // A plain "$HOME" clears what an earlier line set.
            found = rest.empty() ? std::optional<fs::path>() : home / std::string(rest);
        } else if (value.starts_with('/')) {
            fs::path p(value);
            // Both sides are normalized for the comparison alone, so "/home/u/../u" equals
            // "/home/u"; the stored path keeps its spelling.
            found = p.lexically_normal() == home.lexically_normal() ? std::optional<fs::path>()
                                                                    : std::optional(p);
        }
    }
    return found;
}

namespace {

std::optional<fs::path> user_dir(std::string_view key) {
    const auto home = home_dir();
    const auto config = config_dir();
    // XDG_CONFIG_HOME can supply `config` without a home folder, so each is tested by itself.
    if (!home || !config) return std::nullopt;
    auto text = files::read_text(*config / "user-dirs.dirs");
    if (!text) return std::nullopt;
    return user_dir_from_text(*text, key, *home);
}

}  // namespace

std::optional<fs::path> pictures_dir() { return user_dir("XDG_PICTURES_DIR"); }
std::optional<fs::path> downloads_dir() { return user_dir("XDG_DOWNLOAD_DIR"); }

}  // namespace orvan::folders
