#pragma once
// Masks: local adjustments over one part of the photo (a linear gradient, a
// radial ellipse or painted brush strokes, possibly inverted), each with
// nine settings of its own. Positions are fractions 0..1 of the photo's
// width and height before framing; sizes are fractions of its short side.

#include <array>
#include <string>
#include <variant>
#include <vector>

#include "edit/framing.h"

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

}  // namespace orvan
