#pragma once
// The Frame section's arithmetic: quarter turns and the mirror with the
// crop turning along, and the largest centred box of a crop shape.

#include <cstdint>
#include <optional>

#include "edit/geometry/framing.h"

namespace orvan {
class App;
}

namespace orvan::develop {

// One quarter turn clockwise (+1) or anticlockwise (−1); the crop turns
// with the picture.
void turn(Framing& framing, int step);
// Flipped left to right; the crop flips with it.
void mirror(Framing& framing);

// The largest box of the shape (photo_tools::CROP_SHAPES) centred in a
// picture of turned_w × turned_h (its size after quarter turns); none for
// "Free" or an empty picture.
std::optional<CropRect> centred_box(std::uint8_t shape, bool upright, float turned_w,
                                    float turned_h);

// The open photo's crop set to the largest centred box of the chosen shape;
// nothing for "Free" or without a preview.
void crop_box(App& app);

}  // namespace orvan::develop
