// Matching a different photo: both reduced to the lightness at seven points
// of its distribution and the colour of its shadows, mid-tones and
// highlights, and the settings fitted until the statistics meet.

#include <algorithm>
#include <cmath>

#include "controls.h"
#include "edit/analysis/look_match.h"
#include "edit/analysis/look_match_parts.h"
#include "linear_image.h"
#include "parallel.h"
#include "support/numeric.h"
#include "support/sort.h"

namespace orvan::look_match {
namespace {

// The fit renders and sorts its copy anew for each trial, so this limit on the copy's size sets
// most of the cost of a match. The reported figures come from a separate copy.
constexpr std::uint32_t kStatsFitSize = 96;
constexpr std::size_t kStatsFitRounds = 1500;
// A tonal range rarer than this in either photo takes no part.
constexpr float kRareRange = 0.02f;

// Running sums of one tonal range, kept in double so that many small float products add up without
// drifting.
struct RangeSums {
    double a = 0, b = 0, chroma = 0, weight = 0;

    void add(const Lab& c, float chroma_of, float w) {
        a += static_cast<double>(w * c.a);
        b += static_cast<double>(w * c.b);
        chroma += static_cast<double>(w * chroma_of);
        weight += static_cast<double>(w);
    }
    // The floor on the weight turns a range without pixels into colour 0 instead of 0/0. The share
    // divides by the pixel count, not the weight: a weight of 25 over 100 pixels gives 0.25, and
    // an empty range gives 0, which stats_distance then skips.
    ToneColour colour(std::size_t n) const {
        const double w = std::max(weight, 0.000001);
        return {static_cast<float>(a / w), static_cast<float>(b / w),
                static_cast<float>(chroma / w),
                static_cast<float>(weight / static_cast<double>(std::max<std::size_t>(n, 1)))};
    }
};

// The fit and the final figures both measure through here, so their distances come from the same
// steps: controls applied, rendered, reduced to statistics.
ReferenceStats stats_of_render(const trials::Renderer& renderer, const EditParams& trial,
                               const CameraControls& controls) {
    return stats_of(display_colours(renderer.render(controls.apply(trial))));
}

}  // namespace

ReferenceStats stats_of(std::span<const Rgb> display) {
    const std::size_t n = display.size();
    ReferenceStats s;
    // Leaves early because n - 1 below would wrap around for an empty span.
    if (n == 0) return s;
    const std::vector<Lab> colours =
        parallel::map(n, [&](std::size_t i) { return lab(display[i]); });

    std::vector<float> light(n);
    for (std::size_t i = 0; i < n; ++i) light[i] = colours[i].l;
    sort::values(std::span<float>(light));
    for (std::size_t k = 0; k < LIGHTNESS_FRACTIONS.size(); ++k) {
        // The fraction falls between two sorted values and is interpolated: with 4 pixels and
        // fraction 0.5, p is 1.5, so the result is half of light[1] plus half of light[2]. At the
        // last value j stays on i.
        const float p = LIGHTNESS_FRACTIONS[k] * static_cast<float>(n - 1);
        const std::size_t i = numeric::index_in(std::floor(p), n - 1);
        const std::size_t j = i + 1 < n ? i + 1 : i;
        const float t = p - static_cast<float>(i);
        s.lightness[k] = light[i] * (1 - t) + light[j] * t;
    }

    RangeSums shadows, mids, highlights;
    for (const Lab& c : colours) {
        const float chroma = std::sqrt(c.a * c.a + c.b * c.b);
        // The three weights of a pixel add up to 1, as shadows end at lightness 45 and highlights
        // begin at 55, so both are never positive together. Lightness 30 counts one third as
        // shadow and two thirds as mid-tone; 45 to 55 is mid-tone alone.
        const float ws = numeric::clampf(1 - c.l / 45, 0, 1);
        const float wh = numeric::clampf((c.l - 55) / 45, 0, 1);
        shadows.add(c, chroma, ws);
        mids.add(c, chroma, 1 - ws - wh);
        highlights.add(c, chroma, wh);
    }
    s.shadows = shadows.colour(n);
    s.mids = mids.colour(n);
    s.highlights = highlights.colour(n);
    return s;
}

std::expected<ReferenceStats, std::string> reference_stats(const LinearImage& image) {
    if (image.pixel_count() == 0) return std::unexpected(std::string(EMPTY_REFERENCE));
    return trials::run([&] { return stats_of(display_colours(image)); });
}

std::expected<ReferenceStats, std::string> rendered_stats(const LinearImage& photo,
                                                          const EditParams& trial,
                                                          const CameraControls& controls,
                                                          const FilmStock* stock) {
    return trials::run(
        [&] { return stats_of_render(trials::Renderer(photo, nullptr, stock), trial, controls); });
}

// A weighted root mean square: 7 stands for the lightness points, and each range taking part adds
// 4.5, its three terms at 1.5 each. If every lightness is off by 2 and no range takes part, the
// result is sqrt(28 / 7) = 2.
float stats_distance(const ReferenceStats& s, const ReferenceStats& r) {
    float sum = 0, weight = 7;
    for (std::size_t k = 0; k < s.lightness.size(); ++k) {
        const float d = s.lightness[k] - r.lightness[k];
        sum += d * d;
    }
    for (const auto range :
         {&ReferenceStats::shadows, &ReferenceStats::mids, &ReferenceStats::highlights}) {
        const ToneColour &x = s.*range, &y = r.*range;
        // Written as a negation so that a NaN share also drops the range. A skipped range adds
        // nothing to the weight either, so it does not make the distance look smaller.
        if (!(x.share >= kRareRange && y.share >= kRareRange)) continue;
        const float da = x.a - y.a, db = x.b - y.b, dc = x.chroma - y.chroma;
        sum += 1.5f * (da * da + db * db + dc * dc);
        weight += 4.5f;
    }
    return std::sqrt(sum / weight);
}

std::expected<ReferenceMatch, std::string> match_reference(
    const LinearImage& photo, const ReferenceStats& reference, const EditParams& settings,
    const CameraControls& controls, const FilmStock* stock, std::stop_token stop) {
    if (photo.pixel_count() == 0) return std::unexpected(std::string(EMPTY_PHOTO));
    return trials::run([&] {
        const LinearImage small = photo.downscale(kStatsFitSize);
        const trials::Renderer renderer = match_renderer(small, stock, stop);
        // Detail is left out of every trial and of the "before" figure, so that both sides compare
        // alike; the user's own detail returns only in the final result.
        const EditParams base = without_detail(settings);
        const LookVector start = to_vector(settings);
        const auto distance_of = [&](const EditParams& s) {
            return stats_distance(stats_of_render(renderer, s, controls), reference);
        };
        const LookVector best = fit_settings(
            start,
            [&](const LookVector& v) {
                // Squared, to be on the same footing as the squared penalties added to it.
                const double d = distance_of(to_settings(base, v));
                return d * d + bounds_and_pull(v, start, 0.3);
            },
            kStatsFitRounds, fit::Calls::concurrent);
        const EditParams fitted = to_settings(base, best);
        // The figures are the result's own: the whole photo as the user
        // works on it, not the fit's small copy, whose statistics differ.
        const LinearImage whole = analysis_copy(photo, MEASURE_SIZE);
        const trials::Renderer shown = match_renderer(whole, stock, std::move(stop));
        const float before = stats_distance(stats_of_render(shown, base, controls), reference);
        const float after = stats_distance(stats_of_render(shown, fitted, controls), reference);
        // A tie or a NaN counts as no improvement: the caller gets the untouched settings back,
        // with the "before" figure in both places.
        if (!(after < before)) return ReferenceMatch{settings, before, before, false};
        return ReferenceMatch{with_detail_of(fitted, settings), before, after, true};
    });
}

}  // namespace orvan::look_match
