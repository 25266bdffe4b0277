#pragma once
// What the stitcher keeps of each photo from its first reading to the end:
// the feature points of a reduced copy and a thumbnail, never the photo.

#include <cstdint>
#include <vector>

#include "linear_image.h"
#include "merge/features.h"

namespace orvan::panorama {

// Long sides of the analysis copy and of the thumbnail.
inline constexpr std::uint32_t kAnalysisSide = 1600;
inline constexpr std::uint32_t kThumbnailSide = 320;
// Feature points asked of each analysis copy.
inline constexpr std::size_t kWantedPoints = 1200;

struct PhotoFeatures {
    // Positions in analysis-copy pixels.
    std::vector<features::Feature> features;
    LinearImage thumbnail;
    // The photo as loaded.
    std::uint32_t width = 0, height = 0;
    // Full-size pixels per analysis-copy pixel, a whole number.
    double reduction = 1;
    // Full-size pixels per thumbnail pixel.
    double thumbnail_factor = 1;
};

// The analysis of one photo, which it consumes: the photo is released as
// soon as its analysis copy is made.
PhotoFeatures analyse(LinearImage photo);

}  // namespace orvan::panorama
