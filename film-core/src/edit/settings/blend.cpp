/*
 * Mixes two settings in two passes. The first treats the whole struct as an array of floats and
 * interpolates every entry; the second overwrites the fields where a straight line gives a wrong
 * in-between value. Those corrections read a and b, not the half-mixed result, and must follow the
 * first pass.
 */
#include "edit/settings/blend.h"

#include <array>
#include <bit>
#include <cmath>
#include <type_traits>

namespace orvan::blend {
namespace {

static_assert(std::is_trivially_copyable_v<EditParams>);
// bit_cast needs equal sizes, so a field added without updating FLOAT_COUNT stops the build.
static_assert(sizeof(EditParams) == EditParams::FLOAT_COUNT * sizeof(float));
using Floats = std::array<float, EditParams::FLOAT_COUNT>;

float lerp(float a, float b, float x) { return a + (b - a) * x; }

// A hue with the strength that goes with it: an off side takes the other's hue.
float toned_hue(float h1, float s1, float h2, float s2, float x) {
    // Fading in hue 200 from strength 0 keeps 200 throughout, rather than sweeping through
    // unrelated hues.
    if (s1 == 0.0f) return s2 == 0.0f ? h1 : h2;
    if (s2 == 0.0f) return h1;
    return hue_between(h1, h2, x);
}

float reciprocal(float w) { return w > 0.0f ? 1.0f / w : 0.0f; }

}  // namespace

float hue_between(float h1, float h2, float x) {
    // Adding 540 centres the difference on 180. From 350 to 10 it gives 200, so the step is +20,
    // not −340.
    float d = std::fmod(h2 - h1 + 540.0f, 360.0f);
    if (d < 0.0f) d += 360.0f;
    float h = std::fmod(h1 + (d - 180.0f) * x, 360.0f);
    if (h < 0.0f) h += 360.0f;
    if (h >= 360.0f) h = 0.0f;  // a hair below 0 rounds up to 360
    return h;
}

}  // namespace orvan::blend

namespace orvan {

EditParams EditParams::blend(const EditParams& a, const EditParams& b, float x) {
    using namespace blend;
    // The negated test also catches NaN. Returning an end whole avoids rounding.
    if (!(x > 0.0f)) return a;
    if (x >= 1.0f) return b;

    Floats fa = std::bit_cast<Floats>(a);
    const Floats fb = std::bit_cast<Floats>(b);
    for (std::size_t i = 0; i < fa.size(); ++i) fa[i] = lerp(fa[i], fb[i], x);
    EditParams r = std::bit_cast<EditParams>(fa);

    r.shadow_hue = toned_hue(a.shadow_hue, a.shadow_strength, b.shadow_hue, b.shadow_strength, x);
    r.highlight_hue =
        toned_hue(a.highlight_hue, a.highlight_strength, b.highlight_hue, b.highlight_strength, x);
    r.filter_hue = toned_hue(a.filter_hue, a.filter_strength, b.filter_hue, b.filter_strength, x);
    r.grade_shadow_hue = toned_hue(a.grade_shadow_hue, a.grade_shadow_sat, b.grade_shadow_hue,
                                   b.grade_shadow_sat, x);
    r.grade_midtone_hue = toned_hue(a.grade_midtone_hue, a.grade_midtone_sat, b.grade_midtone_hue,
                                    b.grade_midtone_sat, x);
    r.grade_highlight_hue = toned_hue(a.grade_highlight_hue, a.grade_highlight_sat,
                                      b.grade_highlight_hue, b.grade_highlight_sat, x);
    r.grade_global_hue = toned_hue(a.grade_global_hue, a.grade_global_sat, b.grade_global_hue,
                                   b.grade_global_sat, x);

    // A mix of two choices could land on a third one or between them, so these are taken whole; at
    // exactly 0.5 b wins.
    const bool second = x >= 0.5f;
    const EditParams& half = second ? b : a;
    r.leak_seed = half.leak_seed;
    r.filter_kind = half.filter_kind;
    r.vignette_style = half.vignette_style;
    r.print_paper = half.print_paper;
    r.diffusion_kind = half.diffusion_kind;
    if (a.film_light == 0.0f || b.film_light == 0.0f) r.film_light = half.film_light;

    // Halfway between 2 and 4 gives 1 / 0.375, about 2.67. A point of 0 means no roll-off and
    // counts as reciprocal 0, so 4 fading to off passes through 8 at one half.
    const float w = lerp(reciprocal(a.white_point), reciprocal(b.white_point), x);
    r.white_point = w > 0.0f ? 1.0f / w : 0.0f;

    r.point_colors = PointColors::blend(a.point_colors, b.point_colors, x);
    return r;
}

}  // namespace orvan
