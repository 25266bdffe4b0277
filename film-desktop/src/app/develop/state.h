#pragma once
// What the desktop inspector keeps in the application object between
// frames: the look's own values that every change dot and RESET refers to,
// the axes of the nine-ways view, and the inputs and small photo copy of
// the row strip under the focused row.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "controls.h"
#include "edit/geometry/framing.h"
#include "edit/settings/params.h"
#include "history/history.h"
#include "linear_image.h"
#include "sliders/spec.h"

namespace orvan::develop {

// The look's own values: the preset file named by the look's name, read
// once per name. Without a readable preset file: the default settings,
// camera controls at rest and no stock.
struct LookBaseline {
    std::string name;  // the look name it was made for
    std::optional<std::string> stock_name;
    StockRef stock;  // with a stock name: the loaded stock (null: the built-in one)
    EditParams settings;
    CameraControls camera;
};

// One axis of the nine-ways view: a settings slot, its step and the
// direction of the last choice along it (−1, 0 or +1).
struct NineWaysAxis {
    std::uint32_t slot = 0;
    float step = 1;
    std::int8_t direction = 0;
    bool operator==(const NineWaysAxis&) const = default;
};
using NineWaysAxes = std::array<NineWaysAxis, 4>;

// The working image shrunk to 240 pixels for the row strip, with what it was
// made from.
struct StripThumb {
    LinearImage image;
    std::optional<std::filesystem::path> photo;
    Framing framing;
    std::array<std::uint32_t, 2> source_size{};
};

// The inputs of the last row strip made: a new strip is made only when one
// of them changes. Settings compare bit for bit (a NaN setting does not ask
// for a strip every frame); stocks and LUTs by identity.
struct RowStripKey {
    std::uint32_t slot = 0;
    sliders::SliderSpec spec;
    EditParams settings;
    CameraControls camera;
    std::optional<LookB> look_b;
    float mix = 0;
    StockRef stock;
    LutRef lut;
    std::optional<std::filesystem::path> photo;
    Framing framing;
    std::array<std::uint32_t, 2> source_size{};

    bool same_as(const RowStripKey& other) const;
};

}  // namespace orvan::develop
