/*
 * Converts format-1 settings to format-2 settings that render nearly the same. With film on, only
 * a few fields are remapped; with film off, the vignette is fitted first, then exposure and
 * balance, then contrast, and last the master curve. These steps refine one EditParams in turn, so
 * each tone fit starts from the ones before it and the curve takes up what remains. The tone fits
 * compare grey levels rendered with both formats' arithmetic, and the targets come from the old
 * settings, which stay unchanged throughout.
 */
#include "edit/settings/upgrade.h"

#include <algorithm>
#include <cmath>

#include "edit/frame.h"
#include "edit/settings/dials.h"
#include "edit/stages/colour_math.h"
#include "edit/stages/curves.h"
#include "edit/stages/effects.h"
#include "edit/stages/scene_light.h"
#include "edit/stages/tone_curve.h"
#include "edit/stages/tone_ranges.h"
#include "edit/stages/white_balance.h"

namespace orvan::upgrade {
namespace {

using scene_light::decode;
using scene_light::encode;

// The level that format-1 contrast leaves in place, and the zero point for distances in stops.
constexpr float GREY = 0.18f;

// Old settings can hold anything a file held. The format-1 arithmetic runs on
// values held within these bounds, so 2^x stays finite and no product of an
// infinite and a zero gain makes NaN; beyond them a grey is all black or all
// white anyway. The fitted white balance is held within the same bounds.
constexpr float EXPOSURE_BOUND = 20.0f;
constexpr float BALANCE_BOUND = 20.0f;

// NaN has to be caught first because clamp would pass it through. Infinities become plus or minus
// the bound.
float bounded(float v, float bound) {
    if (!(v == v)) return 0.0f;
    return std::clamp(v, -bound, bound);
}

using colour_math::luma;

// Weight for a distance in stops from grey: 0 at grey or on its other side, 1 from three stops on.
// Shadows and highlights can therefore be added without affecting each other's half.
float smoothstep03(float t) { return colour_math::smoothstep(0.0f, 3.0f, t); }

// NaN counts as 0.
float unit(float v) { return v > 0.0f ? std::min(v, 1.0f) : 0.0f; }

// The shared film-off operations of the pipeline, in the form both formats
// use them.
float highlight_rolloff(float v, float w) { return v > 0.0f ? v * (1 + v / (w * w)) / (1 + v) : v; }

// Shifts tones between grey and white and leaves the rest alone. One gain is applied to all three
// channels, so their ratios stay the same. Black and negative luma return early, since neither the
// root nor the division below would make sense for them.
Rgb lights(const Rgb& c, float amount) {
    const float l0 = luma(c);
    if (!(l0 > 0.0f)) return c;
    const float l = std::pow(l0, 1.0f / 2.2f);
    constexpr float pivot = 0.45865646f;  // 0.18^(1/2.2)
    if (!(l > pivot && l < 1.0f)) return c;
    // A parabola that is 0 at the pivot and at 1, so there is no jump where the range ends. The
    // divisor is (1 - pivot)^2, which makes the peak 1 at l = 0.729; an amount of 1 lifts that to
    // 0.829, a gain of about 1.33.
    const float bump = 4.0f * (l - pivot) * (1.0f - l) / 0.29305285f;
    const float shifted = l + std::clamp(amount, -1.0f, 1.0f) * 0.1f * bump;
    const float gain = std::pow(shifted / l, 2.2f);
    return {c[0] * gain, c[1] * gain, c[2] * gain};
}

EditParams with_contrast_slider(EditParams s, float v) {
    s.contrast = contrast_of_slider(v);
    return s;
}

// b must be at least as long as a. The callers' values both come from tone_levels(), index for
// index.
float squared_error(std::span<const float> a, std::span<const float> b) {
    float sum = 0.0f;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const float d = a[i] - b[i];
        sum += d * d;
    }
    return sum;
}

// A square of side 1000, with 707.1068 as half its diagonal. The samples below lie on that
// diagonal, so radius 1 is the corner at (1000, 1000).
constexpr Frame TEST_FRAME{1000.0f, 1000.0f, 707.1068f, 2.048f};

float vignette_error(const EditParams& candidate,
                     std::span<const VignetteSample, VIGNETTE_SAMPLES> samples) {
    float sum = 0.0f;
    for (const VignetteSample& s : samples) {
        const float at = 500.0f + 500.0f * s.radius;
        const Rgb out = effects::vignette({s.grey, s.grey, s.grey}, at, at, TEST_FRAME, candidate);
        const float d = encode(unit(out[1]));
        // Weighting by radius makes the outer samples count more, much as a ring of the picture
        // grows with its radius.
        sum += s.radius * (d - s.target) * (d - s.target);
    }
    return sum;
}

void fit_exposure_and_balance(EditParams& n, const EditParams& old, const CameraControls& cam) {
    const EditParams folded = cam.apply(old);
    const bool plain = folded.film_amount == 0.0f && folded.metered_ev == 0.0f;
    // Film or a metered exposure makes reference_form clear the balance, so moving temperature or
    // tint could not change the probe. They then keep their old values.
    const bool balance = plain && (old.temperature != 0.0f || old.tint != 0.0f);
    // A balance change alone also starts the search, since it can alter the brightness that
    // exposure has to restore.
    const bool run = plain ? (balance || old.exposure_ev != 0.0f) : old.exposure_ev != 0.0f;
    if (!run) return;

    // Start from values the search can move: a non-finite old value would
    // stay non-finite through every round.
    n.exposure_ev = std::clamp(bounded(n.exposure_ev, EXPOSURE_BOUND), -5.0f, 5.0f);
    if (balance) {
        n.temperature = bounded(n.temperature, BALANCE_BOUND);
        n.tint = bounded(n.tint, BALANCE_BOUND);
    }
    // Places the probe so that the old exposure carries it symmetrically across grey. Without
    // camera controls, +2 stops starts at 0.09 and ends at 0.36, which keeps both ends near the
    // middle tones.
    const float u = GREY * std::exp2(-bounded(old.exposure_ev, EXPOSURE_BOUND) / 2.0f);
    const Rgb target = format_1_tone(u, probe_form(old, cam));
    for (int round = 0; round < 40; ++round) {
        const Rgb c = format_2_tone(u, probe_form(n, cam));
        Rgb e;
        // Error in stops per channel, positive where the new rendering is too dark. The floor
        // prevents a division by zero.
        for (int k = 0; k < 3; ++k) e[k] = std::log2(target[k] / std::max(c[k], 1e-6f));
        // A round whose errors are not all numbers (a target of 0, say) is
        // skipped rather than letting NaN into the settings.
        if (!std::isfinite(e[0]) || !std::isfinite(e[1]) || !std::isfinite(e[2])) continue;
        // Steps are smaller than the full error, so the rounds settle instead of overshooting. A
        // skipped round changes nothing, so the next would be skipped too and the clamped start
        // stands.
        n.exposure_ev = std::clamp(n.exposure_ev + 0.6f * luma(e), -5.0f, 5.0f);
        if (balance) {
            // Green that is brighter than the mean of red and blue asks for more tint; red that
            // falls further short than blue asks for more temperature.
            n.tint = bounded(n.tint + 0.4f * ((e[0] + e[2]) / 2.0f - e[1]), BALANCE_BOUND);
            n.temperature = bounded(n.temperature + 0.6f * (e[0] - e[2]), BALANCE_BOUND);
        }
    }
}

// Searches along the slider, not the stored contrast, because the new contrast table is indexed by
// slider. Exposure and balance in n must already be fitted, as each trial renders with them.
void fit_contrast(EditParams& n, const EditParams& old, std::span<const float> targets,
                  const CameraControls& cam) {
    const auto& levels = tone_levels();
    auto error = [&](float v) {
        return squared_error(display_values(levels, with_contrast_slider(n, v), cam), targets);
    };
    float v = slider_of_contrast(old.contrast);
    float best = error(v);
    float step = 0.2f;
    for (int i = 0; i < 60; ++i) {
        const float up = std::clamp(v + step, -1.0f, 1.0f);
        const float e_up = error(up);
        if (e_up < best) {
            // The step stays the same after a gain, so the search keeps walking while it pays. At
            // a limit the clamped trial equals v, its error is not smaller, and it is rejected.
            v = up;
            best = e_up;
            continue;
        }
        const float down = std::clamp(v - step, -1.0f, 1.0f);
        const float e_down = error(down);
        if (e_down < best) {
            v = down;
            best = e_down;
            continue;
        }
        // Neither direction helped, so look closer. From 0.2 it takes seven halvings to fall below
        // 0.002.
        step /= 2.0f;
        if (step < 0.002f) break;
    }
    n.contrast = contrast_of_slider(v);
}

// Needs the other tone settings in their final state, because the curve corrects exactly what they
// leave over.
void fit_master_curve(EditParams& n, std::span<const float> targets, const CameraControls& cam) {
    const std::vector<float> now = display_values(tone_levels(), n, cam);
    // An empty curve is enough when all levels are within one 8-bit step. Writing the test as a
    // negated <= makes NaN count as not close.
    bool close = true;
    for (std::size_t i = 0; i < now.size(); ++i)
        if (!(std::fabs(now[i] - targets[i]) <= 1.0f / 255.0f)) close = false;
    if (close) {
        n.curve_master = PointCurve{};
        return;
    }
    // Index where the new rendering reaches its brightest value. Past it many levels share one
    // display value, so a curve could not tell them apart.
    std::size_t top = 0;
    while (top + 1 < now.size() && now[top] < now.back() - 0.0001f) ++top;
    const auto samples = curve_samples(now, targets, top);

    std::vector<CurvePoint> points;
    for (std::size_t k : {0, 25, 50, 75, 100}) points.push_back({samples[k].x, samples[k].y});
    // Adds a point where the spline misses most, then fits again, because a new point bends its
    // neighbours too. The last insertion can happen at 13 points, hence the limit of 14.
    while (points.size() <= 13) {
        const Spline spline = Spline::through_points<CurvePoint>(points);
        std::size_t worst = 0;
        float worst_error = -1.0f;
        for (std::size_t k = 0; k < samples.size(); ++k) {
            const float e =
                std::fabs(std::clamp(spline.at(samples[k].x), 0.0f, 1.0f) - samples[k].y);
            if (e >= worst_error) {
                worst = k;
                worst_error = e;
            }
        }
        // Under half an 8-bit step, a further point would not show.
        if (worst_error < 0.4f / 255.0f) break;
        const CurvePoint p{samples[worst].x, samples[worst].y};
        // Insertion at the lower bound keeps the points in ascending x.
        const auto at = std::lower_bound(points.begin(), points.end(), p.x,
                                         [](const CurvePoint& q, float x) { return q.x < x; });
        if (at != points.end() && at->x == p.x) break;  // a knot already: nothing to gain
        points.insert(at, p);
    }
    n.curve_master = PointCurve::from_points(points);
}

}  // namespace

// Greys a tenth of a stop apart, from ten stops below grey upwards; index 100 is grey itself. The
// table is built on first use and lives until the program ends, so the reference stays valid.
const std::array<float, TONE_LEVELS>& tone_levels() {
    static const std::array<float, TONE_LEVELS> levels = [] {
        std::array<float, TONE_LEVELS> v;
        for (std::size_t k = 0; k < TONE_LEVELS; ++k)
            v[k] = GREY * std::exp2(static_cast<float>(k) * 0.1f - 10.0f);
        return v;
    }();
    return levels;
}

float grain_factor(float size) {
    static constexpr float sizes[] = {0.8f, 1.0f, 1.2f, 1.5f, 1.6f, 2.0f, 3.0f};
    static constexpr float factors[] = {0.19f, 0.185f, 0.208f, 0.265f, 0.277f, 0.32f, 0.36f};
    // Counts the sizes below the given one to find the upper end of its segment. The clamp to 1..6
    // keeps both n - 1 and n inside the seven entries. Size 1.35 gives n = 3 and t = 0.5, so 0.208
    // + 0.057 / 2 = 0.2365.
    std::size_t n = 0;
    for (float s : sizes)
        if (s < size) ++n;
    n = std::clamp<std::size_t>(n, 1, 6);
    const float t = unit((size - sizes[n - 1]) / (sizes[n] - sizes[n - 1]));
    return factors[n - 1] + (factors[n] - factors[n - 1]) * t;
}

// Two straight pieces meet at 0: slider -1 is 0.25, 0 is 1 and 1 is 2.5. slider_of_contrast is its
// inverse within that range.
float contrast_of_slider(float v) {
    v = bounded(v, 1.0f);
    return v >= 0.0f ? 1.0f + 1.5f * v : 1.0f + 0.75f * v;
}

float slider_of_contrast(float c) {
    return bounded(c >= 1.0f ? (c - 1.0f) / 1.5f : (c - 1.0f) / 0.75f, 1.0f);
}

// Brings settings to the form in which both formats are compared, with the camera controls folded
// in. Old and new settings must both pass through it, or a balance cleared on one side would show
// up as a tone error.
EditParams reference_form(const EditParams& s, const CameraControls& camera) {
    EditParams f = camera.apply(s);
    if (f.film_amount != 0.0f || f.metered_ev != 0.0f) {
        f.temperature = 0;
        f.tint = 0;
        f.metered_ev = 0;
    }
    return f;
}

// Also neutralises contrast, shadows and highlights, so the exposure and balance search is not
// asked to make up for them.
EditParams probe_form(const EditParams& s, const CameraControls& camera) {
    EditParams f = reference_form(s, camera);
    f.contrast = 1;
    f.shadows = 0;
    f.highlights = 0;
    return f;
}

Rgb format_1_tone(float x, const EditParams& s) {
    if (s.exposure_ev != 0.0f) x *= std::exp2(bounded(s.exposure_ev, EXPOSURE_BOUND));
    Rgb c{x, x, x};
    if (s.temperature != 0.0f || s.tint != 0.0f) {
        const float t = bounded(s.temperature, BALANCE_BOUND);
        const float g = bounded(s.tint, BALANCE_BOUND);
        // Temperature is split between red and blue: at 1, red is multiplied by 1.41 and blue by
        // 0.71. Tint acts on green alone, and 1 halves it.
        c = {x * std::exp2(t / 2.0f), x * std::exp2(-g), x * std::exp2(-t / 2.0f)};
    }
    // A power curve around grey: with contrast 2, 0.36 becomes 0.18 * 2^2 = 0.72 while 0.18 stays.
    if (s.contrast != 1.0f)
        for (float& v : c)
            if (v > 0.0f) v = GREY * std::pow(v / GREY, s.contrast);
    if (s.shadows != 0.0f || s.highlights != 0.0f) {
        const float l = luma(c);
        if (l > 0.0f) {
            const float st = std::log2(l / GREY);
            const float g =
                std::exp2(s.shadows * smoothstep03(-st) + s.highlights * smoothstep03(st));
            for (float& v : c) v *= g;
        }
    }
    return c;
}

// The order differs from format 1: highlights and shadows act on the encoded grey before white
// balance, which works on decoded values. Exposure and contrast follow per channel, encoded again,
// and contrast skips levels at or above 1.
Rgb format_2_tone(float x, const EditParams& s) {
    float e = encode(x);
    if (s.highlights != 0.0f) e = curves::highlights_level(e, s.highlights);
    if (s.shadows != 0.0f) e = curves::shadows_level(e, s.shadows);
    const float g = decode(e);
    Rgb c = white_balance::lightroom_white_balance({g, g, g}, s.temperature, s.tint);
    const float v = slider_of_contrast(s.contrast);
    for (float& ch : c) {
        float level = encode(ch);
        if (s.exposure_ev != 0.0f) level = curves::lightroom_exposure(level, s.exposure_ev);
        if (v != 0.0f && level < 1.0f) level = curves::fitted_table_at(level, v, curves::CONTRAST);
        ch = decode(level);
    }
    return c;
}

// The last part of the rendering, shared by both formats so that it cancels out of the comparison.
// The result is one encoded brightness; unit() turns NaN into 0 and caps white at 1.
float display_value(const Rgb& colour, const EditParams& s) {
    Rgb c = colour;
    // The white point is the level that comes out as 1: for 2, 2 * (1 + 2 / 4) / (1 + 2) = 1. Zero
    // or less turns the roll-off off.
    if (s.white_point > 0.0f)
        for (float& v : c) v = highlight_rolloff(v, s.white_point);
    if (s.lights != 0.0f) c = lights(c, s.lights);
    if (s.fade != 0.0f) {
        // A fade of 1 lifts black to 0.06 and leaves 1 where it is.
        const float k = 0.06f * s.fade;
        for (float& v : c) v = v * (1.0f - k) + k;
    }
    c = pipeline::tone_curve(c, s.tone_curve);
    return encode(unit(luma(c)));
}

// Leaves out the master curve on purpose of the fit: that curve maps these values to the targets.
std::vector<float> display_values(std::span<const float> levels, const EditParams& s,
                                  const CameraControls& camera) {
    const EditParams f = reference_form(s, camera);
    std::vector<float> out;
    out.reserve(levels.size());
    for (float x : levels) out.push_back(display_value(format_2_tone(x, f), f));
    return out;
}

std::array<VignetteSample, VIGNETTE_SAMPLES> vignette_samples(const EditParams& old) {
    const float a = bounded(old.vignette_amount, 60.0f);  // 2^(2a) stays finite
    // Stopping at 0.99 keeps the division by 1 - m below away from zero.
    const float m = std::clamp(bounded(old.vignette_midpoint, 1.0f), 0.0f, 0.99f);
    std::array<VignetteSample, VIGNETTE_SAMPLES> out;
    std::size_t i = 0;
    for (int k = 1; k <= 12; ++k) {
        const float r = static_cast<float>(k) / 12.0f;
        const float f = std::clamp((r - m) / (1.0f - m), 0.0f, 1.0f);
        const float smooth = f * f * (3.0f - 2.0f * f);
        // The gain reaches 2^(2a) at the corner: an amount of -0.5 turns 0.35 into 0.175. Two
        // greys at twelve radii fill the array exactly, so these counts and VIGNETTE_SAMPLES must
        // change together.
        for (float v : {0.05f, 0.35f})
            out[i++] = {r, v, encode(std::min(v * std::exp2(2.0f * a * smooth), 1.0f))};
    }
    return out;
}

// Tunes amount, midpoint and feather one at a time while the style stays fixed. The other fields
// are copied from base, so the caller can take the returned settings as a whole.
VignetteFit fit_vignette(const EditParams& base,
                         std::span<const VignetteSample, VIGNETTE_SAMPLES> samples, int style) {
    struct Value {
        float v, step, lo, hi;
    };
    // Starting values, steps and limits. An old amount of -0.6 starts at -0.33, and the feather
    // starts at 0.35 whatever the old look was.
    std::array<Value, 3> values = {{
        {bounded(base.vignette_amount, 1.0f) * 0.55f, 0.1f, -1.0f, 1.0f},
        {std::min(bounded(base.vignette_midpoint, 1.0f) + 0.12f, 1.0f), 0.1f, 0.0f, 1.0f},
        {0.35f, 0.1f, 0.05f, 1.0f},
    }};
    auto candidate = [&](const std::array<Value, 3>& vs) {
        EditParams c = base;
        c.vignette_amount = vs[0].v;
        c.vignette_midpoint = vs[1].v;
        c.vignette_feather = vs[2].v;
        c.vignette_style = static_cast<float>(style);
        return c;
    };
    float best = vignette_error(candidate(values), samples);
    for (int round = 0; round < 60; ++round) {
        bool taken = false;
        for (Value& value : values) {
            const float start = value.v;
            for (float dir : {1.0f, -1.0f}) {
                // Up is tried first, then down. A gain is kept at once, so the next value is
                // judged with it in place.
                value.v = std::clamp(start + dir * value.step, value.lo, value.hi);
                const float e = vignette_error(candidate(values), samples);
                if (e < best) {
                    best = e;
                    taken = true;
                    break;
                }
                // Undoes the failed trial, so values always hold the best settings found when the
                // loop ends.
                value.v = start;
            }
        }
        if (!taken) {
            for (Value& value : values) value.step /= 2.0f;
            if (values[0].step < 0.002f && values[1].step < 0.002f && values[2].step < 0.002f)
                break;
        }
    }
    return {candidate(values), best};
}

// Answers, for inputs in hundredths, what the old rendering showed where the new one shows x. now
// must be ascending, targets must match it index for index, and top must be a valid index.
std::array<CurveSample, CURVE_SAMPLES> curve_samples(std::span<const float> now,
                                                     std::span<const float> targets,
                                                     std::size_t top) {
    std::array<CurveSample, CURVE_SAMPLES> out;
    for (std::size_t k = 0; k < CURVE_SAMPLES; ++k) {
        const float x = static_cast<float>(k) / 100.0f;
        std::size_t d = 0;
        while (d < now.size() && now[d] < x) ++d;
        float y;
        // Below the darkest level the curve continues with slope 1: with now[0] = 0.04 and
        // targets[0] = 0.06, x = 0.01 gives 0.03.
        if (d == 0)
            y = targets[0] + x - now[0];
        else if (d < top)
            y = targets[d - 1] + (targets[d] - targets[d - 1]) * (x - now[d - 1]) /
                                     std::max(now[d] - now[d - 1], 1e-6f);
        else
            y = targets[top];
        out[k] = {x, unit(y)};
    }
    return out;
}

EditParams from_format_1(const EditParams& old, const std::optional<CameraControls>& camera) {
    const CameraControls cam = camera.value_or(CameraControls{});
    EditParams n = old;

    n.texture = std::clamp(1.1f * old.clarity, -1.0f, 1.0f);
    n.clarity = 0.1f * std::max(old.clarity, 0.0f);
    // Has to come before the fit, which takes its roundness from n.
    if (old.vignette_amount != 0.0f) n.vignette_roundness = 1;
    if (old.film_amount != 0.0f) return n;

    if (old.vignette_amount != 0.0f) {
        const auto samples = vignette_samples(old);
        VignetteFit fit = fit_vignette(n, samples, 1);
        // Only brightening tries style 3 as well, and it must beat style 1 outright to be chosen.
        if (old.vignette_amount > 0.0f) {
            const VignetteFit paint = fit_vignette(n, samples, 3);
            if (paint.error < fit.error) fit = paint;
        }
        n = fit.settings;
    }

    n.grain_amount *= grain_factor(old.grain_size);
    // Cleared before the tone fits so that they render without them. The targets still contain the
    // old shadows and highlights, and the curve reproduces their effect.
    n.shadows = 0;
    n.highlights = 0;

    fit_exposure_and_balance(n, old, cam);

    const EditParams old_ref = reference_form(old, cam);
    std::vector<float> targets;
    targets.reserve(TONE_LEVELS);
    for (float x : tone_levels())
        targets.push_back(display_value(format_1_tone(x, old_ref), old_ref));

    // Skipped at 1 so that a neutral contrast stays exactly neutral.
    if (old.contrast != 1.0f) fit_contrast(n, old, targets, cam);
    fit_master_curve(n, targets, cam);
    return n;
}

}  // namespace orvan::upgrade
