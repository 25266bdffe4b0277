#include "merge/hdr.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "parallel.h"
#include "support/sort.h"

namespace orvan::hdr {
namespace {

using merge::MergeError;

constexpr const char* kNotSameScene = "the photos don't show the same scene";
constexpr const char* kTooFarApart =
    "two of the exposures are too far apart to match: add one between them";
constexpr const char* kUnmeasurable = "the exposure steps between the photos can't be measured";
constexpr std::size_t kAlignLevels = 7;
constexpr std::int64_t kSmallestSide = 16;
constexpr std::size_t kLeastPoints = 200;
constexpr std::size_t kBlock = 8;
// A block's share of well-exposed pixels above which a photo's brightness
// there is compared for moving things.
constexpr double kShows = 0.05;
// The largest channel from which a pixel counts as clipped (its weight is 0).
constexpr float kClipped = 0.92f;
// A channel's block mean is compared as at least this share of the block's
// luminance: a channel that dark is mostly noise and quantisation.
constexpr double kChannelFloor = 0.25;

// The largest of R, G, B; a NaN channel is ignored.
float largest(const float* p) noexcept { return std::fmax(std::fmax(p[0], p[1]), p[2]); }

bool finite(const float* p) noexcept {
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

// The well-exposed weight of a pixel: 0 when any channel is not finite, so
// that a NaN or infinite channel never reaches a sum.
float weight_of(const float* p) noexcept { return finite(p) ? well_exposed(largest(p)) : 0.0f; }

float smoothstep(float t) noexcept {
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return t * t * (3.0f - 2.0f * t);
}

float tolerance_of(std::uint8_t ghosts) noexcept {
    switch (ghosts) {
        case 1:
            return 1.0f;
        case 2:
            return 0.6f;
        case 3:
            return 0.35f;
        default:
            return 0.0f;
    }
}

// The value at ⌊k / 2⌋ of a list in ascending total order (the upper middle
// one for an even count).
float median(std::span<const float> values) { return parallel::select(values, values.size() / 2); }

float brightness_key(std::span<const float> luma) {
    std::vector<float> sample;
    sample.reserve(luma.size() / 7 + 1);
    for (std::size_t i = 0; i < luma.size(); i += 7) sample.push_back(luma[i]);
    return median(sample);
}

// Where the merged picture lies in every photo: merged pixel (x, y) is
// photo i's pixel (left + x − dx_i, top + y − dy_i).
struct Area {
    std::size_t width = 0, height = 0;  // of the photos
    std::int64_t left = 0, top = 0;
    std::size_t common_width = 0, common_height = 0;
    std::span<const align::Offset> offsets;

    std::size_t index(std::size_t photo, std::size_t x, std::size_t y) const {
        const auto px = static_cast<std::size_t>(left - offsets[photo].dx) + x;
        const auto py = static_cast<std::size_t>(top - offsets[photo].dy) + y;
        return py * width + px;
    }
};

// The area every photo covers, in signed 64-bit so that large offsets
// cannot wrap past the size check.
std::expected<Area, MergeError> common_area(std::size_t width, std::size_t height,
                                            std::span<const align::Offset> offsets) {
    std::int64_t max_dx = 0, max_dy = 0, min_dx = 0, min_dy = 0;
    for (const align::Offset& o : offsets) {
        max_dx = std::max(max_dx, o.dx), max_dy = std::max(max_dy, o.dy);
        min_dx = std::min(min_dx, o.dx), min_dy = std::min(min_dy, o.dy);
    }
    const auto w = static_cast<std::int64_t>(width), h = static_cast<std::int64_t>(height);
    const std::int64_t left = max_dx, top = max_dy;
    const std::int64_t right = w + min_dx, bottom = h + min_dy;
    if (right - left < kSmallestSide || bottom - top < kSmallestSide)
        return std::unexpected(MergeError{MergeError::Failed{kNotSameScene}});
    return Area{width,
                height,
                left,
                top,
                static_cast<std::size_t>(right - left),
                static_cast<std::size_t>(bottom - top),
                offsets};
}

// Stops of b over a from the pixels both show well, on a grid of about
// 300,000 points. A pixel counts only where both its largest channel and
// its luminance are in range: a float photo's negative values (black-level-
// subtracted shadows, colours outside the gamut) can leave the largest
// channel in range and the luminance at or near 0, whose ratio is NaN or
// wild.
std::expected<float, MergeError> exposure_step(const Area& area,
                                               std::span<const LinearImage> photos,
                                               std::span<const std::vector<float>> luma,
                                               std::size_t a, std::size_t b) {
    const std::uint64_t pixels = std::uint64_t{area.common_width} * area.common_height;
    const auto step = std::max<std::size_t>(
        1, static_cast<std::size_t>(std::sqrt(static_cast<float>(pixels) / 300'000.0f)));
    std::vector<float> steps;
    const float* pa = photos[a].pixels.data();
    const float* pb = photos[b].pixels.data();
    const auto in_range = [](float v) { return v >= 0.02f && v < 0.8f; };
    const auto usable = [&](const float* p, float luma) {
        return finite(p) && in_range(largest(p)) && in_range(luma);
    };
    for (std::size_t y = 0; y < area.common_height; y += step)
        for (std::size_t x = 0; x < area.common_width; x += step) {
            const std::size_t ia = area.index(a, x, y), ib = area.index(b, x, y);
            if (!usable(pa + ia * 4, luma[a][ia]) || !usable(pb + ib * 4, luma[b][ib])) continue;
            steps.push_back(std::log2(luma[b][ib] / luma[a][ia]));
        }
    if (steps.size() < kLeastPoints)
        return std::unexpected(MergeError{MergeError::Failed{kTooFarApart}});
    return median(steps);
}

// Which photos each 8 × 8 block of the common area keeps: one byte per
// photo and block, photo-major.
struct Blocks {
    std::size_t across = 0, down = 0;
    std::vector<std::uint8_t> keep;

    std::size_t count() const { return across * down; }
    bool keeps(std::size_t photo, std::size_t block) const {
        return keep[photo * count() + block] != 0;
    }

    // Where pixel p lies between the centres of the blocks along a side of
    // `blocks` of them: the blocks before and after it, and the share of
    // the one after.
    struct Between {
        std::size_t before = 0, after = 0;
        float t = 0;
    };
    static Between between(std::size_t p, std::size_t blocks) {
        const float at = (static_cast<float>(p) + 0.5f) / static_cast<float>(kBlock) - 0.5f;
        if (!(at > 0)) return {0, 0, 0};
        const auto before = std::min(static_cast<std::size_t>(at), blocks - 1);
        const std::size_t after = std::min(before + 1, blocks - 1);
        return {before, after, std::min(at - static_cast<float>(before), 1.0f)};
    }

    // How much of photo i a pixel takes: the block flags interpolated
    // between block centres, so that a drop fades out over a block instead
    // of ending in a hard square. A kept block keeps at least a quarter
    // everywhere, a dropped one keeps nothing within half a block of its
    // dropped neighbours.
    float share(std::size_t photo, const Between& x, const Between& y) const {
        const std::uint8_t* k = &keep[photo * count()];
        const float k00 = k[y.before * across + x.before], k01 = k[y.before * across + x.after];
        const float k10 = k[y.after * across + x.before], k11 = k[y.after * across + x.after];
        if (k00 == k01 && k00 == k10 && k00 == k11) return k00;
        return (1 - y.t) * ((1 - x.t) * k00 + x.t * k01) + y.t * ((1 - x.t) * k10 + x.t * k11);
    }
};

Blocks moving_things(const Area& area, std::span<const LinearImage> photos,
                     std::span<const std::vector<float>> luma, std::span<const float> gains,
                     std::span<const std::size_t> order, std::size_t reference_position,
                     float tolerance) {
    const std::size_t n = photos.size();
    Blocks blocks;
    blocks.across = (area.common_width + kBlock - 1) / kBlock;
    blocks.down = (area.common_height + kBlock - 1) / kBlock;
    const std::size_t count = blocks.count();

    // The block's brightness and mean R, G, B on the reference's scale, its
    // share of well-exposed pixels and whether any pixel clips, as each
    // photo sees it.
    std::vector<double> brightness(n * count), weight(n * count), colour(n * count * 3);
    std::vector<std::uint8_t> clipped(n * count);
    for (std::size_t i = 0; i < n; ++i) {
        const float* p = photos[i].pixels.data();
        parallel::each(count, [&](std::size_t block) {
            const std::size_t bx = block % blocks.across, by = block / blocks.across;
            const std::size_t x0 = bx * kBlock, x1 = std::min(x0 + kBlock, area.common_width);
            const std::size_t y0 = by * kBlock, y1 = std::min(y0 + kBlock, area.common_height);
            double light = 0, well = 0, rgb[3] = {0, 0, 0};
            std::size_t lit = 0;
            bool clips = false;
            for (std::size_t y = y0; y < y1; ++y)
                for (std::size_t x = x0; x < x1; ++x) {
                    const std::size_t at = area.index(i, x, y);
                    if (!finite(p + at * 4)) continue;
                    light += static_cast<double>(gains[i] * luma[i][at]);
                    for (int c = 0; c < 3; ++c)
                        rgb[c] += static_cast<double>(gains[i] * p[at * 4 + c]);
                    well += static_cast<double>(weight_of(p + at * 4));
                    clips |= largest(p + at * 4) >= kClipped;
                    ++lit;
                }
            const auto m = static_cast<double>((x1 - x0) * (y1 - y0));
            brightness[i * count + block] = lit ? light / static_cast<double>(lit) : 0.0;
            for (int c = 0; c < 3; ++c)
                colour[(i * count + block) * 3 + c] = lit ? rgb[c] / static_cast<double>(lit) : 0.0;
            weight[i * count + block] = well / m;
            clipped[i * count + block] = clips;
        });
    }

    // The reference first, then outwards, the darker neighbour first.
    std::vector<std::size_t> by_distance(order.size());
    for (std::size_t k = 0; k < order.size(); ++k) by_distance[k] = k;
    sort::by_key(std::span(by_distance), [&](std::size_t k) {
        return static_cast<std::uint64_t>(k > reference_position ? k - reference_position
                                                                 : reference_position - k);
    });
    for (std::size_t& k : by_distance) k = order[k];

    // Each block's reference: the reference photo wherever it shows the
    // block, however darkly, with nothing clipped, so that one photo judges
    // a moving thing over the whole of it; elsewhere (black, or brightness
    // cut short by clipping) the nearest photo that exposes the block well.
    // Taking the nearest well-exposed photo everywhere would let a dark
    // background, about that well exposed in the reference, take its judge
    // block by block from the reference or a brighter photo, and a thing
    // walking through it would be dropped in some blocks and kept in others.
    std::vector<std::size_t> anchors(count, n);
    std::vector<std::uint8_t> kept(n * count, 1);
    const std::size_t reference = by_distance.front();
    parallel::each(count, [&](std::size_t block) {
        std::size_t anchor = n;
        if (weight[reference * count + block] > kShows && !clipped[reference * count + block])
            anchor = reference;
        for (std::size_t k = 0; anchor == n && k < by_distance.size(); ++k)
            if (weight[by_distance[k] * count + block] > 0.3) anchor = by_distance[k];
        anchors[block] = anchor;
        if (anchor == n) return;
        const double base = std::max(brightness[anchor * count + block], 1e-6);
        const double floor = std::max(kChannelFloor * base, 1e-6);
        const double* a = &colour[(anchor * count + block) * 3];
        for (std::size_t i = 0; i < n; ++i) {
            if (i == anchor || weight[i * count + block] <= kShows) continue;
            const auto stops_apart = [](double x, double y, double least) {
                return std::fabs(std::log2(std::max(x, least) / std::max(y, least)));
            };
            double apart = stops_apart(brightness[i * count + block], base, 1e-6);
            // Each channel too, so that a thing of another colour but the
            // same luminance as what it hides is seen; not where either
            // photo clips, which cuts one channel short of the others.
            if (!clipped[i * count + block] && !clipped[anchor * count + block]) {
                const double* b = &colour[(i * count + block) * 3];
                for (int c = 0; c < 3; ++c) apart = std::max(apart, stops_apart(b[c], a[c], floor));
            }
            if (apart > static_cast<double>(tolerance)) kept[i * count + block] = 0;
        }
    });

    // A drop widens to the eight neighbouring blocks, but never takes a
    // block from its own reference: a photo dropped next door may be the
    // only one that exposes this block well.
    blocks.keep.assign(n * count, 1);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* k = &kept[i * count];
        parallel::each(count, [&](std::size_t block) {
            const auto bx = static_cast<std::int64_t>(block % blocks.across);
            const auto by = static_cast<std::int64_t>(block / blocks.across);
            std::uint8_t all = 1;
            for (std::int64_t y = by - 1; y <= by + 1; ++y)
                for (std::int64_t x = bx - 1; x <= bx + 1; ++x)
                    if (x >= 0 && y >= 0 && x < static_cast<std::int64_t>(blocks.across) &&
                        y < static_cast<std::int64_t>(blocks.down))
                        all &= k[static_cast<std::size_t>(y) * blocks.across +
                                 static_cast<std::size_t>(x)];
            blocks.keep[i * count + block] = all || anchors[block] == i;
        });
    }
    return blocks;
}

LinearImage blend(const Area& area, std::span<const LinearImage> photos,
                  std::span<const float> gains, std::span<const std::size_t> order,
                  const Blocks* blocks) {
    const std::size_t n = photos.size();
    LinearImage out = LinearImage::uninitialised(static_cast<std::uint32_t>(area.common_width),
                                                 static_cast<std::uint32_t>(area.common_height));
    parallel::rows(area.common_height, [&](std::size_t y) {
        float* row = out.pixels.data() + y * area.common_width * 4;
        const Blocks::Between by = blocks ? Blocks::between(y, blocks->down) : Blocks::Between{};
        for (std::size_t x = 0; x < area.common_width; ++x) {
            const Blocks::Between bx =
                blocks ? Blocks::between(x, blocks->across) : Blocks::Between{};
            double sum[3] = {0, 0, 0}, total = 0;
            for (std::size_t i = 0; i < n; ++i) {
                const double share = blocks ? static_cast<double>(blocks->share(i, bx, by)) : 1.0;
                if (!(share > 0)) continue;
                const float* v = photos[i].pixels.data() + area.index(i, x, y) * 4;
                const double gain = gains[i];
                const double a = share * static_cast<double>(weight_of(v)) / gain;
                if (!(a > 0)) continue;
                for (int c = 0; c < 3; ++c) sum[c] += a * gain * static_cast<double>(v[c]);
                total += a;
            }
            float* o = row + x * 4;
            if (total > 0) {
                for (int c = 0; c < 3; ++c) o[c] = static_cast<float>(sum[c] / total);
            } else {
                // Clipped in the darkest exposure too: take it; dark in it:
                // take the brightest. A pick with a channel that is not
                // finite gives way to the next exposure towards the other
                // end that has none.
                const auto at = [&](std::size_t i) {
                    return photos[i].pixels.data() + area.index(i, x, y) * 4;
                };
                const bool from_darkest = largest(at(order.front())) >= 0.5f;
                std::size_t pick = from_darkest ? order.front() : order.back();
                for (std::size_t k = 0; k < n && !finite(at(pick)); ++k) {
                    const std::size_t next = from_darkest ? order[k] : order[n - 1 - k];
                    if (finite(at(next))) pick = next;
                }
                const float* v = at(pick);
                for (int c = 0; c < 3; ++c) o[c] = gains[pick] * v[c];
            }
            o[3] = 1.0f;
        }
    });
    return out;
}

std::expected<HdrResult, MergeError> merge_photos(std::span<const LinearImage> photos,
                                                  const HdrOptions& options,
                                                  const merge::StopCheck& stop) {
    const std::size_t n = photos.size();
    if (n < 2) return std::unexpected(MergeError{MergeError::TooFew{}});
    const std::uint32_t width = photos[0].width, height = photos[0].height;
    if (std::any_of(photos.begin(), photos.end(),
                    [&](const LinearImage& p) { return p.width != width || p.height != height; })) {
        MergeError::SizesDiffer sizes;
        for (const LinearImage& p : photos) sizes.sizes.emplace_back(p.width, p.height);
        return std::unexpected(MergeError{std::move(sizes)});
    }
    const auto stopped = [] { return std::unexpected(MergeError{MergeError::Stopped{}}); };
    // No common area can reach the smallest side (empty photos have no
    // brightness to order them by).
    if (width < kSmallestSide || height < kSmallestSide)
        return std::unexpected(MergeError{MergeError::Failed{kNotSameScene}});

    std::vector<std::vector<float>> luma;
    std::vector<float> keys;
    for (const LinearImage& p : photos) {
        luma.push_back(merge::luma_map(p));
        keys.push_back(brightness_key(luma.back()));
    }
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    sort::by_key(std::span(order), [&](std::size_t i) { return keys[i]; });
    const std::size_t reference_position = n / 2;

    HdrResult result;
    result.reference = order[reference_position];
    result.offsets.assign(n, {});
    // Each photo lined up with the reference (or taken as it lies), and
    // refused when their percentile bitmaps, which do not see exposure,
    // agree no better than those of unrelated photos.
    const auto view = [&](std::size_t i) { return align::LumaView{luma[i], width, height}; };
    const auto agreement = [&](std::size_t a, std::size_t b) {
        return options.line_up ? align::line_up(view(a), view(b), kAlignLevels)
                               : align::Alignment{{}, align::agreement(view(a), view(b), {})};
    };
    std::vector<std::size_t> strangers;  // the photos that disagree with the reference
    for (std::size_t i = 0; i < n; ++i) {
        if (i == result.reference) continue;
        if (options.line_up && stop()) return stopped();
        const align::Alignment a = agreement(result.reference, i);
        result.offsets[i] = a.offset;
        if (a.agreement.none()) strangers.push_back(i);
    }
    if (!strangers.empty()) {
        // Name the photo that agrees with none of the others: the reference
        // itself when it disagrees with every other photo and two of those
        // agree with each other.
        std::size_t named = strangers.front(), against = result.reference;
        if (strangers.size() == n - 1)
            for (std::size_t k = 1; k < strangers.size() && named != result.reference; ++k) {
                if (options.line_up && stop()) return stopped();
                if (!agreement(strangers.front(), strangers[k]).agreement.none())
                    named = result.reference, against = strangers.front();
            }
        return std::unexpected(MergeError{MergeError::Failed{fmt::format(
            "photo {} doesn't show the same scene as photo {}", named + 1, against + 1)}});
    }
    const auto area = common_area(width, height, result.offsets);
    if (!area) return std::unexpected(area.error());

    result.stops.assign(n, 0.0f);
    for (std::size_t k = 0; k + 1 < n; ++k) {
        if (stop()) return stopped();
        const auto step = exposure_step(*area, photos, luma, order[k], order[k + 1]);
        if (!step) return std::unexpected(step.error());
        result.stops[order[k + 1]] = result.stops[order[k]] + *step;
    }
    // Unreachable from finite points, but a step that is not finite would
    // make every gain and every pixel NaN.
    if (!std::all_of(result.stops.begin(), result.stops.end(),
                     [](float s) { return std::isfinite(s); }))
        return std::unexpected(MergeError{MergeError::Failed{kUnmeasurable}});
    const float reference_stops = result.stops[result.reference];
    std::vector<float> gains(n);
    for (std::size_t i = 0; i < n; ++i) {
        result.stops[i] -= reference_stops;
        gains[i] = std::exp2(-result.stops[i]);
    }

    result.dropped_blocks.assign(n, 0);
    Blocks blocks;
    const float tolerance = tolerance_of(options.ghosts);
    if (tolerance > 0) {
        if (stop()) return stopped();
        blocks = moving_things(*area, photos, luma, gains, order, reference_position, tolerance);
        for (std::size_t b = 0; b < blocks.count(); ++b) {
            bool any = false;
            for (std::size_t i = 0; i < n; ++i)
                if (!blocks.keeps(i, b)) ++result.dropped_blocks[i], any = true;
            result.ghost_blocks += any;
        }
    }
    luma = {};

    if (stop()) return stopped();
    result.image = blend(*area, photos, gains, order, tolerance > 0 ? &blocks : nullptr);
    return result;
}

}  // namespace

float well_exposed(float m) noexcept {
    return smoothstep(m / 0.06f) * (1.0f - smoothstep((m - 0.7f) / (kClipped - 0.7f)));
}

std::expected<HdrResult, merge::MergeError> merge(std::span<const LinearImage> photos,
                                                  const HdrOptions& options,
                                                  const merge::StopCheck& stop) {
    try {
        return merge_photos(photos, options, stop);
    } catch (const std::bad_alloc&) {
        return std::unexpected(
            MergeError{MergeError::Failed{"not enough memory to merge these photos"}});
    }
}

}  // namespace orvan::hdr
