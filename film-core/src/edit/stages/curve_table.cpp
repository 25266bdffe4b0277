/*
 * Bakes the tone settings into three rows of texels and then tones pixels by looking them up.
 * CurveTable::from takes either the film spline or the parametric curve, depending on film_amount,
 * fills the curve row through fill_rows and appends the basic tone and the photo's levels with
 * their flags. basic_tone and apply read those flags at fixed entries to decide whether to act, so
 * the row order and column use must stay the same in the builder and the lookups. Point curves and
 * basic tone work on encoded ProPhoto values, with conversions on both sides.
 */
#include "edit/stages/curve_table.h"

#include <algorithm>
#include <cmath>

#include "color.h"
#include "edit/analysis/light.h"
#include "edit/analysis/rules.h"
#include "edit/settings/params.h"
#include "edit/stages/curves.h"
#include "edit/stages/scene_light.h"
#include "edit/stages/tone_ranges.h"
#include "support/numeric.h"
#include "support/sort.h"

namespace orvan {
namespace {

using numeric::clampf;

// The precise inverse of SRGB_TO_PROPHOTO as the curve table's display tone
// and point curves use it; it differs from scene_light's 32-bit form in the
// last bit of two entries.
constexpr float PROPHOTO_TO_SRGB_PRECISE[3][3] = {{2.034291f, -0.7272463f, -0.3070446f},
                                                  {-0.2289122f, 1.2318356f, -0.0029232951f},
                                                  {-0.008593195f, -0.15333554f, 1.1619288f}};

// Bends the unit range so that t = e goes to 0.5.
float bend(float e, float t) { return (1.0f - e) * t / ((1.0f - 2.0f * e) * t + e); }
// Lifts (k > 0) or lowers the lower part of the range.
float lift(float k, float t) { return t + k * t * (1.0f - t) * (1.0f - t); }

// Straight lines between measured-style knots: 0.5 lies between 0.46 and 0.92 and gives 0.898 +
// 0.987 × 0.04 / 0.46 ≈ 0.984. The result reaches 2 at full strength, which ParametricCurve::from
// splits over two passes.
float region_strength(float c) {
    static constexpr std::array<std::array<float, 2>, 5> table = {
        {{0, 0}, {0.37f, 0.787f}, {0.46f, 0.898f}, {0.92f, 1.885f}, {1, 2}}};
    for (std::size_t i = 1; i < table.size(); ++i)
        if (c <= table[i][0]) {
            const auto& a = table[i - 1];
            const auto& b = table[i];
            return a[1] + (b[1] - a[1]) * (c - a[0]) / (b[0] - a[0]);
        }
    return table.back()[1];
}

// The settings may cross each other, so they are put in order here; both curve builders rely on
// ascending region bounds.
std::array<float, 3> sorted_splits(const EditParams& p) {
    std::array<float, 3> s = {clampf(p.parametric_split_1, 0.05f, 0.95f),
                              clampf(p.parametric_split_2, 0.05f, 0.95f),
                              clampf(p.parametric_split_3, 0.05f, 0.95f)};
    sort::by_key(std::span<float>(s), [](float v) { return v; });
    return s;
}

float clamped_at(const Spline& s, float x) { return clampf(s.at(x), 0.0f, 1.0f); }

// The film's parametric curve: a spline through (0, 0), the region middles
// moved by their values, and (1, 1).
std::optional<Spline> film_spline(const EditParams& p) {
    const std::array<float, 4> values = {p.parametric_shadows, p.parametric_darks,
                                         p.parametric_lights, p.parametric_highlights};
    if (values == std::array<float, 4>{0, 0, 0, 0}) return std::nullopt;
    const std::array<float, 3> s = sorted_splits(p);
    const std::array<float, 5> bounds = {0.0f, s[0], s[1], s[2], 1.0f};
    std::vector<CurvePoint> points = {{0, 0}};
    for (int r = 0; r < 4; ++r) {
        const float mid = (bounds[r] + bounds[r + 1]) / 2.0f;
        // The shift is largest at mid 0.5 (0.15 for a value of 1) and shrinks toward both ends. A
        // region from 0.25 to 0.5 has its middle at 0.375, and a value of 1 moves it up by 0.1406
        // to 0.5156.
        points.push_back({mid, clampf(mid + values[r] * 0.15f * 4.0f * mid * (1.0f - mid), 0.0f, 1.0f)});
    }
    points.push_back({1, 1});
    // Equal splits give equal middles: repeated knots would fill the table
    // with NaN, so only the first of them is kept.
    const std::vector<CurvePoint> knots = curves::ascending_knots(std::move(points));
    return Spline::through_points(std::span<const CurvePoint>(knots));
}

// An identity curve counts as no curve, so it neither switches the curves on nor costs a rounding
// pass through the table.
std::optional<Spline> point_spline(const PointCurve& c) {
    if (c.used() < 2 || c.is_identity()) return std::nullopt;
    const std::vector<CurvePoint> knots =
        curves::ascending_knots({c.used_points().begin(), c.used_points().end()});
    // Points sharing an x collapse into one knot, so two used points can still leave too few for a
    // spline.
    if (knots.size() < 2) return std::nullopt;
    return Spline::through_points(std::span<const CurvePoint>(knots));
}

// The pointer refers into the optional, which must outlive its use.
template <class T>
const T* ptr(const std::optional<T>& o) {
    return o ? &*o : nullptr;
}

}  // namespace

std::optional<ParametricCurve> ParametricCurve::from(const EditParams& p) {
    const std::array<float, 4> values = {p.parametric_shadows, p.parametric_darks,
                                         p.parametric_lights, p.parametric_highlights};
    if (values == std::array<float, 4>{0, 0, 0, 0}) return std::nullopt;
    const std::array<float, 3> s = sorted_splits(p);
    // Keeps the outer splits at least 0.02 from the middle one. With equal splits low_end or
    // high_end would become 1, and bend(1, t) is 0 / 0 at t = 1.
    const float low = std::fmin(s[0], s[1] - 0.02f);
    const float high = std::fmax(s[2], s[1] + 0.02f);
    ParametricCurve c;
    c.middle = color::srgb_to_linear(s[1]);
    // The middle split bends to 0.5, so doubling gives the low split's position within the lower
    // half; the upper half is measured from white downward in the same way.
    c.low_end = 2.0f * bend(c.middle, color::srgb_to_linear(low));
    c.high_end = 2.0f * (1.0f - bend(c.middle, color::srgb_to_linear(high)));
    for (int r = 0; r < 4; ++r) {
        const float v = clampf(values[r], -1.0f, 1.0f);
        const float a = std::fabs(v);
        // Direction A pulls the tones toward the middle.
        const bool toward_middle = r < 2 ? v >= 0.0f : v <= 0.0f;
        if (toward_middle) {
            // At a = 1, k is √3 and the strength is 2. That is the limit for darks and lights
            // together: with both at 2 the slope in at() is 3(1 − 2y)², which touches 0 at y = 0.5
            // but never turns negative.
            const float k = 1.0f + 0.7320508f * a;
            c.regions[r] = {k * k - 1.0f, 0.0f};
        } else {
            // The slope of lift at 0 is 1 + k, so one pass may not go below −1 without reversing
            // tones. The rest goes to the second pass: a = 0.92 has strength 1.885 and gives p =
            // −1, q = −0.885.
            const float t = region_strength(a);
            c.regions[r] = {-std::fmin(t, 1.0f), -std::fmax(t - 1.0f, 0.0f)};
        }
    }
    return c;
}

// Works in linear light bent so that the middle split sits at 0.5. Shadows and highlights each act
// on their own half, then darks and lights act on the whole range.
float ParametricCurve::at(float level) const {
    const float a = color::srgb_to_linear(clampf(level, 0.0f, 1.0f));
    const float b = bend(middle, a);
    float y;
    if (b < 0.5f) {
        float t = bend(low_end, 2.0f * b);
        t = lift(regions[0].p, t);
        t = lift(regions[0].q, t);
        // bend(1 − e, ·) undoes bend(e, ·), so with neutral regions the level comes back unchanged
        // apart from rounding.
        y = 0.5f * bend(1.0f - low_end, t);
    } else {
        float t = bend(high_end, 2.0f * (1.0f - b));
        t = lift(regions[3].p, t);
        t = lift(regions[3].q, t);
        y = 1.0f - 0.5f * bend(1.0f - high_end, t);
    }
    // All of the p terms read the same y; the q pass has to start from the finished p pass, as
    // each is monotone only on its own.
    y = clampf(y + regions[1].p * y * (1.0f - y) * (1.0f - y) - regions[2].p * (1.0f - y) * y * y, 0.0f, 1.0f);
    y = clampf(y + regions[1].q * y * (1.0f - y) * (1.0f - y) - regions[2].q * (1.0f - y) * y * y, 0.0f, 1.0f);
    return clampf(color::linear_to_srgb(bend(1.0f - middle, y)), 0.0f, 1.0f);
}

// The master column already contains the parametric or film curve, while the colour columns start
// from the plain level, because apply runs the master first and feeds its result to them. The
// parametric curve wins if both are given.
void CurveTable::fill_rows(std::vector<Texel>& rows, std::size_t first, std::size_t last,
                           float step, const ParametricCurve* parametric, const Spline* film,
                           const Spline* red, const Spline* green, const Spline* blue,
                           const Spline* master) {
    for (std::size_t i = first; i < last; ++i) {
        const float l = static_cast<float>(i) * step;
        float m = parametric ? parametric->at(l) : film ? clamped_at(*film, l) : l;
        if (master) m = clamped_at(*master, m);
        rows.push_back({red ? clamped_at(*red, l) : l, green ? clamped_at(*green, l) : l,
                        blue ? clamped_at(*blue, l) : l, m});
    }
}

std::optional<CurveTable> CurveTable::from(const EditParams& p) {
    const bool film_on = p.film_amount != 0.0f;
    const std::optional<Spline> film = film_on ? film_spline(p) : std::nullopt;
    const std::optional<ParametricCurve> parametric =
        film_on ? std::nullopt : ParametricCurve::from(p);
    const std::optional<Spline> master = point_spline(p.curve_master), red = point_spline(p.curve_red),
                                green = point_spline(p.curve_green), blue = point_spline(p.curve_blue);
    const float exposure = film_on ? 0.0f : p.exposure_ev;
    float contrast = 0.0f;
    // Neutral contrast is 1, and each side has its own scale: 1.75 gives 0.5 and 0.625 gives −0.5.
    // With the film on it stays 0, as exposure does.
    if (!film_on)
        contrast = p.contrast >= 1.0f ? clampf((p.contrast - 1.0f) / 1.5f, -1.0f, 1.0f)
                                      : clampf((p.contrast - 1.0f) / 0.75f, -1.0f, 1.0f);
    const bool tone_on = p.blacks != 0.0f || exposure != 0.0f || p.whites != 0.0f;
    const bool curves_on = master || red || green || blue || film || parametric;
    // Place 0 means no basic tone; a table holding only curves then matches neither stage of
    // basic_tone.
    const int place = contrast != 0.0f || tone_on ? (film_on ? TONE_AFTER_FILM : TONE_FIRST) : 0;
    if (place == 0 && !curves_on) return std::nullopt;

    CurveTable t;
    t.entries_.reserve(3 * ROW);
    fill_rows(t.entries_, 0, ROW, STEP, ptr(parametric), ptr(film), ptr(red), ptr(green), ptr(blue),
              ptr(master));
    for (std::size_t i = 0; i < ROW; ++i) {
        const float x = static_cast<float>(i) * STEP * BASIC_RANGE;
        const float tone = tone_on ? curves::basic_level(x, exposure, p.whites, p.blacks) : x;
        // Contrast is fitted below level 1 only; the upper half of this row passes levels through.
        const float c = x < 1.0f && contrast != 0.0f ? curves::fitted_table_at(x, contrast, curves::CONTRAST) : x;
        t.entries_.push_back({tone, curves_on ? 1.0f : 0.0f, static_cast<float>(place), c});
    }
    const auto levels = photo_rules::scene_levels();
    for (std::size_t i = 0; i < ROW; ++i)
        t.entries_.push_back({i < levels.size() ? levels[i] : 0.0f, tone_on ? 1.0f : 0.0f,
                              contrast != 0.0f ? 1.0f : 0.0f, 0.0f});
    return t;
}

float CurveTable::lookup(float v, std::size_t k) const {
    const float pos = clampf(v, 0.0f, 1.0f) * 1023.0f;
    // The cap at ROW − 2 keeps entry i + 1 inside the row: at v = 1 the position is 1023, so i is
    // 1022 and the fraction 1 picks the last entry.
    const std::size_t i = numeric::index_in(std::floor(pos), ROW - 2);
    const float a = entries_[i][k], b = entries_[i + 1][k];
    return a + (b - a) * (pos - static_cast<float>(i));
}

float CurveTable::basic_lookup(float v, std::size_t k) const {
    if (v >= 2.0f) {
        // The row ends at level 2, whose linear light is 4.9538474. Beyond it the last entry's
        // gain in linear light carries on, so the curve has no jump there.
        const float gain = color::srgb_to_linear(entries_[2 * ROW - 1][k]) / 4.9538474f;
        return color::linear_to_srgb(color::srgb_to_linear(v) * gain);
    }
    // This row spans 0..2 in 1024 entries, so level 1 falls at 511.5, halfway between two of them.
    const float pos = std::fmax(v, 0.0f) * 0.5f * 1023.0f;
    const std::size_t i = numeric::index_in(std::floor(pos), ROW - 2);
    const float a = entries_[ROW + i][k], b = entries_[ROW + i + 1][k];
    return a + (b - a) * (pos - static_cast<float>(i));
}

// Maps the light to a display level, applies the basic tone, and reads the scene level back from
// the photo's 8-bit scale. A toned level of 0.5 gives p = 127.5, the mean of entries 127 and 128;
// from 1 up the toned value is returned directly.
float CurveTable::tone_light(float light) const {
    const float a = photo_map::from_light(light);
    const float v = color::srgb_to_linear(basic_lookup(color::linear_to_srgb(a), TONE_COLUMN));
    if (v >= 1.0f) return v;
    const float p = color::linear_to_srgb(std::fmax(v, 0.0f)) * 255.0f;
    const std::size_t i = numeric::index_in(std::floor(p), 254);
    const float lo = entries_[2 * ROW + i][0], hi = entries_[2 * ROW + i + 1][0];
    return lo + (hi - lo) * (p - static_cast<float>(i));
}

// Negative ProPhoto channels are cut to 0 before encoding, and rgb_tone keeps the hue while column
// k supplies the curve.
Rgb CurveTable::display_tone(const Rgb& rgb, std::size_t k) const {
    Rgb e = scene_light::mul(scene_light::SRGB_TO_PROPHOTO, rgb);
    for (float& c : e) c = color::linear_to_srgb(std::fmax(c, 0.0f));
    Rgb toned = curves::rgb_tone(e, [&](float v) { return basic_lookup(v, k); });
    for (float& c : toned) c = color::srgb_to_linear(c);
    return scene_light::mul(PROPHOTO_TO_SRGB_PRECISE, toned);
}

// Can be called at both stages of a render, since only the stage stored in the table acts. After
// the film a single display pass is enough, because exposure and contrast are 0 there.
Rgb CurveTable::basic_tone(const Rgb& rgb, int place) const {
    if (entries_[ROW][2] != static_cast<float>(place)) return rgb;
    if (place == TONE_AFTER_FILM) return display_tone(rgb, TONE_COLUMN);
    Rgb out = rgb;
    if (entries_[2 * ROW][1] != 0.0f) {
        // hue_tone and hue_tone_back belong together around the curve; the tone must run between
        // them.
        const Rgb light = photo_map::hue_tone(scene_light::mul(scene_light::SRGB_TO_PROPHOTO, rgb));
        const Rgb toned = curves::rgb_tone(light, [&](float l) { return tone_light(l); });
        out = scene_light::mul(scene_light::PROPHOTO_TO_SRGB_ROUNDED, photo_map::hue_tone_back(toned));
    }
    // Contrast comes last and works on the already exposed colour.
    if (entries_[2 * ROW][2] != 0.0f) out = display_tone(out, CONTRAST_COLUMN);
    return out;
}

Rgb CurveTable::apply(const Rgb& rgb) const {
    if (entries_[ROW][1] == 0.0f) return rgb;
    Rgb pro = scene_light::mul(scene_light::SRGB_TO_PROPHOTO, rgb);
    Rgb excess, e;
    for (int c = 0; c < 3; ++c) {
        pro[c] = std::fmax(pro[c], 0.0f);
        const float inside = std::fmin(pro[c], 1.0f);
        // The lookups clamp to 0..1, so the part above 1 is set aside and added back in linear
        // light: 1.3 is curved as 1 and regains 0.3.
        excess[c] = pro[c] - inside;
        e[c] = color::linear_to_srgb(inside);
    }
    // The master runs first with the hue kept; the channel curves then act separately and may
    // shift it.
    const Rgb toned = curves::rgb_tone(e, [&](float v) { return lookup(v, 3); });
    Rgb out;
    for (int c = 0; c < 3; ++c)
        out[c] = color::srgb_to_linear(lookup(toned[c], static_cast<std::size_t>(c))) + excess[c];
    return scene_light::mul(PROPHOTO_TO_SRGB_PRECISE, out);
}

namespace curves {

float level_with_gain(float level, float gain) {
    // The negated test sends NaN to 0 as well, and the second one does the same for a gain of 0 or
    // less.
    if (!(level > 0.0f)) return 0.0f;
    const float s = scene_light::level_to_scene(level) * gain;
    if (!(s > 0.0f)) return 0.0f;
    return scene_light::scene_to_level(s);
}

}  // namespace curves
}  // namespace orvan
