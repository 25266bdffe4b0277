#pragma once
// Masks: local adjustments over one part of the photo (a linear gradient, a
// radial ellipse or painted brush strokes, possibly inverted), each with
// nine settings of its own. Positions are fractions 0..1 of the photo's
// width and height before framing; sizes are fractions of its short side.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "edit/geometry/framing.h"
#include "edit/local/spots.h"
#include "linear_image.h"

namespace orvan {

// A mask's own settings.
struct Local {
    float exposure = 0;
    float temperature = 0;
    float tint = 0;
    float contrast = 0;
    float highlights = 0;
    float shadows = 0;
    float whites = 0;
    float blacks = 0;
    float saturation = 0;

    bool operator==(const Local&) const = default;
};

struct Stroke {
    std::vector<Point> points;
    float size = 0.05f;    // the brush radius, in short sides
    float feather = 0.5f;  // 0..1
    float flow = 1.0f;     // 0..1
    bool erase = false;

    bool operator==(const Stroke&) const = default;
};

struct Shape {
    struct Linear {
        Point from;  // full effect here …
        Point to;    // … none here and beyond
        bool operator==(const Linear&) const = default;
    };
    struct Radial {
        Point centre;
        std::array<float, 2> radii{};  // in short sides
        float angle = 0;                // degrees
        float feather = 0;              // 0..1
        bool operator==(const Radial&) const = default;
    };
    struct Brush {
        std::vector<Stroke> strokes;
        bool operator==(const Brush&) const = default;
    };

    std::variant<Linear, Radial, Brush> form;

    bool operator==(const Shape&) const = default;
};

struct Mask {
    std::string name;
    Shape shape;
    bool invert = false;
    bool on = true;
    Local settings;

    bool operator==(const Mask&) const = default;
};

// The masks of one render rendered into coarse maps of settings over the
// framed picture, and its dust spots placed in the framed picture's pixels.
// Built when the masks, spots, framing or picture size change; never
// changed afterwards, so renders share it read-only.
struct LocalMaps {
    using Cell = std::array<float, 4>;
    static constexpr std::uint32_t MAX_CELLS = 1024;  // on the long side

    std::vector<Placed> spots;  // at most spots::MAX_SPOTS, in list order
    // (exposure, temperature, tint, 0) per cell.
    std::optional<std::vector<Cell>> light;
    // (contrast, highlights, shadows, whites) and (blacks, saturation, 0, 0);
    // both present or neither.
    std::optional<std::vector<Cell>> print_a, print_b;
    std::uint32_t map_width = 1, map_height = 1;  // K × L cells
    std::uint32_t width = 0, height = 0;          // the framed picture

    // From the photo's masks and spots for a photo of width × height pixels
    // (before framing, at the render's resolution); none when no mask acts
    // and no spot is placed. (`new` in the shaders' naming.)
    static std::optional<LocalMaps> new_maps(std::span<const Mask> masks,
                                             std::span<const Spot> spots, const Framing& framing,
                                             const CropRect& crop, std::uint32_t width,
                                             std::uint32_t height);
    static std::optional<LocalMaps> masks_only(std::span<const Mask> masks, const Framing& framing,
                                               const CropRect& crop, std::uint32_t width,
                                               std::uint32_t height) {
        return new_maps(masks, {}, framing, crop, width, height);
    }

    // A map sampled bilinearly at the pixel-centre point (x, y) of a framed
    // picture of width × height pixels.
    Cell sample(std::span<const Cell> map, float x, float y, float width, float height) const noexcept;
};

namespace masks {

// A mask acts when it is on and one of its settings is not 0 (NaN counts).
bool is_active(const Mask& mask) noexcept;

// The coverage of one mask, one float per cell of a K × L map (0..1).
std::vector<float> coverage(const Mask& mask, const FramingGeometry& geometry,
                            std::uint32_t map_width, std::uint32_t map_height);

// Exposure, then the white-balance gains of temperature and tint, from the
// light map, in place on one row (y) of a picture; alpha kept.
void lit_row(std::span<float> row, std::size_t y, std::size_t width, std::size_t height,
             const LocalMaps& maps);
// Every row of the picture, in parallel; nothing without a light map.
void lit(LinearImage& image, const LocalMaps& maps);

// The print settings of the two print maps, on one row; alpha kept.
void printed_row(std::span<float> row, std::size_t y, std::size_t width, std::size_t height,
                 const LocalMaps& maps);
void printed(LinearImage& image, const LocalMaps& maps);

// One pixel changed by the print settings a (contrast, highlights,
// shadows, whites) and b (blacks, saturation, –, –); unchanged, bit for
// bit, when every lane is 0. Values beyond 0..1 keep their excess.
std::array<float, 4> print_pixel(const std::array<float, 4>& pixel, const LocalMaps::Cell& a,
                                 const LocalMaps::Cell& b) noexcept;
// The new display luma of a display luma m (clamped 0..1).
float printed_tone(float m, const LocalMaps::Cell& a, float blacks) noexcept;

}  // namespace masks
}  // namespace orvan
