#pragma once
// RCD (ratio corrected demosaicing) of Bayer mosaics: edge-directed green,
// then red and blue from colour differences along the better diagonal or
// axis. The picture is processed in bands of rows, each band's steps also
// over the rows around it that the later steps read, so every float is the
// one whole-picture planes would give. Pixels within 5 of an edge, and
// pictures under 14 × 14, keep the neighbourhood average of
// demosaic::generic. Values the stages write are clamped to 0..1.

#include <cstddef>
#include <span>

#include "parallel.h"
#include "photo/raw.h"

namespace orvan::rcd {

// The RGBA result (width × height × 4) of a Bayer mosaic.
big::Vector<float> demosaic(std::span<const float> samples, std::size_t width, std::size_t height,
                            const CfaPattern& pattern);

}  // namespace orvan::rcd
