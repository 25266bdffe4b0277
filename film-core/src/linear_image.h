#pragma once
// The picture every part of the program consumes: linear-light RGBA floats,
// rows top to bottom, each row left to right. Alpha is straight and 1 where
// the source has none. R, G, B may leave 0..1 (RAW colour matrices, float
// files). The image owns its pixels and is moved between owners; only the
// operations that say so copy it.

#include <cstdint>
#include <span>
#include <vector>

#include "support/big_buffer.h"

namespace orvan {

// The eight EXIF orientations as a code 0..7 (EXIF value − 1):
// 0 unchanged, 1 mirrored left to right, 2 turned 180°, 3 mirrored top to
// bottom, 4 transposed, 5 turned 90° clockwise, 6 transversed, 7 turned 90°
// anticlockwise. Codes 4..7 swap width and height.
using Orientation = std::uint8_t;

struct LinearImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    big::Vector<float> pixels;  // width × height × 4: R, G, B, A

    // Decoders refuse pictures larger than this before allocating them.
    static constexpr std::uint64_t kMaxPixels = 500'000'000;

    // A width × height image of zeros (alpha 0 too), its pages first
    // touched by the parallel pool. Throws std::bad_alloc.
    static LinearImage zeros(std::uint32_t width, std::uint32_t height);

    // A width × height image whose pixels are left unset, for a caller that
    // writes every one of them next (a decoder's rows as they arrive).
    // Throws std::bad_alloc.
    static LinearImage uninitialised(std::uint32_t width, std::uint32_t height);

    // The image turned or mirrored by an orientation code. Code 0 (and any
    // code above 7) returns the same image without copying; others make one
    // copy and release the source.
    static LinearImage oriented(LinearImage image, Orientation code);

    // Box-averaged copy whose longer side is at most `limit` (0 counts as 1),
    // by an integer factor; a copy when no reduction is needed. An empty
    // image gives an empty copy.
    LinearImage downscale(std::uint32_t limit) const;

    // Lanczos-3 resample to exactly width × height (0 counts as 1). Growing
    // works in a 1/2.2 power domain, clamped against the nearest source
    // samples to stop ringing. An empty source gives a zero image of the
    // target size.
    LinearImage resized(std::uint32_t width, std::uint32_t height) const;

    // sRGB-encoded samples for the file writers: three 16-bit values per
    // pixel (alpha dropped), or four bytes per pixel (alpha linear).
    std::vector<std::uint16_t> to_srgb16() const;
    std::vector<std::uint8_t> to_srgba8() const;
    // The four bytes per pixel of rows [first, first + count) into `out`
    // (count × width × 4 bytes), as to_srgba8 makes them.
    void srgba8_rows(std::uint32_t first, std::uint32_t count, std::span<std::uint8_t> out) const;

    std::uint64_t pixel_count() const noexcept {
        return std::uint64_t{width} * std::uint64_t{height};
    }

    bool operator==(const LinearImage&) const = default;
};

}  // namespace orvan
