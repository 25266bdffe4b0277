#pragma once
// Synthetic photos: tone planes (stops a pixel, row-major) made from fixed
// seeds, standing in for the photo maps the rules will see.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace photo_rules_gen {

struct TonePlane {
    std::size_t width = 0, height = 0;
    std::vector<float> tones;
};

// Photo number `index` of the training set.
TonePlane synthetic_photo(std::uint64_t index);

}  // namespace photo_rules_gen
