/*
 * Builds a new edit from the target by laying chosen sections of the source over it. The looks are
 * parsed from text, changed as structures and written back at the end, while masks, spots, border
 * and framing are copied straight into the result. Neither input is modified.
 */
#include "app/develop/copy_sections.h"

#include <algorithm>

#include "app/develop/sections.h"
#include "edit/settings/look.h"

namespace orvan::develop {

PhotoEdit copy_sections(const PhotoEdit& source, const PhotoEdit& target,
                        std::span<const Section> sections) {
    const Look from = Look::from_toml(source.look).value_or(Look{});
    Look to = Look::from_toml(target.look).value_or(Look{});
    PhotoEdit out = target;
    const CameraControls camera = from.camera.value_or(CameraControls{});
    for (const Section s : sections) {
        // A section may list slots beyond the float settings; those are skipped here because
        // slot_value and set_slot_value are used only for the floats.
        for (const std::uint32_t slot : section_controls(s))
            if (slot < EditParams::FLOAT_COUNT)
                set_slot_value(to.params, slot, slot_value(from.params, slot));
        if (!to.camera) to.camera = CameraControls{};
        CameraControls& c = *to.camera;
        switch (s) {
            case Section::film:
                to.stock = from.stock;
                c.rating_thirds = camera.rating_thirds;
                c.process = camera.process;
                c.expired = camera.expired;
                break;
            case Section::masks:
                out.masks = source.masks;
                break;
            case Section::spot_removal:
                out.spots = source.spots;
                break;
            case Section::lens_filters:
                c.filter = camera.filter;
                c.effect = camera.effect;
                break;
            case Section::print_toning:
                c.toner = camera.toner;
                out.border = source.border;
                break;
            case Section::frame:
                out.framing = source.framing;
                break;
            case Section::look_tools:
                to.lut = from.lut;
                break;
            default:
                break;
        }
    }
    // If the look cannot be written, the result keeps the target's look text, though masks, spots,
    // border and framing copied above still stand.
    if (auto text = to.to_toml()) out.look = std::move(*text);
    const auto has = [&](Section s) {
        return std::find(sections.begin(), sections.end(), s) != sections.end();
    };
    // A partial copy keeps the target's look name, since the mixed settings would no longer match
    // the source's name.
    if (has(Section::film) && has(Section::light) && has(Section::colour) &&
        has(Section::lens_filters) && has(Section::grain_halation) &&
        has(Section::print_toning) && has(Section::detail) && has(Section::look_tools))
        out.look_name = source.look_name;
    return out;
}

}  // namespace orvan::develop
