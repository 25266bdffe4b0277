#include "merge/merge.h"

#include <fmt/ranges.h>

#include <cmath>

namespace orvan::merge {
namespace {

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

std::string numbers_of(std::span<const std::size_t> photos) {
    std::vector<std::string> numbers;
    numbers.reserve(photos.size());
    for (std::size_t i : photos) numbers.push_back(fmt::format("{}", i + 1));
    return no_overlap_text(numbers);
}

}  // namespace

std::string MergeError::text() const {
    return std::visit(
        Overloaded{
            [](const TooFew&) -> std::string { return "pick two photos or more"; },
            [](const SizesDiffer& e) -> std::string {
                std::vector<std::string> sizes;
                sizes.reserve(e.sizes.size());
                for (const auto& [w, h] : e.sizes) sizes.push_back(fmt::format("{}×{}", w, h));
                return fmt::format("the photos aren't the same size ({})", fmt::join(sizes, ", "));
            },
            [](const Failed& e) { return e.text; },
            [](const NotOverlapping& e) { return fmt::format("{} enough", numbers_of(e.photos)); },
            [](const Load& e) { return e.text; },
            [](const Stopped&) -> std::string { return "stopped"; },
        },
        reason);
}

StopCheck stop_flag(const std::atomic<bool>& flag) {
    return [&flag] { return flag.load(std::memory_order_relaxed); };
}

StopCheck never_stop() {
    return [] { return false; };
}

std::string no_overlap_text(std::span<const std::string> numbers) {
    if (numbers.empty()) return "the photos don't overlap";
    if (numbers.size() == 1) return fmt::format("photo {} doesn't overlap the others", numbers[0]);
    return fmt::format("photos {} and {} don't overlap the others",
                       fmt::join(numbers.first(numbers.size() - 1), ", "), numbers.back());
}

std::vector<float> luma_map(const LinearImage& image) {
    const float* p = image.pixels.data();
    return parallel::map(image.pixel_count(), [p](std::size_t i) { return luma(p + i * 4); });
}

std::vector<float> sqrt_luma_map(const LinearImage& image) {
    const float* p = image.pixels.data();
    return parallel::map(image.pixel_count(), [p](std::size_t i) {
        // max keeps a NaN luminance at 0 as well.
        return std::sqrt(std::fmax(luma(p + i * 4), 0.0f));
    });
}

std::vector<Rgb> rgb_values(std::span<const float> pixels) { return parallel::rgb_out(pixels, 4); }

}  // namespace orvan::merge
