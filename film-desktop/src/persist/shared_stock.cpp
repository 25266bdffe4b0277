#include "persist/shared_stock.h"

#include <fmt/format.h>

#include <system_error>

#include "film/stock_file.h"
#include "glue/names.h"
#include "support/atomic_file.h"
#include "support/utf8.h"

namespace orvan::shared_stock {

namespace fs = std::filesystem;

// What follows the base of a shared stock file's name.
constexpr std::string_view SHARED_SUFFIX = "_shared.toml";

bool same_stock(const FilmStock& a, const FilmStock& b) {
    FilmStock renamed = b;
    renamed.name = a.name;
    return renamed == a;
}

std::string base_name(const std::optional<std::string>& look_stock) {
    if (!look_stock) return "recipe";
    std::string_view name = *look_stock;
    while (name.ends_with(".toml")) name.remove_suffix(5);
    if (name.empty() || names::equal_ignoring_ascii_case(name, "builtin")) return "recipe";
    std::string out;
    for (std::size_t i = 0; i < name.size();) {
        const utf8::Sequence s = utf8::decode(name, i);
        if (s.valid &&
            (s.code_point == '_' || s.code_point == '-' || names::is_alphanumeric(s.code_point)))
            out.append(name.substr(i, s.length));
        else
            out += '_';
        i += s.length;
    }
    return names::fitted_stem(out, std::string_view(SHARED_SUFFIX).size());
}

namespace {

enum class Lookup { free, taken, unknown };

// Free only when the system says the name does not exist: one that cannot
// be looked up (no permission, an I/O error) may hide a file.
Lookup look_up(const fs::path& p) {
    std::error_code ec;
    const auto type = fs::symlink_status(p, ec).type();
    if (type == fs::file_type::not_found) return Lookup::free;
    return type == fs::file_type::none ? Lookup::unknown : Lookup::taken;
}

// After this many names that could not be looked up the folder is not
// searched on.
constexpr unsigned UNKNOWN_LIMIT = 64;

}  // namespace

fs::path unique_path(const fs::path& wanted) {
    Lookup first = look_up(wanted);
    if (first == Lookup::free) return wanted;
    const std::string stem = utf8::lossy(wanted.stem().native());
    const std::string extension = utf8::lossy(wanted.extension().native());
    unsigned unknown = first == Lookup::unknown ? 1 : 0;
    for (unsigned n = 2;; ++n) {
        fs::path candidate = wanted.parent_path() / fmt::format("{}_{}{}", stem, n, extension);
        const Lookup l = look_up(candidate);
        if (l == Lookup::free) return candidate;
        // A folder that cannot be looked into: the last name tried, whose
        // write then fails with the system's reason (a file that cannot be
        // looked up cannot be replaced either).
        if (l == Lookup::unknown && ++unknown >= UNKNOWN_LIMIT) return candidate;
    }
}

std::expected<Kept, std::string> keep(const FilmStock& stock,
                                      const std::optional<std::string>& look_stock,
                                      std::span<const fs::path> stock_files,
                                      const folders::DataFolders& stocks) {
    for (const fs::path& file : stock_files) {
        auto listed = stock::load_stock(file);
        if (listed && same_stock(*listed, stock))
            return Kept{utf8::lossy(file.stem().native()), std::nullopt};
    }
    const fs::path folder = folders::writable_dir(stocks);
    const fs::path path =
        unique_path(folder / (base_name(look_stock) + std::string(SHARED_SUFFIX)));
    FilmStock shared = stock;
    shared.name = fmt::format("{} (shared)", stock.name);
    if (auto written = files::write_atomic(path, stock::to_toml(shared)); !written)
        return std::unexpected(std::move(written.error()));
    return Kept{utf8::lossy(path.stem().native()), path};
}

}  // namespace orvan::shared_stock
