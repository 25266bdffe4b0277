/*
 * Evaluates fitted slider tables and uses them for local tone changes. The curve functions look up
 * a level and a slider by bilinear interpolation, and exposure works by adding stops to a level.
 * gain_curve samples such a response into a plan of 128 gains, and apply smooths each picture's
 * brightness while keeping strong edges, then reads a gain for every pixel from that smoothed
 * base. A plan with radius 0 means the slider is off. measure gathers picture-wide statistics
 * independently of the plans.
 */
#include "edit/stages/tone_ranges.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "edit/detail/filters.h"
#include "edit/settings/params.h"
#include "edit/stages/curve_table.h"
#include "edit/stages/scene_light.h"
#include "linear_image.h"
#include "parallel.h"
#include "support/check.h"
#include "support/numeric.h"

namespace orvan {
namespace curves {
namespace {

using scene_light::SCENE_LOG2;

// A position between column k and column k + 1, with t from 0 to 1. Finding it once lets two rows
// share the same search.
struct Place {
    std::size_t k;
    float t;
};

// x on the 0..255 scale.
Place column_at(const FittedTable& table, float x) {
    const auto keys = table.column_keys;
    // Last key at or below x, at most the last but one.
    std::size_t k = 0;
    while (k + 2 < keys.size() && static_cast<float>(keys[k + 1]) <= x) ++k;
    // Stopping at the last key but one keeps k + 1 valid, and the clamp holds anything beyond the
    // last key at its value. For x = 34 between keys 32 and 36, t is 0.5.
    const float lo = keys[k], hi = keys[k + 1];
    return {k, numeric::clampf((x - lo) / (hi - lo), 0.0f, 1.0f)};
}

Place column_place(const FittedTable& table, float level) {
    // fmax returns the number when the other operand is NaN, so a NaN level reads as black, like a
    // negative one.
    return column_at(table, std::fmax(level, 0.0f) * 255.0f);
}

float row_value(const FittedTable& table, std::size_t row, Place p) {
    const auto r = table.row(row);
    return r[p.k] + (r[p.k + 1] - r[p.k]) * p.t;
}

// Last row key at or below s, at most the last but one.
std::size_t row_below(const FittedTable& table, float s) {
    const auto keys = table.row_keys;
    std::size_t i = 0;
    while (i + 2 < keys.size() && keys[i + 1] <= s) ++i;
    return i;
}

float between_rows(const FittedTable& table, std::size_t i, float s, Place p) {
    // The weight is not clamped here, so callers must bring s within the row keys first. Between
    // rows 0.5 and 0.75, s = 0.625 gives 0.5.
    const float r = (s - table.row_keys[i]) / (table.row_keys[i + 1] - table.row_keys[i]);
    const float a = row_value(table, i, p);
    const float b = row_value(table, i + 1, p);
    return a + r * (b - a);
}

// Shadows and Highlights share their rows −1, −0.5, 0, 0.5, 1.
float five_row(const FittedTable& table, float level, float slider) {
    // An exact return, so an unused slider keeps levels above 1 that the table would cut off.
    if (slider == 0.0f) return level;
    const float c = numeric::clampf(slider, -1.0f, 1.0f);
    // Picks the lower of the two rows directly, which relies on exactly these five keys in this
    // order. A slider of 1 takes row 3 with weight 1, so row 4 is not exceeded.
    const std::size_t g = c >= 0.5f ? 3 : c >= 0.0f ? 2 : c >= -0.5f ? 1 : 0;
    return between_rows(table, g, c, column_place(table, level));
}

}  // namespace

float row_at(const FittedTable& table, std::size_t row, float level) {
    return row_value(table, row, column_place(table, level));
}

float fitted_table_at(float level, float slider, const FittedTable& table) {
    const float s = numeric::clampf(slider, table.row_keys.front(), table.row_keys.back());
    return between_rows(table, row_below(table, s), s, column_place(table, level));
}

float stops_to_level(float s) {
    if (s >= SCENE_LOG2[255]) return 1.0f;
    if (s <= SCENE_LOG2[0]) return 0.0f;
    // NaN fails both comparisons above. Passed on to upper_bound it would yield the end position
    // and index past the table.
    if (!(s == s)) return s;
    // k in 1..255 with SCENE_LOG2[k − 1] ≤ s < SCENE_LOG2[k].
    const std::size_t k = static_cast<std::size_t>(
        std::upper_bound(SCENE_LOG2.begin(), SCENE_LOG2.end(), s) - SCENE_LOG2.begin());
    const float lo = SCENE_LOG2[k - 1], hi = SCENE_LOG2[k];
    return (static_cast<float>(k - 1) + (s - lo) / (hi - lo)) / 255.0f;
}

float lightroom_exposure(float level, float exposure) {
    if (level <= 0.0f) return 0.0f;
    const float s = scene_light::level_stops(level);
    const float e = numeric::clampf(exposure, -5.0f, 5.0f);
    const FittedTable& t = EXPOSURE;
    // The column is capped at 255 while s comes from the level itself, so levels above 1 share the
    // change stored for white.
    const Place p = column_at(t, std::fmin(level * 255.0f, 255.0f));
    const float change = between_rows(t, row_below(t, e), e, p);
    return stops_to_level(s + change);
}

float lightroom_shadows(float level, float slider) { return five_row(SHADOWS, level, slider); }

float lightroom_highlights(float level, float slider) {
    return five_row(HIGHLIGHTS, level, slider);
}

float basic_level(float level, float exposure, float whites, float blacks) {
    auto whites_blacks = [&](float v) {
        // Each table is used only below 1. If Whites lifts a level to 1, the Blacks lookup is
        // skipped.
        if (whites != 0.0f && v < 1.0f) v = fitted_table_at(v, whites, WHITES);
        if (blacks != 0.0f && v < 1.0f) v = fitted_table_at(v, blacks, BLACKS);
        return v;
    };
    // Exposure 0 takes this branch too and still makes the trip through stops, so three zero
    // sliders do not return the input bit for bit.
    if (exposure >= 0.0f) return whites_blacks(lightroom_exposure(level, exposure));
    return lightroom_exposure(whites_blacks(level), exposure);
}

}  // namespace curves

namespace tone_ranges {

// One parallel pass fills a histogram of encoded luminance and a power sum for each chunk. The
// mean comes from the sum; kurtosis and percentiles come from the histogram, so their precision is
// that of a bin.
ToneMeasures measure(const LinearImage& image) {
    constexpr std::size_t BINS = 1024, CHUNK = 65536;
    struct Part {
        std::array<std::uint64_t, BINS> bins{};
        double sum = 0;
    };
    const std::size_t n = std::size_t{image.width} * image.height;
    std::vector<Part> parts((n + CHUNK - 1) / CHUNK);
    // One task per chunk index, so each chunk's sums are its own.
    parallel::chunks(parts.size(), 1, [&](std::size_t first, std::size_t last) {
        for (std::size_t c = first; c < last; ++c) {
            Part& part = parts[c];
            const std::size_t end = std::min(n, (c + 1) * CHUNK);
            for (std::size_t i = c * CHUNK; i < end; ++i) {
                const float* px = &image.pixels[i * 4];
                const float y = numeric::clampf(0.2126f * px[0] + 0.7152f * px[1] + 0.0722f * px[2],
                                                0.0f, 1.0f);
                // NaN survives the clamp and equals nothing, itself included. Counting it as black
                // keeps it out of the sum and the bin index.
                const float yc = y == y ? y : 0.0f;
                // The power is undone after averaging, which gives dark pixels more weight than a
                // plain mean would: half black and half white yields 0.5^(1/0.7), about 0.37, not
                // 0.5.
                part.sum += std::pow(yc, 0.7f);
                ++part.bins[numeric::index_in(1024.0f * scene_light::encode(yc), BINS - 1)];
            }
        }
    });
    Part all;
    // Chunks have a fixed size and are added in index order, so the floating-point sum is the same
    // for any number of threads.
    for (const Part& p : parts) {
        all.sum += p.sum;
        for (std::size_t j = 0; j < BINS; ++j) all.bins[j] += p.bins[j];
    }

    // At least 1, so that an empty image does not divide 0 by 0.
    const double count = static_cast<double>(std::max<std::size_t>(n, 1));
    std::array<double, BINS> stops;
    for (std::size_t j = 0; j < BINS; ++j)
        stops[j] =
            std::max(scene_light::level_stops((static_cast<float>(j) + 0.5f) / 1024.0f), -8.0f);

    ToneMeasures m;
    const float mean_y = static_cast<float>(std::pow(all.sum / count, 1.0 / 0.7));
    m.mean = scene_light::level_stops(std::max(scene_light::encode(mean_y), 1.0f / 510.0f));
    double mu = 0;
    for (std::size_t j = 0; j < BINS; ++j) mu += stops[j] * static_cast<double>(all.bins[j]);
    mu /= count;
    double var = 0, fourth = 0;
    for (std::size_t j = 0; j < BINS; ++j) {
        const double d = stops[j] - mu, w = static_cast<double>(all.bins[j]);
        var += d * d * w;
        fourth += d * d * d * d * w;
    }
    var /= count;
    fourth /= count;
    // The division by 3 makes a normal distribution score 1. The lower bound on the squared
    // variance lets a picture of one tone score 0 and not 0/0.
    m.kurtosis = static_cast<float>(fourth / std::max(var * var, 1e-4) / 3.0);

    auto percentile = [&](double q) {
        const double want = q * static_cast<double>(n);
        std::uint64_t cumulative = 0;
        for (std::size_t j = 0; j < BINS; ++j) {
            cumulative += all.bins[j];
            // Returns the first bin at which the running count reaches the wanted share. For 90000
            // pixels and q = 0.05 that is the bin holding the 4500th darkest pixel.
            if (static_cast<double>(cumulative) >= want) return static_cast<float>(stops[j]);
        }
        return static_cast<float>(stops[0]);
    };
    m.p1 = percentile(0.01);
    m.p5 = percentile(0.05);
    m.median = percentile(0.5);
    return m;
}

// Holding both input and output at or above the floor keeps the logarithms finite and makes an
// unchanged level come out as exactly 0 stops.
float response_stops(float floor, float (*response)(float, float), float slider, float level) {
    const float c = numeric::clampf(level, floor, 1.0f);
    const float out = std::fmax(response(c, slider), floor);
    return scene_light::level_stops(out) - scene_light::level_stops(c);
}

float brightness(const Rgb& rgb, float share) {
    const float y = 0.2126f * rgb[0] + 0.7152f * rgb[1] + 0.0722f * rgb[2];
    const float top = std::max({rgb[0], rgb[1], rgb[2]});
    const float l = scene_light::encode(numeric::clampf(y, 0.0f, 1.0f));
    const float t = scene_light::encode(numeric::clampf(top, 0.0f, 1.0f));
    // A weighted geometric mean: the exponents add up to 1, so a grey keeps its encoded level
    // whatever the share.
    return std::pow(l, 1.0f - share) * std::pow(t, share);
}

Rgb with_gain(const Rgb& rgb, float gain) {
    Rgb c = scene_light::mul(scene_light::SRGB_TO_PROPHOTO, rgb);
    for (float& v : c) v = scene_light::encode(std::fmax(v, 0.0f));
    auto move = [&](float v) { return curves::level_with_gain(v, gain); };
    // Ties are settled so that hi and lo coincide only when all three channels are equal. The
    // index 3 − hi − lo would then be out of range, so that case goes to the first branch below.
    const int hi = c[2] > c[0] && c[2] > c[1] ? 2 : (c[1] > c[0] ? 1 : 0);
    const int lo = c[2] < c[0] && c[2] < c[1] ? 2 : (c[1] < c[0] ? 1 : 0);
    Rgb out;
    if (c[hi] - c[lo] < 1e-6f || hi == lo) {
        for (int k = 0; k < 3; ++k) out[k] = move(c[k]);
    } else {
        const int mid = 3 - hi - lo;
        const float h = move(c[hi]), l = move(c[lo]);
        out[hi] = h;
        out[lo] = l;
        // The middle channel keeps its relative place between the other two, which limits hue
        // shifts. With 0.8, 0.5 and 0.2 it sits halfway, so ends moved to 0.9 and 0.4 put it at
        // 0.65.
        out[mid] = (c[mid] - c[lo]) * (h - l) / (c[hi] - c[lo]) + l;
    }
    for (float& v : out) v = scene_light::decode(v);
    return scene_light::mul(scene_light::PROPHOTO_TO_SRGB, out);
}

float gain_at(const ToneRangePlan& plan, float l) {
    const float pos = numeric::clampf(l, 0.0f, 1.0f) * 127.0f;
    // Capped at 126 so that the next gain exists; brightness 1 reads cell 126 with a fraction of
    // 1, which is the last gain.
    const std::size_t i = numeric::index_in(std::floor(pos), GAIN_STEPS - 2);
    const float a = plan.gains[i], b = plan.gains[i + 1];
    return a + (b - a) * (pos - static_cast<float>(i));
}

void add_stops(std::span<float> stops, std::span<const std::array<float, 2>> coeffs,
               std::span<const float> brightness, const ToneRangePlan& plan) {
    // The loop below indexes all three spans by the size of stops, so unequal lengths have to be
    // stopped here.
    check(coeffs.size() == stops.size() && brightness.size() == stops.size(),
          "too many values pushed to consumer");
    parallel::each(stops.size(), [&](std::size_t i) {
        // The gain is looked up at the smoothed base, not at the pixel's own brightness, so fine
        // detail around one base moves together. Gains add to what earlier plans left in stops.
        stops[i] += gain_at(plan, coeffs[i][0] * brightness[i] + coeffs[i][1]);
    });
}

std::vector<float> apply(std::span<const Rgb> pixels, std::size_t width, std::size_t height,
                         const std::array<ToneRangePlan, 2>& plans) {
    std::vector<float> stops(pixels.size(), 0.0f);
    for (const ToneRangePlan& plan : plans) {
        if (plan.radius == 0) continue;
        const std::vector<float> l =
            parallel::map(pixels.size(), [&](std::size_t i) { return brightness(pixels[i], plan.share); });
        // Each cell pairs a brightness with its square, so after the box mean it holds what is
        // needed for the local mean and variance.
        big::Vector<detail::Pair> grid = detail::square(l);
        detail::box_mean(grid, width, height, plan.radius);
        parallel::each(grid.size(), [&](std::size_t i) {
            const float m = grid[i][0];
            // Rounding can leave a slightly negative variance in flat areas.
            const float v = std::fmax(grid[i][1] - m * m, 0.0f);
            // Strong edges push a towards 1 and keep the pixel's brightness; flat areas give a = 0
            // and use the mean. A variance equal to epsilon gives a = 0.5.
            const float a = v / (v + plan.epsilon);
            grid[i] = {a, m - a * m};
        });
        // Every pixel lies in many windows, so their coefficients are averaged before use.
        detail::box_mean(grid, width, height, plan.radius);
        add_stops(stops, grid, l, plan);
    }
    return stops;
}

}  // namespace tone_ranges

namespace detail {

tone_ranges::ToneRangePlan gain_curve(const EditParams& p, const Frame& frame,
                                      const tone_ranges::SliderTable& table, const PhotoFit& fit,
                                      float slider, float damping, float (*response)(float, float)) {
    tone_ranges::ToneRangePlan plan;
    // Set before the early return, so a plan that is off still carries its constants.
    plan.epsilon = table.root_epsilon * table.root_epsilon;
    plan.share = table.share;
    if (p.film_amount != 0.0f || slider == 0.0f || (p.highlights == 0.0f && p.shadows == 0.0f))
        return plan;
    constexpr float floor = 1.0f / 510.0f;
    const float change8 = tone_ranges::response_stops(floor, response, slider, 8.0f / 255.0f);
    const auto& b = table.breakpoints;
    for (std::size_t i = 0; i < tone_ranges::GAIN_STEPS; ++i) {
        const float j = static_cast<float>(i) / 127.0f;
        std::size_t k = 1;
        while (k < 16 && j >= b[k]) ++k;
        // Turns a brightness position back into a level: the breakpoints mark where 16 equal level
        // steps begin and end. Halfway between b[4] and b[5] gives 4.5 / 16 = 0.28125.
        const float level = numeric::clampf(
            (static_cast<float>(k - 1) + (j - b[k - 1]) / (b[k] - b[k - 1])) / 16.0f, 0.0f, 1.0f);
        // The floor keeps the logarithm below finite for black.
        const float n = numeric::clampf(curves::lightroom_exposure(level, p.metered_ev), floor, 1.0f);
        const float q = std::log2(scene_light::level_to_scene(n));
        const float at = q - fit.shift;
        float r = tone_ranges::response_stops(floor, response, slider,
                                              scene_light::scene_to_level(std::exp2(at)));
        if (fit.shift > 0.0f && at < -7.4424f) {
            // Below the threshold a line takes over that grows by a fifth of change8 per stop: 5
            // stops further down gives 2 × change8. It counts only if it is stronger than the
            // table's response, and a shift under 1 blends it in partly.
            const float x = ((-7.4424f - at) * 0.2f + 1.0f) * change8;
            if (std::fabs(x) > std::fabs(r)) r = r + (x - r) * std::fmin(fit.shift, 1.0f);
        }
        const float s = numeric::clampf(r * fit.scale + slider * fit.even, -4.0f, 4.0f);
        // Fades the gain in from 0 at 2/255 to full strength at 8.5/255, so black itself is not
        // moved. At 5.25/255 half of it applies.
        plan.gains[i] = numeric::clampf((j - 2.0f / 255.0f) / (6.5f / 255.0f), 0.0f, 1.0f) * s;
    }
    // Damping comes after the limit of ±4 stops, so it scales limited gains as well.
    for (float& g : plan.gains) g *= damping;
    // At least 1, because apply would take a radius rounded down to 0 as a sign that the plan is
    // off.
    plan.radius = std::max<std::uint64_t>(
        numeric::saturate<std::uint64_t>(std::round(table.radius / frame.grain_scale)), 1);
    return plan;
}

}  // namespace detail
}  // namespace orvan
