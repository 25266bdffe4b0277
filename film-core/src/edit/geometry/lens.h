#pragma once
// The lens corrections of a picture, the first thing done to its light:
// every output pixel is fetched from the uncorrected picture along the line
// to the optical centre, each colour at its own distance, and multiplied by
// a brightness gain. The per-image work is baked into a table of
// TABLE_SIZE radial entries, so a pixel costs one table lookup and one to
// three bilinear samples. The GPU lens pass builds the same table with
// `LensTable::new_table` and repeats `LensTable::pixel`.

#include <array>
#include <optional>

#include "linear_image.h"
#include "lens/correction.h"

namespace orvan {

struct EditParams;

struct LensTable {
    static constexpr std::size_t TABLE_SIZE = 1024;
    // The zoom that keeps the border inside the source never exceeds this.
    static constexpr float MAX_ZOOM = 2.0f;

    // Entry i, at output radius i / 1023 × max_radius (half-diagonals):
    // red, green and blue source-radius scales and the brightness gain.
    std::array<std::array<float, 4>, TABLE_SIZE> entries{};
    Point centre;              // the optical centre, pixels
    float half_diagonal = 1;   // pixels per unit of radius
    float max_radius = 0;      // the farthest corner, in half-diagonals
    float zoom = 1;            // 1..MAX_ZOOM

    // The table for a width × height picture, or none when nothing would
    // change. (`new` in the shaders' naming.)
    static std::optional<LensTable> new_table(const EditParams& params,
                                              const LensCorrection& correction,
                                              std::uint32_t width, std::uint32_t height);

    // The entries interpolated at radius r (half-diagonals).
    std::array<float, 4> lookup(float r) const noexcept;
    // One corrected pixel at pixel-centre coordinates (x, y) of `source`.
    std::array<float, 4> pixel(const LinearImage& source, float x, float y) const noexcept;
};

namespace lens {

// Corrects the picture in place; nothing happens when there is no table.
void correct(LinearImage& image, const EditParams& params, const LensCorrection& correction);

}  // namespace lens
}  // namespace orvan
