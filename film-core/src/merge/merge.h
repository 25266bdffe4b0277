#pragma once
// Merging several photos into one: what the HDR merge and the panorama
// share.
//
// Common rules of the family: a merge runs on its caller's thread (the
// desktop's merge thread) and spreads its per-pixel, per-row and per-block
// work over the parallel pool in work items fixed by the data size, so a
// merge gives the same picture with one thread and with all of them. It
// never throws: every way it can end other than success is a MergeError,
// whose text is lower case without a final full stop, photo numbers
// counting from 1. The stop check is polled only between stages, never
// inside a parallel loop. Merged pictures are saved with
// `photo_export::write_float_tiff`.

#include <fmt/format.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "linear_image.h"
#include "parallel.h"

namespace orvan::merge {

// A photo's size as (width, height).
using Size = std::pair<std::uint32_t, std::uint32_t>;

// Why a merge gave up.
struct MergeError {
    struct TooFew {
        bool operator==(const TooFew&) const = default;
    };
    struct SizesDiffer {
        std::vector<Size> sizes;  // of every photo, in input order
        bool operator==(const SizesDiffer&) const = default;
    };
    // One of the HDR merge's own texts.
    struct Failed {
        std::string text;
        bool operator==(const Failed&) const = default;
    };
    struct NotOverlapping {
        std::vector<std::size_t> photos;  // zero-based indices of the photos not placed
        std::size_t count = 0;            // photos in the set; 0 when not known
        // The photos a message names: both of a pair (neither overlaps the
        // other, whichever was placed), else the ones not placed.
        std::vector<std::size_t> named() const;
        // Whether those are the whole set, which leaves no others to name.
        bool whole_set() const;
        bool operator==(const NotOverlapping&) const = default;
    };
    // The photo loader's error text.
    struct Load {
        std::string text;
        bool operator==(const Load&) const = default;
    };
    struct Stopped {
        bool operator==(const Stopped&) const = default;
    };
    using Reason = std::variant<TooFew, SizesDiffer, Failed, NotOverlapping, Load, Stopped>;

    Reason reason;

    // The text the status line shows.
    std::string text() const;

    template <class R>
    bool is() const noexcept {
        return std::holds_alternative<R>(reason);
    }
    bool operator==(const MergeError&) const = default;
};

// The stop check: true when the merge must end ("stopped").
using StopCheck = std::function<bool()>;

// A stop check reading a flag that another thread may set at any time. The
// flag must outlive the merge.
StopCheck stop_flag(const std::atomic<bool>& flag);

// A stop check that never stops.
StopCheck never_stop();

// What a merge that loads its own photos is handed; each member is called
// on the merge's thread, for the duration of the call only.
struct MergeCallbacks {
    // Decodes input photo i (0-based); an error text ends the merge with
    // MergeError::Load.
    std::function<std::expected<LinearImage, std::string>(std::size_t)> load;
    // A progress line for the status line.
    std::function<void(std::string)> progress;
    StopCheck stop;
};

// "the photos don't overlap", "photo 3 doesn't overlap the others", "photos
// 2, 4 and 5 don't overlap the others", from photo numbers already written;
// without `others` (the numbers are the whole set) "photos 1 and 2 don't
// overlap".
std::string no_overlap_text(std::span<const std::string> numbers, bool others = true);

// Rec. 709 luminance of an RGBA pixel, alpha ignored.
inline float luma(const float* rgba) noexcept {
    return 0.2126f * rgba[0] + 0.7152f * rgba[1] + 0.0722f * rgba[2];
}

// `luma` of every pixel, row-major.
std::vector<float> luma_map(const LinearImage& image);

// The square root of `luma` clamped below at 0, for each pixel.
std::vector<float> sqrt_luma_map(const LinearImage& image);

// The R, G, B of each whole pixel of an RGBA buffer, alpha dropped.
std::vector<Rgb> rgb_values(std::span<const float> pixels);

}  // namespace orvan::merge

template <>
struct fmt::formatter<orvan::merge::MergeError> : fmt::formatter<std::string_view> {
    auto format(const orvan::merge::MergeError& e, fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(e.text(), ctx);
    }
};
