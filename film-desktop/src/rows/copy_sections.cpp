/*
 * Builds a new edit from a copy of the target and overwrites only what the chosen sections own.
 * Both look texts are parsed first, the sections are applied to the parsed target look or directly
 * to the edit, and the look is then written back as text. The look's name is settled last, as it
 * depends on the whole set of sections.
 */
#include "rows/copy_sections.h"

#include <algorithm>
#include <array>

#include "app/develop/sections.h"
#include "edit/settings/look.h"

namespace orvan::rows {

namespace {

using develop::Section;

Look read_or_default(const std::string& text) {
    auto look = Look::from_toml(text);
    return look ? std::move(*look) : Look{};
}

// The sections whose settings make up the look that the name stands for.
constexpr std::array<Section, 8> NAMING = {
    Section::film,         Section::light,  Section::colour, Section::lens_filters,
    Section::grain_halation, Section::print_toning, Section::detail, Section::look_tools,
};

}  // namespace

PhotoEdit copy_sections(const PhotoEdit& source, const PhotoEdit& target,
                        std::span<const Section> sections) {
    const Look from = read_or_default(source.look);
    Look to = read_or_default(target.look);
    PhotoEdit out = target;
    // A source without camera controls counts as one with the defaults, so copying from it resets
    // the target's camera settings instead of leaving them.
    const CameraControls from_camera = from.camera.value_or(CameraControls{});
    for (const Section s : sections) {
        for (const std::uint32_t slot : develop::section_controls(s))
            develop::set_slot_value(to.params, slot, develop::slot_value(from.params, slot));
        // The camera controls are created for each section, even one that sets none of them,
        // because c must refer to a real value.
        if (!to.camera) to.camera = CameraControls{};
        CameraControls& c = *to.camera;
        switch (s) {
            case Section::film:
                to.stock = from.stock;
                c.rating_thirds = from_camera.rating_thirds;
                c.process = from_camera.process;
                c.expired = from_camera.expired;
                break;
            case Section::masks: out.masks = source.masks; break;
            case Section::spot_removal: out.spots = source.spots; break;
            case Section::lens_filters:
                c.filter = from_camera.filter;
                c.effect = from_camera.effect;
                break;
            case Section::print_toning:
                c.toner = from_camera.toner;
                out.border = source.border;
                break;
            case Section::frame: out.framing = source.framing; break;
            case Section::look_tools: to.lut = from.lut; break;
            default: break;
        }
    }
    // A look that cannot be written keeps the target's text as it was.
    if (auto text = to.to_toml()) out.look = std::move(*text);
    // The order of the sections and repeats among them make no difference here; one missing
    // section leaves the target's own look name.
    const bool whole_look = std::all_of(NAMING.begin(), NAMING.end(), [&](Section n) {
        return std::find(sections.begin(), sections.end(), n) != sections.end();
    });
    if (whole_look) out.look_name = source.look_name;
    return out;
}

}  // namespace orvan::rows
