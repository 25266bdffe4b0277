#include "strip/cells.h"

#include <cstring>

#include "sliders/spec.h"

namespace orvan::strip {

Variant variant_at(const PhotoLook& photo, std::uint32_t slot, const sliders::SliderSpec& spec,
                   float position) {
    Variant v{photo.settings, {}};
    if (slot < EditParams::FLOAT_COUNT) {
        const float value = spec.value_at(position);
        // The record is a run of floats; its bytes are written as one.
        std::memcpy(reinterpret_cast<unsigned char*>(&v.raw) + std::size_t{slot} * sizeof(float),
                    &value, sizeof value);
    }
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
        cells.push_back({sliders::value_text(spec, q), std::nullopt, Pick{Pick::Settings{v.raw}},
                         v.effective, stock, lut, q == current_position, false});
    }
    return cells;
}

std::vector<StripCell> camera_strip_cells(std::span<const CameraControls> variants, CameraDial dial,
                                          float box_speed, const EditParams& base,
                                          const StockRef& stock, const LutRef& lut,
                                          const CameraControls& current) {
    std::vector<StripCell> cells;
    cells.reserve(variants.size());
    for (const CameraControls& c : variants)
        cells.push_back({c.dial_label(dial, box_speed), std::nullopt, Pick{Pick::Camera{c}},
                         c.apply(base), stock, lut, c == current, false});
    return cells;
}

}  // namespace orvan::strip
