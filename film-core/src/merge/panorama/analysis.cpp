/*
 * Shrinks a photo in two steps, the thumbnail from the analysis copy, and finds corners on the
 * copy's square-root luminance. Each larger picture is released once it has been read, which
 * limits peak memory.
 */
#include "merge/panorama/analysis.h"

#include <utility>

#include "merge/merge.h"

namespace orvan::panorama {

PhotoFeatures analyse(LinearImage photo) {
    PhotoFeatures out;
    out.width = photo.width;
    out.height = photo.height;
    LinearImage copy = photo.downscale(kAnalysisSide);
    photo = LinearImage{};  // the full photo is not needed again
    out.thumbnail = copy.downscale(kThumbnailSide);
    // Whole numbers, as the reductions are.
    if (copy.width > 0) out.reduction = static_cast<double>(out.width / copy.width);
    // Widths of 6400, 1600 and 320 give 4 × 5 = 20.
    if (out.thumbnail.width > 0)
        out.thumbnail_factor =
            out.reduction * static_cast<double>(copy.width / out.thumbnail.width);
    features::GreyMap map{copy.width, copy.height, merge::sqrt_luma_map(copy)};
    copy = LinearImage{};
    out.features = features::detect_corners(map, kWantedPoints);
    return out;
}

}  // namespace orvan::panorama
