#include <algorithm>
#include <limits>
#include <vector>

#include "parallel.h"

namespace orvan::parallel {
namespace {

// The smaller of a running minimum and a value; a NaN minimum gives way to
// the value, a NaN value never replaces a number.
float min_keeping_numbers(float running, float v) {
    return (v < running || running != running) ? v : running;
}

}  // namespace

void box_mean_line(std::span<float> line, std::size_t r) {
    const std::size_t n = line.size();
    if (n == 0 || r == 0) return;
    const std::vector<float> copy(line.begin(), line.end());
    const auto at = [&](std::ptrdiff_t j) {
        return static_cast<double>(copy[static_cast<std::size_t>(
            std::clamp<std::ptrdiff_t>(j, 0, std::ptrdiff_t(n) - 1))]);
    };
    const auto radius = static_cast<std::ptrdiff_t>(r);
    const double window = static_cast<double>(2 * r + 1);
    double sum = 0.0;
    for (std::ptrdiff_t j = -radius; j <= radius; ++j) sum += at(j);
    for (std::ptrdiff_t i = 0; i < std::ptrdiff_t(n); ++i) {
        line[static_cast<std::size_t>(i)] = static_cast<float>(sum / window);
        sum += at(i + radius + 1) - at(i - radius);
    }
}

void min_line(std::span<float> line, std::size_t r) {
    const std::size_t n = line.size();
    if (n == 0 || r == 0) return;
    const std::size_t w = 2 * r + 1;
    // r cells in front, the line, padding to a whole number of blocks of at
    // least n + 2r cells; padding is the largest float, so it never wins.
    const std::size_t padded = (n + 2 * r + w - 1) / w * w;
    std::vector<float> forward(padded, std::numeric_limits<float>::max());
    std::copy(line.begin(), line.end(), forward.begin() + static_cast<std::ptrdiff_t>(r));
    std::vector<float> backward = forward;
    for (std::size_t b = 0; b < padded; b += w) {
        for (std::size_t i = b + 1; i < b + w; ++i)
            forward[i] = min_keeping_numbers(forward[i - 1], forward[i]);
        for (std::size_t i = b + w - 1; i-- > b;)
            backward[i] = min_keeping_numbers(backward[i + 1], backward[i]);
    }
    for (std::size_t i = 0; i < n; ++i)
        line[i] = min_keeping_numbers(backward[i], forward[i + 2 * r]);
}

}  // namespace orvan::parallel
