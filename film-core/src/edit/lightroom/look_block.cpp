// The look block of an XMP text, its tables and the look profile read from it.

#include <fmt/format.h>

#include <algorithm>

#include "edit/lightroom/lightroom.h"
#include "edit/lightroom/profile.h"
#include "support/atomic_file.h"
#include "support/number_text.h"

namespace orvan::lightroom {
namespace {

// Ids are 32 hex digits in either letter case. The id becomes part of a settings key, "Table_"
// plus the id, so table_data refuses any other form as damaged before it searches.
bool is_table_id(std::string_view id) {
    return id.size() == 32 && std::ranges::all_of(id, [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

std::string text_or(const LightroomSettings& s, std::string_view key, std::string_view fallback) {
    return std::string(s.text(key).value_or(fallback));
}

}  // namespace

// Finds the look in one of two places. When the text is itself a look file, the block takes all of
// its settings at amount 1, with "Profile" standing in for a missing name. Otherwise the name, id
// and amount come from the Look element, and the result is empty when that element or its name is
// absent.
std::optional<LookBlock> look_block(std::string_view xmp, const LightroomSettings& settings) {
    if (settings.text("PresetType") == "Look")
        return LookBlock{text_or(settings, "Name", "Profile"), text_or(settings, "UUID", ""), settings, 1};
    const auto content = element_text(xmp, "Look");
    if (!content) return std::nullopt;
    const LightroomSettings own = read_settings(*content);
    const auto name = own.text("Name");
    if (!name) return std::nullopt;
    LookBlock block{std::string(*name), text_or(own, "UUID", ""), {}, 1};
    // An amount that does not read or is not finite leaves the 1 set above. Others are held to
    // 0..2, so 2.5 becomes 2 and -1 becomes 0.
    if (const auto t = own.text("Amount"))
        if (const auto a = number_text::read_float(*t); a && std::isfinite(*a))
            block.amount = std::clamp(*a, 0.0f, 2.0f);
    // Without this element the parameters stay empty, which take_look reports as a profile whose
    // own file is needed.
    if (const auto parameters = element_text(*content, "Parameters"))
        block.parameters = read_settings(*parameters);
    return block;
}

// Has three outcomes: an empty value when the block names no table under this key, the table's
// text when it is found, and an error when the id is malformed or no source holds the data.
// Callers must test the error before the inner optional.
std::expected<std::optional<std::string>, std::string> table_data(const LookBlock& block,
                                                                  std::string_view key,
                                                                  const LightroomSettings& settings,
                                                                  const TableFinder& finder) {
    const auto id = block.parameters.text(key);
    if (!id) return std::nullopt;
    if (!is_table_id(*id)) return std::unexpected(std::string("damaged"));
    const std::string data_key = "Table_" + std::string(*id);
    // The settings at hand are searched before the finder is asked, since the finder may have to
    // read other files.
    for (const LightroomSettings* s : {&settings, &block.parameters})
        if (const auto data = s->raw_text(data_key)) return std::string(*data);
    if (finder)
        if (const auto other = finder(*id)) {
            const LightroomSettings found = read_settings(*other);
            if (const auto data = found.raw_text(data_key)) return std::string(*data);
        }
    return std::unexpected(std::string("its own file is needed"));
}

// Passes no finder, so each table the look names must have its data in this same text. take_look
// uses this to test the text it has just written.
std::expected<profile::Profile, std::string> read_profile(std::string_view xmp) {
    const LightroomSettings settings = read_settings(xmp);
    const auto block = look_block(xmp, settings);
    if (!block) return std::unexpected(std::string("no Lightroom profile in this file"));
    const auto look = table_data(*block, "LookTable", settings, {});
    if (!look) return std::unexpected(look.error());
    const auto rgb = table_data(*block, "RGBTable", settings, {});
    if (!rgb) return std::unexpected(rgb.error());
    std::optional<profile::RgbTableText> rgb_table;
    // A table amount that is missing or not finite counts as 1.
    if (*rgb)
        rgb_table = profile::RgbTableText{**rgb, block->parameters.finite_number("RGBTableAmount").value_or(1.0f)};
    const std::vector<CurvePoint> curve = block->parameters.tone_curve_points();
    auto profile = profile::Profile::from_tables(*look ? std::optional<std::string_view>(**look) : std::nullopt,
                                                 rgb_table, curve);
    if (!profile) return std::unexpected(profile.error());
    profile->name = block->name;
    return profile;
}

// The returned finder owns its copy of the folder path and lists the folder anew on each call, so
// files added later are found too.
TableFinder folder_table_finder(std::filesystem::path folder) {
    return [folder = std::move(folder)](std::string_view id) -> std::optional<std::string> {
        std::error_code ec;
        std::vector<std::filesystem::path> files;
        // An error while opening or stepping through the folder ends the loop without a report,
        // and the files listed so far are still searched.
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (number_text::equals_lower(it->path().extension().string(), ".xmp")) files.push_back(it->path());
        // Directory order is unspecified; sorting makes the same file win each time when several
        // hold the table.
        std::ranges::sort(files);
        const std::string data_key = "Table_" + std::string(id);
        for (const auto& file : files) {
            auto text = read_xmp_file(file);
            // The plain text search spares parsing files that never mention the key. Parsing then
            // confirms that it is a real setting and not just words inside another value.
            if (text && text->find(data_key) != std::string::npos && read_settings(*text).raw_text(data_key))
                return std::move(*text);
        }
        return std::nullopt;
    };
}

// The test is made on the bare name, before the extension is added.
std::expected<std::string, std::string> profile_file_name(std::string_view name) {
    if (!files::is_plain_file_name(name))
        return std::unexpected(fmt::format("not a plain file name: {}", name));
    return std::string(name) + ".xmp";
}

}  // namespace orvan::lightroom
