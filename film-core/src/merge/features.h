#pragma once
// Feature points of a grey map: corners spread evenly over the picture, each
// with a descriptor of the patch around it that does not change with the
// patch's rotation, brightness or contrast. The panorama matches these
// between photos; the Gaussian blur also serves the spot view.
//
// Every loop runs on the parallel pool in work items fixed by the map's
// size, and every list keeps the order given below, so the points do not
// depend on the number of threads.

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

namespace orvan::features {

// One float per pixel, row-major.
struct GreyMap {
    std::size_t width = 0;
    std::size_t height = 0;
    std::vector<float> values;

    float at(std::size_t x, std::size_t y) const noexcept { return values[y * width + x]; }
};

inline constexpr std::size_t kDescriptorSize = 64;

struct Feature {
    // Mean 0 and standard deviation 1.
    std::array<float, kDescriptorSize> descriptor{};
    // The point's column and row (whole pixels).
    float x = 0;
    float y = 0;
};

// The grid that spreads the points: 16 × 12 cells, numbered row by row.
inline constexpr std::size_t kGridColumns = 16;
inline constexpr std::size_t kGridRows = 12;
inline constexpr std::size_t kCells = kGridColumns * kGridRows;
// Maps with a side below this have no points; points keep this margin from
// every edge, so their sampled patch stays mostly inside the map.
inline constexpr std::size_t kSmallestSide = 64;
inline constexpr std::size_t kMargin = 22;

// The cell of pixel (x, y) of a width × height map.
constexpr std::size_t cell_of(std::size_t x, std::size_t y, std::size_t width,
                              std::size_t height) noexcept {
    return x * kGridColumns / width + kGridColumns * (y * kGridRows / height);
}

// The map blurred by a normalised Gaussian of radius ⌈3σ⌉, rows then
// columns, edges repeated. A σ that is not above 0 leaves the map as it is.
GreyMap gaussian_blur(const GreyMap& map, float sigma);

// Central differences, halved, with coordinates clamped to the map.
std::array<float, 2> gradient(const GreyMap& map, std::size_t x, std::size_t y) noexcept;

// The descriptor of point (x, y): oriented by the gradient of `orientation`
// (the map blurred with σ = 4.5), sampled from `samples` (blurred with
// σ = 2) on an 8 × 8 pattern of 5-pixel spacing turned by that orientation.
// None for a flat patch.
std::optional<Feature> descriptor(const GreyMap& orientation, const GreyMap& samples, std::size_t x,
                                  std::size_t y);

// About `wanted` corner points (each grid cell keeps at most
// max(1, ⌈wanted / 192⌉), the strongest first), cells in number order.
std::vector<Feature> detect_corners(const GreyMap& map, std::size_t wanted);

}  // namespace orvan::features
