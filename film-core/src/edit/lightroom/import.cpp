// A Lightroom or Camera Raw preset imported as a look.

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "edit/lightroom/import.h"

namespace orvan::lightroom {
namespace {

// Old key and its 2012 counterpart. The pairs serve only to raise a note; the old values are not
// converted.
constexpr std::pair<std::string_view, std::string_view> kOldProcess[] = {
    {"Exposure", "Exposure2012"},
    {"Contrast", "Contrast2012"},
    {"HighlightRecovery", "Highlights2012"},
    {"FillLight", "Shadows2012"},
    {"Clarity", "Clarity2012"},
};

constexpr std::string_view kLocalCorrections[] = {"GradientBasedCorrections", "CircularGradientBasedCorrections",
                                                  "PaintBasedCorrections", "MaskGroupBasedCorrections"};

}  // namespace

// The first two are prefixes, so longer names that begin with them count as standard too; case
// matters.
bool is_standard_profile(std::string_view name) {
    return name.starts_with("Adobe Standard") || name.starts_with("Adobe Color") || name == "Embedded";
}

std::expected<PresetImport, std::string> import_preset(std::string_view text, std::string_view fallback_name,
                                                       const TableFinder& finder) {
    LightroomSettings settings = read_settings(text);
    if (settings.empty()) return std::unexpected(std::string("not a Lightroom or Camera Raw preset"));

    const std::optional<LookBlock> block = look_block(text, settings);
    TakenLook taken;
    // Has to run before the conversions, because it merges the look's settings into the map they
    // read.
    if (block) taken = take_look(settings, *block, finder);

    PresetImport out;
    EditParams& edit = out.look.params;
    if (taken.amount) edit.lut_strength = *taken.amount;

    for (const auto& [old_key, key] : kOldProcess) {
        const auto v = settings.finite_number(old_key);
        // An old value of 0 changes nothing and a finite 2012 value makes the old one irrelevant,
        // so neither is noted. The map is already merged here, so a 2012 key from the look counts
        // as well.
        if (v && *v != 0 && !settings.finite_number(key)) {
            push_note_once(out.not_carried, "light settings from before Lightroom 4");
            break;
        }
    }
    // The order of these calls is also the order of the notes in the description.
    convert_tone(settings, edit, out.not_carried);
    convert_colour(settings, edit, out.not_carried);
    convert_effects(settings, edit);

    // Messages about a standard profile are dropped; for any other look they are listed.
    if (!(block && is_standard_profile(block->name)))
        for (const std::string& m : taken.messages) push_note_once(out.not_carried, m);
    if (const auto camera = settings.text("CameraProfile"); camera && !is_standard_profile(*camera))
        push_note_once(out.not_carried, fmt::format("Profile: {}", *camera));
    // One note covers all kinds of local correction, so the search stops at the first key found.
    for (std::string_view key : kLocalCorrections)
        if (settings.contains(key)) {
            push_note_once(out.not_carried, "Masks");
            break;
        }

    // The fallback also applies when Name is present but blank, since text() then gives none.
    out.name = std::string(settings.text("Name").value_or(fallback_name));
    // Built after the last note is added; notes pushed later would be missing from it.
    out.look.description = out.not_carried.empty()
                               ? std::string("From Lightroom")
                               : fmt::format("From Lightroom; not carried: {}", fmt::join(out.not_carried, ", "));
    out.look.group = "From Lightroom";
    out.profile = std::move(taken.profile);
    return out;
}

}  // namespace orvan::lightroom
