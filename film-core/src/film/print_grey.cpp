/*
 * Bisects for the exposure where a curve rising with exposure meets its target; a target above its
 * reach drives the result to about 10.
 */
#include "film/print_grey.h"

namespace orvan::print {

float grey_exposure(const ChannelCurve& curve) {
    const float target = curve.dmin + GREY_PAPER_DENSITY;
    float low = -10, high = 10;
    for (int i = 0; i < 60; ++i) {
        const float mid = (low + high) / 2;
        if (curve::negative_curve(mid, curve) < target)
            low = mid;
        else
            high = mid;
    }
    return (low + high) / 2;
}

}  // namespace orvan::print
