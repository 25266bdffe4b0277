// `orvan-probe lrimport FILE.xmp [--luts DIR]`: imports a Lightroom or
// Camera Raw preset as the look library does (the file stem as the fallback
// name, tables looked for in the other .xmp files of its folder) and prints
// the look's file text, then "not carried: " and the list ("none" when
// empty). With DIR, the look profile the preset carries is saved there as
// "{profile name}.xmp" and the look names it as its LUT. On failure
// {"error": "<text>"} with exit code 1.

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "edit/lightroom/import.h"
#include "probe.h"
#include "probe_output.h"
#include "support/atomic_file.h"

namespace orvan::probe {

int lrimport(std::span<const std::string_view> args) {
    if (args.size() != 1 && !(args.size() == 3 && args[1] == "--luts")) {
        std::fputs("usage: orvan-probe lrimport FILE.xmp [--luts DIR]\n", stderr);
        return 2;
    }
    const std::filesystem::path file{std::string(args[0])};
    const auto text = lightroom::read_xmp_file(file);
    if (!text) return fail(text.error());
    const std::string stem = file.stem().string();
    auto imported = lightroom::import_preset(*text, stem.empty() ? "Lightroom preset" : stem,
                                             lightroom::folder_table_finder(file.parent_path().empty()
                                                                                ? std::filesystem::path(".")
                                                                                : file.parent_path()));
    if (!imported) return fail(imported.error());
    if (args.size() == 3 && imported->profile) {
        const auto name = lightroom::profile_file_name(imported->profile->name);
        if (!name) return fail(name.error());
        const auto saved = files::write_atomic(std::filesystem::path(std::string(args[2])) / *name,
                                               imported->profile->xmp);
        if (!saved) return fail(saved.error());
        imported->look.lut = *name;
    }
    const auto look = imported->look.to_toml();
    if (!look) return fail(look.error());
    const std::string out =
        fmt::format("{}not carried: {}\n", *look,
                    imported->not_carried.empty() ? std::string("none") : fmt::format("{}", fmt::join(imported->not_carried, ", ")));
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

}  // namespace orvan::probe
