/*
 * Holds the lazily computed analysis of a small photo copy and the algorithms that fill it. Each
 * accessor goes through one shared routine that runs its builder once and publishes the result to
 * all threads. The tone and clarity builders start from the tones, which they request from the
 * same map, while the haze builder works on the light directly. Tone and haze cells both come from
 * local linear regressions over box means, so a later stage can evaluate them at full-resolution
 * pixels. Dependencies run one way, from maps to tones, and must stay so: a builder asking for its
 * own member would wait on itself.
 */
#include "edit/analysis/map.h"

#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>

#include "edit/analysis/tone_smoothing.h"
#include "parallel.h"
#include "support/check.h"
#include "support/numeric.h"
#include "support/sort.h"

namespace orvan {

PhotoMap::PhotoMap(std::vector<Rgb> light, std::size_t width, std::size_t height, float metered)
    : light_(std::move(light)), width_(width), height_(height), metered_(metered) {
    // The builders index row by row up to width × height and compute n - 1, so an empty or
    // mismatched grid is stopped here.
    check(width_ != 0 && height_ != 0 && light_.size() == width_ * height_,
          "grid size must match dimensions");
}

// The acquire load pairs with the release store below: a thread that sees the pointer also sees
// the finished value, without touching the once flag. If `make` throws, the flag stays unset and
// `ready` stays null, so the next caller tries again.
template <class T, class Make>
const T& PhotoMap::get(Cell<T>& cell, Make&& make) const {
    if (const T* v = cell.ready.load(std::memory_order_acquire)) return *v;
    std::call_once(cell.once, [&] {
        // Isolated, so that while this thread waits inside the pool it never
        // picks up another task that could ask for this same member.
        tbb::this_task_arena::isolate([&] { cell.value = std::make_unique<const T>(make()); });
        ++cell.count;
        // Published last, after the value and its count are in place; storing it earlier would let
        // the fast path hand out an unfinished member.
        cell.ready.store(cell.value.get(), std::memory_order_release);
    });
    return *cell.value;
}

const std::vector<float>& PhotoMap::tones() const {
    return get(tones_, [&] { return photo_map::tones_of(light_, metered_); });
}

const photo_map::ToneMap& PhotoMap::tone_map() const {
    return get(tone_map_, [&] { return photo_map::build_tone_map(*this); });
}

const photo_map::ClarityMap& PhotoMap::clarity_map() const {
    return get(clarity_map_, [&] { return photo_map::build_clarity_map(*this); });
}

const photo_map::HazeMap& PhotoMap::haze_map() const {
    return get(haze_map_, [&] { return photo_map::build_haze_map(*this); });
}

// Four separate loads, so while other threads are still computing, the counts need not belong to
// one moment.
PhotoMap::Computed PhotoMap::computed() const {
    return {tones_.count.load(), tone_map_.count.load(), clarity_map_.count.load(),
            haze_map_.count.load()};
}

namespace photo_map {

// At the cell's mean tone q is 0 and the result is the regression line itself; far from it the
// exponential vanishes and the tone comes back unchanged.
float base(const ToneCell& cell, float t) {
    const auto [a, b, f, g] = cell;
    const float q = f * t + g;
    return t + std::exp(-0.5f * (q * q)) * (a * t + b - t);
}

std::vector<float> tones_of(std::span<const Rgb> light, float metered) {
    return parallel::map(light.size(), [&](std::size_t i) { return tone_of(light[i], metered); });
}

std::array<std::uint32_t, 2> map_size(std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0) return {0, 0};
    // The cap at 1 keeps small photos from being enlarged. A 6000 × 4000 photo becomes 512 × 341,
    // and a 10000 × 5 strip becomes 512 × 1, since its short side would round to 0.
    const double s = std::min(double(MAP_LONGEST) / double(std::max(width, height)), 1.0);
    const auto side = [&](std::uint32_t v) {
        return std::max(numeric::saturate<std::uint32_t>(std::round(double(v) * s)), 1u);
    };
    return {side(width), side(height)};
}

LinearImage shrink(const LinearImage& image, std::uint32_t w, std::uint32_t h) {
    LinearImage out = LinearImage::uninitialised(w, h);
    const std::uint64_t W = image.width, H = image.height;
    parallel::rows(h, [&](std::size_t y) {
        // Integer bounds split the input into blocks without gaps or overlaps: 5 columns into 2
        // give columns 0–1 and 2–4. A block is empty only when enlarging, and the count test then
        // writes 0.
        const std::uint64_t j0 = y * H / h, j1 = (y + 1) * H / h;
        for (std::uint64_t x = 0; x < w; ++x) {
            const std::uint64_t i0 = x * W / w, i1 = (x + 1) * W / w;
            std::array<double, 4> sum{};
            for (std::uint64_t j = j0; j < j1; ++j)
                for (std::uint64_t i = i0; i < i1; ++i)
                    for (std::size_t c = 0; c < 4; ++c) sum[c] += image.pixels[(j * W + i) * 4 + c];
            const double count = double((j1 - j0) * (i1 - i0));
            for (std::size_t c = 0; c < 4; ++c)
                out.pixels[(y * w + x) * 4 + c] = count > 0 ? float(sum[c] / count) : 0.0f;
        }
    });
    return out;
}

std::vector<float> box_grid(std::span<const float> plane, std::size_t width, std::size_t height,
                            std::size_t radius) {
    std::vector<float> out(plane.begin(), plane.end());
    parallel::box_mean_grid(out, width, height, radius);
    return out;
}

float channel_median(std::span<const float> values) { return photo_rules::median_of(values); }

ToneMap build_tone_map(const PhotoMap& map) {
    const std::size_t w = map.width(), h = map.height(), n = w * h;
    const std::vector<float>& t = map.tones();
    const std::vector<float> s = smooth_tones(t, w, h, tone_map_levels(w, h), false);
    const std::vector<float> mt = box_grid(t, w, h, 1);
    const std::vector<float> ms = box_grid(s, w, h, 1);
    const std::vector<float> mtt =
        box_grid(parallel::map(n, [&](std::size_t i) { return t[i] * t[i]; }), w, h, 1);
    const std::vector<float> mts =
        box_grid(parallel::map(n, [&](std::size_t i) { return t[i] * s[i]; }), w, h, 1);
    ToneMap out;
    out.cells = parallel::map(n, [&](std::size_t i) {
        // Rounding can push the variance slightly below 0, hence the clamp. The added 0.05 damps
        // the slope where tones barely vary: in a flat area a is 0 and b is the mean smoothed
        // tone.
        const float v = std::fmax(mtt[i] - mt[i] * mt[i], 0.0f) + 0.05f;
        const float a = numeric::clampf((mts[i] - mt[i] * ms[i]) / v, 0.0f, 1.0f);
        const float b = ms[i] - mt[i] * a;
        // The window widens with local variance: a flat area has v = 0.05 and f = 1 / 1.5, while v
        // = 0.1 halves f. With g = -f · mean, q becomes f · (t - mean).
        const float f = 0.05f / v / 1.5f;
        return ToneCell{a, b, f, -f * mt[i]};
    });
    out.curves = photo_rules::rule_curves(t, s, w, h);
    return out;
}

ClarityMap build_clarity_map(const PhotoMap& map) {
    const std::size_t w = map.width(), h = map.height();
    const std::vector<float>& t = map.tones();
    const std::vector<float> s = smooth_tones(t, w, h, clarity_map_levels(w, h), true);
    ClarityMap out;
    out.cells = parallel::map(t.size(), [&](std::size_t i) { return ClarityCell{t[i], s[i]}; });
    out.curves = photo_rules::clarity_curves(t, s, w, h);
    return out;
}

namespace {

float dot_luminance(const Rgb& c) {
    return c[0] * LUMINANCE[0] + c[1] * LUMINANCE[1] + c[2] * LUMINANCE[2];
}

// The raw air light pulled towards grey just enough that no channel lies
// outside 0.1 .. 4 times its luminance.
Rgb towards_grey(const Rgb& raw) {
    const float y = dot_luminance(raw);
    // Each bound gives the largest k that brings its channel exactly to the limit, and the
    // smallest k meets them all. A channel at 5 times the luminance gives k = 3 / 4, and 1 + 0.75
    // · 4 = 4. Infinity means no channel was outside, so the colour is kept.
    float k = INFINITY;
    for (float c : raw) {
        const float q = c / y;
        if (q < 0.1f) k = std::fmin(k, 0.9f / (1.0f - q));
        if (q > 4.0f) k = std::fmin(k, 3.0f / (q - 1.0f));
    }
    if (k == INFINITY) k = 1.0f;
    Rgb out;
    for (std::size_t c = 0; c < 3; ++c)
        out[c] = std::fmax(y * (k * (raw[c] / y - 1.0f) + 1.0f), 1e-6f);
    return out;
}

}  // namespace

HazeMap build_haze_map(const PhotoMap& map) {
    const std::size_t w = map.width(), h = map.height(), n = w * h;
    const std::vector<Rgb>& light = map.light();
    const float longer = static_cast<float>(std::max(w, h));
    const auto radius_of = [&](float share) {
        // Radii follow the map's longer side, so the effect covers the same part of the picture at
        // any size: at 512, the shares 0.005 and 0.06 give 3 and 31.
        return std::max<std::size_t>(numeric::saturate<std::size_t>(std::round(share * longer)), 1);
    };
    const std::size_t patch = radius_of(0.005f);

    // The dark channel and its brightest 0.17 %.
    std::vector<float> dark = parallel::map(n, [&](std::size_t i) {
        return std::fmin(std::fmin(light[i][0], light[i][1]), light[i][2]);
    });
    parallel::min_filter_grid(dark, w, h, patch);
    std::vector<float> order = dark;
    // For a 512 × 341 map this is index 174294 of 174592, leaving the top 298 values. nth_element
    // reorders its input, hence the copy: `dark` must keep its pixel order for the selection
    // below.
    const std::size_t at = (n - 1) * 9983 / 10000;
    std::nth_element(order.begin(), order.begin() + std::ptrdiff_t(at), order.end(),
                     sort::float_total_less);
    const float threshold = order[at];
    std::array<std::vector<float>, 3> bright;
    // Ties with the threshold are taken too, so an even picture may contribute all its pixels to
    // the median.
    for (std::size_t i = 0; i < n; ++i)
        if (dark[i] >= threshold)
            for (std::size_t c = 0; c < 3; ++c) bright[c].push_back(light[i][c]);
    Rgb raw;
    for (std::size_t c = 0; c < 3; ++c) raw[c] = std::fmax(channel_median(bright[c]), 1e-6f);

    HazeMap out;
    out.air = towards_grey(raw);
    const Rgb& air = out.air;
    const float y_air = std::fmax(dot_luminance(air), 1e-9f);
    const std::vector<float> guide = parallel::map(n, [&](std::size_t i) {
        return numeric::clampf(dot_luminance(light[i]) / y_air, 0.0f, 2.0f);
    });
    // The dark channel again, now relative to the air light: 1 means even the weakest channel is
    // as bright as the air.
    std::vector<float> haze = parallel::map(n, [&](std::size_t i) {
        const Rgb& l = light[i];
        return std::fmax(std::fmin(std::fmin(l[0] / air[0], l[1] / air[1]), l[2] / air[2]), 0.0f);
    });
    parallel::min_filter_grid(haze, w, h, patch);

    // The guided filter of the haze on the guide.
    const std::size_t r = radius_of(0.06f);
    const std::vector<float> mg = box_grid(guide, w, h, r);
    const std::vector<float> mh = box_grid(haze, w, h, r);
    const std::vector<float> mgg =
        box_grid(parallel::map(n, [&](std::size_t i) { return guide[i] * guide[i]; }), w, h, r);
    const std::vector<float> mgh =
        box_grid(parallel::map(n, [&](std::size_t i) { return guide[i] * haze[i]; }), w, h, r);
    // Where the guide is flat the 0.02 keeps the divisor above 0, the slope goes to 0 and the
    // offset becomes the mean haze. Slopes and offsets are then averaged once more, so
    // neighbouring cells change smoothly.
    const std::vector<float> slope = parallel::map(n, [&](std::size_t i) {
        return (mgh[i] - mg[i] * mh[i]) / (std::fmax(mgg[i] - mg[i] * mg[i], 0.0f) + 0.02f);
    });
    const std::vector<float> offset =
        parallel::map(n, [&](std::size_t i) { return mh[i] - mg[i] * slope[i]; });
    const std::vector<float> ms = box_grid(slope, w, h, r);
    const std::vector<float> mo = box_grid(offset, w, h, r);
    out.cells = parallel::map(n, [&](std::size_t i) { return HazeCell{ms[i], mo[i]}; });
    return out;
}

}  // namespace photo_map
}  // namespace orvan
