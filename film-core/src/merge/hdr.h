#pragma once
// Bracketed exposures of one scene into one linear picture that holds the
// highlights of the darkest exposure and the shadows of the brightest. The
// exposures are ordered by brightness and the middle one is the reference;
// the others are optionally lined up with it, the picture is cropped to the
// area all of them cover, the exposure steps are measured from the photos
// themselves (no capture data), moving things are optionally dropped block
// by block, and the exposures are blended with weights that favour
// well-exposed values and longer exposures.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "linear_image.h"
#include "merge/align.h"
#include "merge/merge.h"

namespace orvan::hdr {

struct HdrOptions {
    bool line_up = true;
    // Moving-thing removal: 1, 2, 3 (low, medium, high) allow 1.0, 0.6 and
    // 0.35 stops between exposures of a block; any other value is off.
    std::uint8_t ghosts = 0;
};

struct HdrResult {
    LinearImage image;                   // the common area, alpha 1
    std::vector<float> stops;            // per input photo: exposure against the reference
    std::vector<align::Offset> offsets;  // per input photo
    std::size_t reference = 0;           // input index of the reference exposure
    // Per input photo, the 8 × 8 blocks of the common area it was dropped
    // from as moving; and the blocks where any photo was.
    std::vector<std::uint64_t> dropped_blocks;
    std::uint64_t ghost_blocks = 0;
};

// The well-exposed weight of a pixel whose largest channel is m: 0 at 0,
// rising to 1 at 0.06, 1 up to 0.7, falling to 0 at 0.92.
float well_exposed(float m) noexcept;

// Merges two or more exposures of one size, given in any order. A pixel
// with a channel that is not finite counts as not exposed at all; where
// moving things are dropped, the reference judges every block it shows
// unclipped, however dimly, and the nearest photo that exposes it well
// judges the rest; a dropped photo fades out over a block. `stop` is
// polled before each alignment, each exposure step, the block statistics
// and the blend. Errors: TooFew, SizesDiffer, Failed ("the photos don't
// show the same scene", "photo 3 doesn't show the same scene as photo 2"
// when a photo's percentile bitmaps agree with the reference's no better
// than unrelated photos' (naming the reference itself when it is the one
// that agrees with none of the others), "two of the exposures are too far apart to match:
// add one between them", or "not enough memory to merge these photos"),
// Stopped. The inputs are never changed.
std::expected<HdrResult, merge::MergeError> merge(std::span<const LinearImage> photos,
                                                  const HdrOptions& options,
                                                  const merge::StopCheck& stop);

}  // namespace orvan::hdr
