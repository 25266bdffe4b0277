#pragma once
// A photo's framing: quarter turns (clockwise), a mirror, a small
// straightening angle and a crop. Forward, a point of the photo is turned,
// then mirrored, then rotated by the angle about the centre of the turned
// picture and enlarged by the fill scale (so the rotated picture still
// covers its frame), then the crop origin is subtracted. Masks, spots and
// the lens placement all use this one map (or its inverse), through
// `FramingGeometry`.

#include <array>
#include <cstddef>
#include <cstdint>

#include "linear_image.h"

namespace orvan {

// A position on the photo as fractions 0..1 of its width and height (or,
// where a caller says so, in pixels).
struct Point {
    float x = 0;
    float y = 0;

    bool operator==(const Point&) const = default;
};

// Fractions of the turned, mirrored and straightened picture.
struct CropRect {
    float left = 0;
    float top = 0;
    float right = 1;
    float bottom = 1;

    bool operator==(const CropRect&) const = default;
};

// The numbers of a framing for a source picture of a given size.
struct FramingGeometry {
    float source_width = 0, source_height = 0;
    float turned_width = 0, turned_height = 0;
    // Whole pixels, at least 1 and at most the turned size.
    std::uint32_t width = 1, height = 1;
    Point crop_origin;  // turned pixels, not rounded
    float sin = 0, cos = 1;
    float fill = 1;
    std::uint8_t quarter_turns = 0;  // 0..3
    bool mirrored = false;

    // A point of the source picture (pixels) into the framed picture.
    Point forward(Point p) const noexcept;
    // A point of the framed picture (pixels) back into the source picture.
    Point inverse(Point p) const noexcept;
};

struct Framing {
    CropRect crop;
    float straighten = 0;  // degrees; used clamped to −45..45
    std::uint8_t quarter_turns = 0;  // used modulo 4; each 90° clockwise
    bool mirrored = false;

    bool operator==(const Framing&) const = default;

    static FramingGeometry geometry(const Framing& framing, const CropRect& crop,
                                    std::uint32_t width, std::uint32_t height);
    FramingGeometry geometry(std::uint32_t width, std::uint32_t height) const {
        return geometry(*this, crop, width, height);
    }

    // A new picture of the output size; the source is read with
    // `framing::sample`. An empty source gives an output of zeros.
    static LinearImage render(const Framing& framing, const LinearImage& image,
                              const CropRect& crop);
    static LinearImage apply(const Framing& framing, const LinearImage& image) {
        return render(framing, image, framing.crop);
    }
    // Turned, mirrored and straightened, nothing cut (what the crop tool shows).
    static LinearImage apply_uncropped(const Framing& framing, const LinearImage& image) {
        return render(framing, image, CropRect{});
    }

    // One quarter turn: by = 1 clockwise, anything else (255 for −1)
    // anticlockwise. The crop follows the picture.
    static Framing turn(const Framing& framing, std::uint8_t by);

    static bool is_identity(const Framing& framing) noexcept { return framing == Framing{}; }
};

namespace framing {

inline constexpr float MAX_STRAIGHTEN = 45.0f;

// The straighten angle as the framing uses it (degrees, −45..45; NaN 0).
float clamped_angle(float degrees) noexcept;

// The fill scale of a picture w × h rotated by an angle with these sine and
// cosine: cos θ + max(h / w, w / h) × sin |θ|.
float fill_scale(float w, float h, float sin, float cos) noexcept;

// The four neighbours and weights of a point (fx, fy) of a grid of w × h
// cells (w, h ≥ 1), the point clamped to 0..w − 1 and 0..h − 1 (NaN gives
// 0): the bilinear read of pictures and maps.
struct Bilinear {
    std::size_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    float tx = 0, ty = 0;

    // top = a + (b − a) tx, bottom = c + (d − c) tx, top + (bottom − top) ty.
    static float blend(float a, float b, float c, float d, float tx, float ty) noexcept {
        const float top = a + (b - a) * tx;
        const float bottom = c + (d - c) * tx;
        return top + (bottom - top) * ty;
    }
};
Bilinear bilinear(float fx, float fy, std::size_t w, std::size_t h) noexcept;

// The bilinear sample at pixel-centre coordinates (x, y), clamped to the
// picture's edge pixels. The picture has at least one pixel.
std::array<float, 4> sample(const LinearImage& image, float x, float y) noexcept;

}  // namespace framing
}  // namespace orvan
