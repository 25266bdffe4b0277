#include "rows/copy_sections.h"

#include <algorithm>

#include "app/develop/sections.h"
#include "app/looks.h"

namespace orvan::rows {

namespace {

using develop::Section;

Look read_look(const std::string& text) {
    auto look = looks::look_from_text(text);
    return look ? std::move(*look) : Look{};
}

bool lists(std::span<const Section> sections, Section s) {
    return std::find(sections.begin(), sections.end(), s) != sections.end();
}

}  // namespace

PhotoEdit copy_sections(const PhotoEdit& source, const PhotoEdit& target,
                        std::span<const Section> sections) {
    const Look from = read_look(source.look);
    Look to = read_look(target.look);
    PhotoEdit out = target;
    const CameraControls from_camera = from.camera.value_or(CameraControls{});
    for (const Section s : sections) {
        for (const std::uint32_t slot : develop::section_controls(s))
            develop::set_slot_value(to.params, slot, develop::slot_value(from.params, slot));
        if (!to.camera) to.camera = CameraControls{};
        CameraControls& camera = *to.camera;
        switch (s) {
            case Section::film:
                to.stock = from.stock;
                camera.rating_thirds = from_camera.rating_thirds;
                camera.process = from_camera.process;
                camera.expired = from_camera.expired;
                break;
            case Section::masks:
                out.masks = source.masks;
                break;
            case Section::spot_removal:
                out.spots = source.spots;
                break;
            case Section::lens_filters:
                camera.filter = from_camera.filter;
                camera.effect = from_camera.effect;
                break;
            case Section::print_toning:
                camera.toner = from_camera.toner;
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
    // A look that does not write keeps the target's text: copying must not
    // empty a look into the default one.
    if (auto text = to.to_toml()) out.look = std::move(*text);
    constexpr Section LOOK_MAKING[] = {Section::film,           Section::light,
                                       Section::colour,         Section::lens_filters,
                                       Section::grain_halation, Section::print_toning,
                                       Section::detail,         Section::look_tools};
    if (std::all_of(std::begin(LOOK_MAKING), std::end(LOOK_MAKING),
                    [&](Section s) { return lists(sections, s); }))
        out.look_name = source.look_name;
    return out;
}

std::vector<Section> ticked_sections(const develop::SectionFlags& ticks) {
    std::vector<Section> out;
    for (std::size_t i = 0; i < ticks.size(); ++i)
        if (ticks[i]) out.push_back(static_cast<Section>(i));
    return out;
}

}  // namespace orvan::rows
