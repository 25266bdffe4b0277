// The target rule: what a photographer expects from each control, given the
// photo's statistics (those the model sees as its inputs).
//
// Highlights and Shadows move tones by a number of stops that depends on
// where the tone lies within the photo's own range, from its darkest tone d
// (0.1 %) through its median m to its brightest tone b:
//
// - Highlights lowered pulls tones down by A·s(x) with s a smooth step that
//   starts at the median (kept between b − 6 and b − 1.5) and is full half a
//   stop above b: the brightest tones come down most, the median not at all.
//   A = 0.9 + 0.6·S(range; 3, 10) + 0.3·(share of tones within a stop of b),
//   so wide-range photos and photos with large bright areas recover more.
// - Shadows raised lifts tones by A·(1 − s(x)) with the step running from
//   half a stop below d to the median (kept between d + 1.5 and d + 6);
//   A = 0.9 + 0.7·S(range; 3, 10).
// - Shadows lowered deepens tones by A·(1 − s(x)) over the same kind of step
//   from the expand reference r = max(d, p10 − 3.5) to the median (kept
//   between r + 1.5 and r + 5); A = 0.6 + 0.4·S(b − r; 3, 10).
// - Highlights raised lifts tones by A·s(x), the step from the median (kept
//   between b − 5 and b − 1.5) to half a stop above b; A = 0.5 + 0.5·(1 −
//   S(b; −3, 0)), so a photo whose brightest tone lies well below white is
//   lifted up to a stop and one already at white half a stop.
//
// S(v; a, b) is the smooth step from a to b. Every amount is capped at 0.45
// times the width of its step, so no curve is steeper than 0.68 stops per
// stop: tone order is never reversed, and the median stays in place. Three
// quarters of each direction are carried by the base curve (so local
// contrast survives: a pixel moves with its neighbourhood) and a quarter by
// the tone curve.
//
// Clarity raises local contrast in the midtones and spares the ends: the
// tone curve is c1(L) = G·w·tanh((L − μ)/w), with μ the median base, w 1.2
// times the bases' interquartile range kept within 1.2..4.8 stops, and G =
// 0.5 / (1 + 2·(mean |tone − base|)), so photos that already have strong
// local contrast get less. A pixel then gains G·(T − B) stops near the
// median where it differs from its base by T − B, fading to nothing towards
// the photo's ends. Flat areas are left alone: c0 = 0.
#include "target.h"

#include <algorithm>
#include <cmath>

namespace photo_rules_gen {
namespace {

namespace pr = orvan::photo_rules;

double smoothstep(double a, double b, double x) {
    const double t = std::clamp((x - a) / (b - a), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// amount · step from `from` to `to`, the amount kept to 0.45 × the width.
double rising(double amount, double from, double to, double x) {
    return std::min(amount, 0.45 * (to - from)) * smoothstep(from, to, x);
}

}  // namespace

std::array<double, 4> tone_rule(const pr::PhotoStats& s, double x) {
    const double d = s.darkest, b = s.brightest, m = s.p50;
    const double range = b - d;
    const double bright_share = 1.0 - pr::share_at_or_below(s.sorted_tones, s.brightest - 1);

    const double h_from = std::clamp(m, b - 6, b - 1.5), h_to = b + 0.5;
    const double lowered =
        rising(0.9 + 0.6 * smoothstep(3, 10, range) + 0.3 * bright_share, h_from, h_to, x);
    const double s_from = d - 0.5, s_to = std::clamp(m, d + 1.5, d + 6);
    const double s_amount = std::min(0.9 + 0.7 * smoothstep(3, 10, range), 0.45 * (s_to - s_from));
    const double raised = s_amount * (1 - smoothstep(s_from, s_to, x));

    // The expand block sees its own level and reference.
    const double xe = pr::expand_level(s, static_cast<float>(x));
    const double r = std::max<double>(s.darkest, s.p10 - 3.5f);
    const double e_from = r - 0.5, e_to = std::clamp(m, r + 1.5, r + 5);
    const double e_amount = std::min(0.6 + 0.4 * smoothstep(3, 10, b - r), 0.45 * (e_to - e_from));
    const double deepened = e_amount * (1 - smoothstep(e_from, e_to, xe));
    const double l_from = std::clamp(m, b - 5, b - 1.5), l_to = b + 0.5;
    const double lifted = rising(0.5 + 0.5 * (1 - smoothstep(-3, 0, b)), l_from, l_to, xe);
    return {raised, -lowered, -deepened, lifted};
}

std::array<double, 2> clarity_rule(const pr::ClarityValues& v, std::size_t k) {
    const double L = pr::clarity_level(v, k);
    const double centre = v.base_percentiles[4];
    const double iqr = v.base_percentiles[5] - v.base_percentiles[3];
    const double width = 1.2 * std::clamp(iqr, 1.0, 4.0);
    const double gain = 0.5 / (1 + 2 * v.globals[6]);
    return {0.0, gain * width * std::tanh((L - centre) / width)};
}

}  // namespace photo_rules_gen
