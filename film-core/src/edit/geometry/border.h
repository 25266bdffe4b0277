#pragma once
// The border drawn around a finished print: a plain white or black frame,
// an instant-print frame with a deep bottom edge, or the film's own edge
// with sprocket holes and edge print. Widths are whole pixels, in the order
// left, top, right, bottom.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "linear_image.h"

namespace orvan {

enum class BorderStyle : std::uint8_t { None, White, Black, Instant, FilmEdge };

struct Border {
    BorderStyle style = BorderStyle::None;
    float size = 0.05f;      // White and Black: a fraction of the short side
    std::uint32_t iso = 400;  // printed on a film edge
    std::uint32_t frame = 12;  // printed on a film edge

    bool operator==(const Border&) const = default;

    using Sides = std::array<std::uint32_t, 4>;  // left, top, right, bottom

    static Sides sides(const Border& border, std::uint32_t width, std::uint32_t height);
    // (width + left + right, height + top + bottom), saturating.
    static std::array<std::uint32_t, 2> framed_size(const Border& border, std::uint32_t width,
                                                    std::uint32_t height);
    // A new picture with the border drawn around a copy; None gives a copy.
    static LinearImage apply(const Border& border, const LinearImage& image);
};

namespace border {

// The style's name as the settings files write it ("None", "FilmEdge", …)
// and back (exact names only).
std::string_view style_name(BorderStyle style) noexcept;
std::optional<BorderStyle> style_from_name(std::string_view name) noexcept;

// The seven rows of the edge-print glyph of a character (bit 0x10 the
// leftmost dot); none for a character the font does not draw.
std::optional<std::array<std::uint8_t, 7>> glyph(char c) noexcept;

}  // namespace border
}  // namespace orvan
