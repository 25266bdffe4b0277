#pragma once
// The cells of the test strip and the contact sheets: one variation of the
// open photo's look each, with the settings it renders with and what
// choosing it applies. A setting strip varies one setting over slider
// positions; a camera strip varies one camera-back dial over its positions.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "controls.h"
#include "edit/settings/dials.h"
#include "edit/settings/params.h"
#include "history/history.h"
#include "sliders/spec.h"

namespace orvan::strip {

// What choosing a cell applies.
struct Pick {
    struct Camera {
        CameraControls controls;
    };
    // A stock by its file stem ("builtin": the built-in stock), or by its
    // file when the cell knows it.
    struct Stock {
        std::string name;
        std::optional<std::filesystem::path> path;
    };
    struct Preset {
        std::filesystem::path path;
    };
    // The settings of a chosen comparison candidate.
    struct Candidate {
        EditParams settings;
    };
    // A whole settings record (a setting cell: the look with one setting moved).
    struct Settings {
        EditParams settings;
    };
    // One setting stepped up (+1) or down (−1) along an axis of the nine
    // ways: the settings record with it moved.
    struct Step {
        std::uint32_t slot = 0;
        std::int8_t direction = 1;
        EditParams settings;
    };
    struct Close {};
    std::variant<Camera, Stock, Preset, Candidate, Settings, Close, Step> choice;
};

struct StripCell {
    std::string label;
    std::optional<std::string> favourite_id;  // the look a sheet cell shows
    Pick pick;
    EditParams settings;  // effective: look B blended in, camera folded in
    StockRef stock;       // null: the built-in stock
    LutRef lut;
    bool current = false;  // shows the photo's current state (framed in the accent colour)
    bool favourite = false;
};

// The open photo's look as a strip varies it.
struct PhotoLook {
    const EditParams& settings;
    const std::optional<LookB>& look_b;
    float mix = 0;
    const CameraControls& camera;
};

// The look with one setting at a slider position: `raw` the settings record
// with the slot set (what choosing it keeps), `effective` that record with
// look B blended in by the mix and the camera controls folded in (what it
// renders with). A slot past the record changes nothing.
struct Variant {
    EditParams raw;
    EditParams effective;
};
Variant variant_at(const PhotoLook& photo, std::uint32_t slot, const sliders::SliderSpec& spec,
                   float position);

// One cell per position, in order; a cell is current when its position is
// the current one exactly.
std::vector<StripCell> setting_strip_cells(std::span<const float> positions, std::uint32_t slot,
                                           const sliders::SliderSpec& spec, const PhotoLook& photo,
                                           const StockRef& stock, const LutRef& lut,
                                           float current_position);

// One entry of a strip of settings moved by slider positions: a setting
// (its spec and slot) and a step in positions (units for a units spec);
// no spec stands for the photo as it is ("Now").
struct ControlEntry {
    std::optional<sliders::SliderSpec> spec;
    std::uint32_t slot = 0;
    float step = 0;
};
// A factor the steps of one slot are multiplied by.
struct AxisFactor {
    std::uint32_t slot = 0;
    float factor = 1;
};

// One cell per entry, in order: the entry's setting moved from where it is
// by its step (times the factor of the first axis of its slot), the
// position held inside the spec's range; labelled with the setting's name
// and the step it moved by (not the value it reached). Choosing a cell is
// a step along its slot; the "Now" cell is current and closes the view.
std::vector<StripCell> control_strip_cells(std::span<const ControlEntry> entries,
                                           std::span<const AxisFactor> axes,
                                           const PhotoLook& photo, const StockRef& stock,
                                           const LutRef& lut);

// One cell per variant of the camera controls, labelled with the varied
// dial's text; `base` is the photo's settings with look B already blended in.
std::vector<StripCell> camera_strip_cells(std::span<const CameraControls> variants, CameraDial dial,
                                          float box_speed, const EditParams& base,
                                          const StockRef& stock, const LutRef& lut,
                                          const CameraControls& current);

}  // namespace orvan::strip
