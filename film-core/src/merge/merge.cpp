/*
 * Puts a merge's failure into words, makes its stop checks and derives luminance and colour arrays
 * from pixels. An error's text comes from visiting its reason; for photos that don't overlap, the
 * indices pass through named and numbers_of to no_overlap_text, which builds the sentence.
 */
#include "merge/merge.h"

#include <fmt/ranges.h>

#include <cmath>

namespace orvan::merge {
namespace {

// Joins lambdas into one callable, so std::visit picks one by the reason's type; a reason type
// without a lambda does not compile.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

// Indices 1 and 3 in a set of five give "photos 2 and 4 don't overlap the others".
std::string numbers_of(const MergeError::NotOverlapping& e) {
    std::vector<std::string> numbers;
    for (std::size_t i : e.named()) numbers.push_back(fmt::format("{}", i + 1));
    return no_overlap_text(numbers, !e.whole_set());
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
            [](const NotOverlapping& e) { return fmt::format("{} enough", numbers_of(e)); },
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

// For a pair, {1} becomes {0, 1}, so whole_set holds and the text leaves out "the others".
std::vector<std::size_t> MergeError::NotOverlapping::named() const {
    if (count == 2 && !photos.empty()) return {0, 1};
    return photos;
}

// The lower bound keeps an unknown count of 0 with an empty list from passing as the whole set.
bool MergeError::NotOverlapping::whole_set() const { return count >= 2 && named().size() == count; }

std::string no_overlap_text(std::span<const std::string> numbers, bool others) {
    if (numbers.empty()) return "the photos don't overlap";
    const char* rest = others ? " the others" : "";
    if (numbers.size() == 1) return fmt::format("photo {} doesn't overlap{}", numbers[0], rest);
    // The returns above leave at least two numbers here, so the part before "and" is not empty.
    return fmt::format("photos {} and {} don't overlap{}",
                       fmt::join(numbers.first(numbers.size() - 1), ", "), numbers.back(), rest);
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
