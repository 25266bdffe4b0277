/*
 * Builds the cells of a preview strip, each pairing a label and a pick with the parameters to
 * preview. For settings and controls, one value is changed in a copy of the photo's settings,
 * which is blended with the second look if there is one and then passed through the camera. The
 * pick carries the copy from before those two stages, so choosing a cell does not bake them into
 * the settings. Camera cells vary the camera controls over a fixed base instead.
 */
#include "strip/cells.h"

#include <cstring>

#include <algorithm>

#include "rows/labels.h"
#include "sliders/spec.h"

namespace orvan::strip {

Variant variant_at(const PhotoLook& photo, std::uint32_t slot, const sliders::SliderSpec& spec,
                   float position) {
    Variant v{photo.settings, {}};
    // A slot past the floats leaves the settings unchanged instead of writing outside them. Slot 3
    // writes bytes 12 to 15, so the slot numbers hold only while the floats lead the record in
    // this order.
    if (slot < EditParams::FLOAT_COUNT) {
        const float value = spec.value_at(position);
        // The record is a run of floats; its bytes are written as one.
        std::memcpy(reinterpret_cast<unsigned char*>(&v.raw) + std::size_t{slot} * sizeof(float),
                    &value, sizeof value);
    }
    // The change is made before blending, so with a second look the preview shows it weakened or
    // strengthened by the mix, as the photo would.
    const EditParams blended =
        photo.look_b ? EditParams::blend(v.raw, photo.look_b->settings, photo.mix) : v.raw;
    v.effective = photo.camera.apply(blended);
    return v;
}

std::vector<StripCell> setting_strip_cells(std::span<const float> positions, std::uint32_t slot,
                                           const sliders::SliderSpec& spec, const PhotoLook& photo,
                                           const StockRef& stock, const LutRef& lut,
                                           float current_position) {
    std::vector<StripCell> cells;
    cells.reserve(positions.size());
    for (const float q : positions) {
        Variant v = variant_at(photo, slot, spec, q);
        // The current cell is found by exact equality, so the caller's list must contain that very
        // float for one to be marked.
        cells.push_back({sliders::value_text(spec, q), std::nullopt, Pick{Pick::Settings{v.raw}},
                         v.effective, stock, lut, q == current_position, false});
    }
    return cells;
}

std::vector<StripCell> control_strip_cells(std::span<const ControlEntry> entries,
                                           std::span<const AxisFactor> axes,
                                           const PhotoLook& photo, const StockRef& stock,
                                           const LutRef& lut) {
    std::vector<StripCell> cells;
    cells.reserve(entries.size());
    for (const ControlEntry& e : entries) {
        // An entry without a spec stands for the photo as it is: no setting is changed, and its
        // pick closes the strip.
        if (!e.spec) {
            const EditParams blended =
                photo.look_b ? EditParams::blend(photo.settings, photo.look_b->settings, photo.mix)
                             : photo.settings;
            cells.push_back({"Now", std::nullopt, Pick{Pick::Close{}}, photo.camera.apply(blended),
                             stock, lut, true, false});
            continue;
        }
        float step = e.step;
        // The first factor for the same slot scales the step; without one the step stays as given.
        if (const auto axis = std::find_if(axes.begin(), axes.end(),
                                           [&](const AxisFactor& a) { return a.slot == e.slot; });
            axis != axes.end())
            step *= axis->factor;
        // Stays zero for a slot outside the floats, which variant_at leaves alone as well.
        float current = 0;
        if (e.slot < EditParams::FLOAT_COUNT)
            std::memcpy(&current,
                        reinterpret_cast<const unsigned char*>(&photo.settings) +
                            std::size_t{e.slot} * sizeof(float),
                        sizeof current);
        const sliders::PositionRange range = e.spec->position_range();
        // The step is added in positions, not values. With a step of 5 and a factor of 2, position
        // 95 on a 0 to 100 scale becomes 105 and is held at 100.
        const float position = std::clamp(e.spec->position_of(current) + step, range.lo, range.hi);
        Variant v = variant_at(photo, e.slot, *e.spec, position);
        const auto name = rows::setting_label_at(e.slot);
        // The label shows the scaled step itself, even where the clamp shortened the actual move.
        std::string label = (name ? name->name : std::string()) + " " +
                            sliders::value_text(*e.spec, step);
        // Taken after the scaling, so a negative factor also turns the direction round.
        const std::int8_t direction = step > 0 ? 1 : -1;
        cells.push_back({std::move(label), std::nullopt,
                         Pick{Pick::Step{e.slot, direction, v.raw}}, v.effective, stock, lut,
                         false, false});
    }
    return cells;
}

std::vector<StripCell> camera_strip_cells(std::span<const CameraControls> variants, CameraDial dial,
                                          float box_speed, const EditParams& base,
                                          const StockRef& stock, const LutRef& lut,
                                          const CameraControls& current) {
    std::vector<StripCell> cells;
    cells.reserve(variants.size());
    // The base goes straight to each camera variant without blending, so a caller with a second
    // look has to pass settings that are already mixed.
    for (const CameraControls& c : variants)
        cells.push_back({c.dial_label(dial, box_speed), std::nullopt, Pick{Pick::Camera{c}},
                         c.apply(base), stock, lut, c == current, false});
    return cells;
}

}  // namespace orvan::strip
