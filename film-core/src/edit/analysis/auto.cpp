/*
 * Finds slider values by rendering trial pictures, reducing each to a few numbers and bisecting on
 * a yes/no question about them. Auto keeps one working copy of the settings and fills in its
 * controls in a fixed order, so each search sees the controls solved before it, and exposure is
 * solved again at the end. The picker nests its searches: each trial tint first gets its own best
 * temperature. Every search relies on its test answering yes below the crossing and no above it,
 * so controls that work downwards are searched by magnitude and negated.
 */
#include "edit/analysis/auto.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "color.h"
#include "edit/analysis/trials.h"
#include "linear_image.h"
#include "parallel.h"
#include "support/sort.h"

namespace orvan::automatic {
namespace {

// A search's measure of one trial render.
AutoMeasure measured(const trials::Renderer& renderer, const EditParams& settings) {
    return measure_rendered(renderer.render(settings));
}

// Everything brighter than 1 encodes as 1. Negative input is not handled here: measure_rendered
// floors its channels at 0 first.
float lightness(float y) { return color::srgb_encode(std::min(y, 1.0f)); }

// The element at `position` of the first `count` values sorted ascending
// (IEEE total order); those values are reordered around it.
float order_statistic(std::vector<float>& values, std::size_t count, std::size_t position) {
    // `position` must be below `count`. The selection leaves nothing greater in front of
    // `position`, which lets a second call search only that shorter front part.
    const auto first = values.begin();
    std::nth_element(first, first + static_cast<std::ptrdiff_t>(position),
                     first + static_cast<std::ptrdiff_t>(count), sort::float_total_less);
    return values[position];
}

// The position ⌊q·n⌋ (the product in 32-bit floats), at most n − 1.
std::size_t position_of(float q, std::size_t n) {
    const float p = std::floor(q * static_cast<float>(n));
    // `n` must not be 0, or n − 1 wraps round. For 100 pixels, 0.995 gives position 99 and 0.005
    // gives position 0. The cap matters for large n, where the conversion to float can round
    // upwards.
    return std::min(static_cast<std::size_t>(p), n - 1);
}

// The settings of a trial: `base` with one control set.
EditParams with(const EditParams& base, float EditParams::*control, float value) {
    EditParams p = base;
    p.*control = value;
    return p;
}

}  // namespace

float bisect(float lo, float hi, const std::function<bool(float)>& test) {
    // An end is returned exactly, never approached: over −1..1 the halvings stop at 0.99902 at
    // most. The picker's comparison with 1.0f depends on this.
    if (test(hi)) return hi;
    if (!test(lo)) return lo;
    // From here the test has said yes at a and no at b, and each halving keeps that true. With the
    // crossing at 0.3 in 0..1, 0.5 becomes b, 0.25 becomes a, 0.375 becomes b, and so on.
    float a = lo, b = hi;
    for (int i = 0; i < 10; ++i) {
        const float m = (a + b) * 0.5f;
        if (test(m))
            a = m;
        else
            b = m;
    }
    return (a + b) * 0.5f;
}

// n steps as n divided by the steps in a unit, so that the result is the
// float nearest the multiple (9 × 0.01f is not 0.09f).
float quantise(float v, float step) { return std::round(v / step) / std::round(1 / step); }

AutoMeasure measure_rendered(const LinearImage& rendered) {
    const std::size_t n = rendered.pixel_count();
    check(n > 0, "a measured picture needs a pixel");
    const float* px = rendered.pixels.data();
    // The constant comes first in std::max so that a NaN channel, like a negative one, becomes 0.
    const auto rgb = [&](std::size_t i) {
        return Rgb{std::max(0.0f, px[4 * i]), std::max(0.0f, px[4 * i + 1]),
                   std::max(0.0f, px[4 * i + 2])};
    };
    const auto luminance = [](const Rgb& c) {
        return 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
    };
    std::vector<float> v =
        parallel::map(n, [&](std::size_t i) { return lightness(luminance(rgb(i))); });
    // The floor keeps one black pixel from pulling the mean to minus infinity; it counts as about
    // −13.3 instead.
    const double log_sum = parallel::sum(
        n, [&](std::size_t i) { return std::log2(std::max(luminance(rgb(i)), 0.0001f)); });
    // Encoded channels 0.5, 0.4, 0.4 give 0.2. Pixels at or below the floor add 0 but still count
    // in the mean, so near-black pixels, whose ratios are unstable, lower the result instead of
    // inflating it.
    const double saturation_sum = parallel::sum(n, [&](std::size_t i) {
        const Rgb c = rgb(i);
        const float r = lightness(c[0]), g = lightness(c[1]), b = lightness(c[2]);
        const float top = std::max({r, g, b, 0.0f});
        return top > SATURATION_FLOOR ? (top - std::min({r, g, b})) / top : 0.0f;
    });
    std::size_t high = 0, low = 0;
    for (const float l : v) {
        high += l >= HIGH_CLIP;
        low += l <= LOW_CLIP;
    }
    const float count = static_cast<float>(n);
    AutoMeasure m;
    m.log_mean = static_cast<float>(log_sum / static_cast<double>(n));
    m.colourfulness = static_cast<float>(saturation_sum / static_cast<double>(n));
    m.high_clip = static_cast<float>(high) / count;
    m.low_clip = static_cast<float>(low) / count;
    // The high position is taken first; the low one, never above it, is then
    // found among the values left before it.
    const std::size_t hi = position_of(0.995f, n), lo = position_of(0.005f, n);
    m.high_point = order_statistic(v, n, hi);
    m.low_point = order_statistic(v, hi + 1, lo);
    return m;
}

std::expected<AutoMeasure, std::string> measure(const LinearImage& image,
                                                const EditParams& settings, const Lut3d* lut,
                                                const FilmStock* stock) {
    if (image.pixel_count() == 0) return std::unexpected(std::string(EMPTY_PHOTO));
    return trials::run([&] { return measured(trials::Renderer(image, lut, stock), settings); });
}

std::expected<EditParams, std::string> auto_settings(const LinearImage& image,
                                                     const EditParams& settings, const Lut3d* lut,
                                                     const FilmStock* stock) {
    if (image.pixel_count() == 0) return std::unexpected(std::string(EMPTY_PHOTO));
    return trials::run([&] {
        // The searches below can take up to 81 renders, hence the small copy.
        const LinearImage small = image.downscale(ANALYSIS_SIZE);
        const trials::Renderer renderer(small, lut, stock);
        const auto m = [&](const EditParams& p) { return measured(renderer, p); };

        // The solved controls start from 0, so values already set do not steer the result. Grain
        // is off because its noise would shift the clip shares and end points; `out` starts from
        // `settings` and so keeps the original grain.
        EditParams w = settings;
        w.exposure_ev = w.shadows = w.highlights = w.whites = w.blacks = w.vibrance = 0;
        w.grain_amount = 0;

        // `w` is captured by reference, so the same test used again at the end sees the tone
        // controls solved in between.
        const auto exposure_below = [&](float x) {
            return m(with(w, &EditParams::exposure_ev, x)).log_mean < EXPOSURE_TARGET;
        };
        const float first_exposure = bisect(-5, 5, exposure_below);
        w.exposure_ev = first_exposure;

        // Highlights and shadows pull in clipping only while it is well above
        // what the strongest setting leaves.
        const float high_limit =
            std::max(1.5f * m(with(w, &EditParams::highlights, -1)).high_clip, 0.005f);
        // If full strength still leaves 4 % clipped, the limit is 6 %, and a picture at 5 % is
        // left alone. The limit is never below what full strength reaches, so the search has a
        // crossing to find.
        if (m(w).high_clip > high_limit)
            w.highlights = -bisect(0, 1, [&](float t) {
                return m(with(w, &EditParams::highlights, -t)).high_clip > high_limit;
            });
        // Measured with the solved highlights already in `w`, as shadows must work on top of them.
        const float low_limit =
            std::max(1.5f * m(with(w, &EditParams::shadows, 1)).low_clip, 0.005f);
        if (m(w).low_clip > low_limit)
            w.shadows = bisect(0, 1, [&](float t) {
                return m(with(w, &EditParams::shadows, t)).low_clip > low_limit;
            });

        const auto high_point = [&](float whites) {
            return m(with(w, &EditParams::whites, whites)).high_point;
        };
        // The two directions differ. A dark high point is raised as far as 0.6 allows, even if
        // that falls short; a bright one is lowered only if −0.6 brings it to the target, and
        // otherwise whites stay at 0.
        if (m(w).high_point < WHITE_TARGET)
            w.whites = bisect(0, 0.6f, [&](float t) { return high_point(t) < WHITE_TARGET; });
        else if (!(high_point(-0.6f) > WHITE_TARGET))
            w.whites = -bisect(0, 0.6f, [&](float t) { return high_point(-t) > WHITE_TARGET; });

        const auto low_point = [&](float blacks) {
            return m(with(w, &EditParams::blacks, blacks)).low_point;
        };
        // The mirror of whites, measured with whites solved: blacks go down as far as −0.6, but up
        // only if 0.6 can lift the low point to the target.
        if (m(w).low_point > BLACK_TARGET)
            w.blacks = -bisect(0, 0.6f, [&](float t) { return low_point(-t) > BLACK_TARGET; });
        else if (!(low_point(0.6f) < BLACK_TARGET))
            w.blacks = bisect(0, 0.6f, [&](float t) { return low_point(t) < BLACK_TARGET; });

        // The tone controls have moved the mean since the first pass, so exposure is solved again
        // within one stop of it.
        w.exposure_ev = bisect(first_exposure - 1, first_exposure + 1, exposure_below);

        const float colourfulness = m(w).colourfulness;
        // A formula, not a search: colourfulness 0.15 gives 0.12, 0.25 or more gives 0, and below
        // about 0.04 the cap of 0.25 applies.
        const float vibrance =
            std::min(VIBRANCE_REFERENCE,
                     std::max(0.0f, (VIBRANCE_REFERENCE - colourfulness) * VIBRANCE_GAIN));

        EditParams out = settings;
        // With a step of 0.05, 0.337 becomes 7 steps, then 7 / 20 = 0.35.
        out.exposure_ev = quantise(w.exposure_ev, EXPOSURE_STEP);
        out.shadows = quantise(w.shadows, TONE_STEP);
        out.highlights = quantise(w.highlights, TONE_STEP);
        out.whites = quantise(w.whites, TONE_STEP);
        out.blacks = quantise(w.blacks, TONE_STEP);
        out.vibrance = quantise(vibrance, TONE_STEP);
        return out;
    });
}

namespace {

// The probe: 4 × 4 pixels of the picked colour, every channel at least
// 1e-5 so that a black pick still has a colour to balance, alpha 1.
LinearImage probe_of(const Rgb& picked) {
    LinearImage probe = LinearImage::zeros(4, 4);
    for (std::size_t i = 0; i < 16; ++i) {
        for (std::size_t c = 0; c < 3; ++c)
            probe.pixels[4 * i + c] = std::max(0.00001f, picked[c]);  // NaN as the floor
        probe.pixels[4 * i + 3] = 1;
    }
    return probe;
}

Rgb rendered_pick(const trials::Renderer& renderer, const EditParams& settings) {
    EditParams p = settings;
    p.grain_amount = 0;
    const LinearImage out = renderer.render(p);
    const float* px = out.pixels.data() + 4 * 5;  // column 1, row 1
    // The floor also replaces NaN and keeps the products and comparisons made with these channels
    // above zero.
    return {std::max(0.000001f, px[0]), std::max(0.000001f, px[1]), std::max(0.000001f, px[2])};
}

// The temperature at which the pick's blue meets its red at tint k.
float temperature_for_tint(const trials::Renderer& renderer, const EditParams& settings,
                           float tint) {
    // Yes means blue still exceeds red, so the search counts on a higher temperature lowering blue
    // against red.
    return bisect(-1, 1, [&](float x) {
        EditParams p = settings;
        p.temperature = x;
        p.tint = tint;
        const Rgb c = rendered_pick(renderer, p);
        return c[2] > c[0];
    });
}

}  // namespace

std::expected<Rgb, std::string> pick_through(const Rgb& picked, const EditParams& settings,
                                             const Lut3d* lut, const FilmStock* stock) {
    return trials::run([&] {
        const LinearImage probe = probe_of(picked);
        return rendered_pick(trials::Renderer(probe, lut, stock), settings);
    });
}

std::expected<PickedBalance, std::string> white_balance_from_pick(const Rgb& picked,
                                                                  const EditParams& settings,
                                                                  const Lut3d* lut,
                                                                  const FilmStock* stock) {
    return trials::run([&] {
        const LinearImage probe = probe_of(picked);
        const trials::Renderer renderer(probe, lut, stock);
        // Tint also shifts red and blue, so green can be judged fairly only once they have been
        // matched again. This costs up to 13 renders per tint tried.
        const float tint = bisect(-1, 1, [&](float x) {
            EditParams p = settings;
            p.temperature = temperature_for_tint(renderer, settings, x);
            p.tint = x;
            const Rgb c = rendered_pick(renderer, p);
            return c[1] > std::sqrt(c[0] * c[2]);
        });
        // The tint returned is usually a midpoint that was never tried, so its temperature has to
        // be solved afresh.
        const float temperature = temperature_for_tint(renderer, settings, tint);
        PickedBalance out{settings, std::abs(temperature) == 1.0f, std::abs(tint) == 1.0f};
        out.settings.temperature = quantise(temperature, BALANCE_STEP);
        out.settings.tint = quantise(tint, BALANCE_STEP);
        return out;
    });
}

// Adds differences because `passed` may hold more than the user's own values: with user 0.2,
// passed 0.5 and found 0.8, the user's value becomes 0.5. Nothing is clamped here.
void add_auto_changes(EditParams& user, const EditParams& passed, const EditParams& found) {
    for (float EditParams::*f :
         {&EditParams::exposure_ev, &EditParams::highlights, &EditParams::shadows,
          &EditParams::whites, &EditParams::blacks, &EditParams::vibrance})
        user.*f += found.*f - passed.*f;
}

void add_balance_changes(EditParams& user, const EditParams& passed, const EditParams& found) {
    for (float EditParams::*f : {&EditParams::temperature, &EditParams::tint})
        user.*f += found.*f - passed.*f;
}

}  // namespace orvan::automatic
