/*
 * Gives the edit settings three views of the same memory: named members, a table of keys with byte
 * offsets, and a flat array of floats. Generic code finds a row by key or walks fields(), then
 * reads or writes through the row's offset, while as_floats and from_floats convert the whole
 * struct at once. The rest builds and blends the two list-like settings, point curves and point
 * colours, which live in fixed arrays inside the struct so that it can still be copied as plain
 * floats.
 */
#include "edit/settings/params.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "edit/stages/curves.h"
#include "support/sort.h"

namespace orvan {

namespace {

// Ties each text key to the kind and byte offset of its member. The kind tells a reader what lies
// at the offset: a value is one float, while bands, the tone row, point curves and point colours
// span several, so offsets do not advance by one float per row. A row's place is the index
// field_index returns. The array is sized by FIELD_COUNT, so a new member needs a row here and the
// count raised with it.
constexpr FieldInfo FIELDS[EditParams::FIELD_COUNT] = {
    {"exposure_ev", FieldKind::value, offsetof(EditParams, exposure_ev)},
    {"temperature", FieldKind::value, offsetof(EditParams, temperature)},
    {"tint", FieldKind::value, offsetof(EditParams, tint)},
    {"contrast", FieldKind::value, offsetof(EditParams, contrast)},
    {"saturation", FieldKind::value, offsetof(EditParams, saturation)},
    {"white_point", FieldKind::value, offsetof(EditParams, white_point)},
    {"shadow_hue", FieldKind::value, offsetof(EditParams, shadow_hue)},
    {"shadow_strength", FieldKind::value, offsetof(EditParams, shadow_strength)},
    {"highlight_hue", FieldKind::value, offsetof(EditParams, highlight_hue)},
    {"highlight_strength", FieldKind::value, offsetof(EditParams, highlight_strength)},
    {"vignette_amount", FieldKind::value, offsetof(EditParams, vignette_amount)},
    {"vignette_midpoint", FieldKind::value, offsetof(EditParams, vignette_midpoint)},
    {"grain_amount", FieldKind::value, offsetof(EditParams, grain_amount)},
    {"grain_size", FieldKind::value, offsetof(EditParams, grain_size)},
    {"fade", FieldKind::value, offsetof(EditParams, fade)},
    {"shadows", FieldKind::value, offsetof(EditParams, shadows)},
    {"highlights", FieldKind::value, offsetof(EditParams, highlights)},
    {"color_chrome", FieldKind::value, offsetof(EditParams, color_chrome)},
    {"lut_strength", FieldKind::value, offsetof(EditParams, lut_strength)},
    {"film_amount", FieldKind::value, offsetof(EditParams, film_amount)},
    {"push_pull_stops", FieldKind::value, offsetof(EditParams, push_pull_stops)},
    {"halation_amount", FieldKind::value, offsetof(EditParams, halation_amount)},
    {"halation_radius", FieldKind::value, offsetof(EditParams, halation_radius)},
    {"halation_threshold", FieldKind::value, offsetof(EditParams, halation_threshold)},
    {"red", FieldKind::band, offsetof(EditParams, red)},
    {"orange", FieldKind::band, offsetof(EditParams, orange)},
    {"yellow", FieldKind::band, offsetof(EditParams, yellow)},
    {"green", FieldKind::band, offsetof(EditParams, green)},
    {"aqua", FieldKind::band, offsetof(EditParams, aqua)},
    {"blue", FieldKind::band, offsetof(EditParams, blue)},
    {"purple", FieldKind::band, offsetof(EditParams, purple)},
    {"magenta", FieldKind::band, offsetof(EditParams, magenta)},
    {"sharpen_amount", FieldKind::value, offsetof(EditParams, sharpen_amount)},
    {"sharpen_radius", FieldKind::value, offsetof(EditParams, sharpen_radius)},
    {"sharpen_masking", FieldKind::value, offsetof(EditParams, sharpen_masking)},
    {"noise_luma", FieldKind::value, offsetof(EditParams, noise_luma)},
    {"noise_chroma", FieldKind::value, offsetof(EditParams, noise_chroma)},
    {"lights", FieldKind::value, offsetof(EditParams, lights)},
    {"clarity", FieldKind::value, offsetof(EditParams, clarity)},
    {"grad_nd_stops", FieldKind::value, offsetof(EditParams, grad_nd_stops)},
    {"grad_nd_position", FieldKind::value, offsetof(EditParams, grad_nd_position)},
    {"grad_nd_softness", FieldKind::value, offsetof(EditParams, grad_nd_softness)},
    {"diffusion_amount", FieldKind::value, offsetof(EditParams, diffusion_amount)},
    {"diffusion_radius", FieldKind::value, offsetof(EditParams, diffusion_radius)},
    {"leak_amount", FieldKind::value, offsetof(EditParams, leak_amount)},
    {"leak_seed", FieldKind::value, offsetof(EditParams, leak_seed)},
    {"tone_curve", FieldKind::tone_row, offsetof(EditParams, tone_curve)},
    {"filter_kind", FieldKind::value, offsetof(EditParams, filter_kind)},
    {"filter_hue", FieldKind::value, offsetof(EditParams, filter_hue)},
    {"filter_strength", FieldKind::value, offsetof(EditParams, filter_strength)},
    {"blacks", FieldKind::value, offsetof(EditParams, blacks)},
    {"print_flash", FieldKind::value, offsetof(EditParams, print_flash)},
    {"parametric_shadows", FieldKind::value, offsetof(EditParams, parametric_shadows)},
    {"parametric_darks", FieldKind::value, offsetof(EditParams, parametric_darks)},
    {"parametric_lights", FieldKind::value, offsetof(EditParams, parametric_lights)},
    {"parametric_highlights", FieldKind::value, offsetof(EditParams, parametric_highlights)},
    {"parametric_split_1", FieldKind::value, offsetof(EditParams, parametric_split_1)},
    {"parametric_split_2", FieldKind::value, offsetof(EditParams, parametric_split_2)},
    {"parametric_split_3", FieldKind::value, offsetof(EditParams, parametric_split_3)},
    {"metered_ev", FieldKind::value, offsetof(EditParams, metered_ev)},
    {"curve_master", FieldKind::point_curve, offsetof(EditParams, curve_master)},
    {"curve_red", FieldKind::point_curve, offsetof(EditParams, curve_red)},
    {"curve_green", FieldKind::point_curve, offsetof(EditParams, curve_green)},
    {"curve_blue", FieldKind::point_curve, offsetof(EditParams, curve_blue)},
    {"vibrance", FieldKind::value, offsetof(EditParams, vibrance)},
    {"texture", FieldKind::value, offsetof(EditParams, texture)},
    {"dehaze", FieldKind::value, offsetof(EditParams, dehaze)},
    {"whites", FieldKind::value, offsetof(EditParams, whites)},
    {"grade_shadow_hue", FieldKind::value, offsetof(EditParams, grade_shadow_hue)},
    {"grade_shadow_sat", FieldKind::value, offsetof(EditParams, grade_shadow_sat)},
    {"grade_shadow_lum", FieldKind::value, offsetof(EditParams, grade_shadow_lum)},
    {"grade_midtone_hue", FieldKind::value, offsetof(EditParams, grade_midtone_hue)},
    {"grade_midtone_sat", FieldKind::value, offsetof(EditParams, grade_midtone_sat)},
    {"grade_midtone_lum", FieldKind::value, offsetof(EditParams, grade_midtone_lum)},
    {"grade_highlight_hue", FieldKind::value, offsetof(EditParams, grade_highlight_hue)},
    {"grade_highlight_sat", FieldKind::value, offsetof(EditParams, grade_highlight_sat)},
    {"grade_highlight_lum", FieldKind::value, offsetof(EditParams, grade_highlight_lum)},
    {"grade_global_hue", FieldKind::value, offsetof(EditParams, grade_global_hue)},
    {"grade_global_sat", FieldKind::value, offsetof(EditParams, grade_global_sat)},
    {"grade_global_lum", FieldKind::value, offsetof(EditParams, grade_global_lum)},
    {"grade_blending", FieldKind::value, offsetof(EditParams, grade_blending)},
    {"grade_balance", FieldKind::value, offsetof(EditParams, grade_balance)},
    {"calib_shadow_tint", FieldKind::value, offsetof(EditParams, calib_shadow_tint)},
    {"calib_red_hue", FieldKind::value, offsetof(EditParams, calib_red_hue)},
    {"calib_red_sat", FieldKind::value, offsetof(EditParams, calib_red_sat)},
    {"calib_green_hue", FieldKind::value, offsetof(EditParams, calib_green_hue)},
    {"calib_green_sat", FieldKind::value, offsetof(EditParams, calib_green_sat)},
    {"calib_blue_hue", FieldKind::value, offsetof(EditParams, calib_blue_hue)},
    {"calib_blue_sat", FieldKind::value, offsetof(EditParams, calib_blue_sat)},
    {"monochrome", FieldKind::value, offsetof(EditParams, monochrome)},
    {"gray_red", FieldKind::value, offsetof(EditParams, gray_red)},
    {"gray_orange", FieldKind::value, offsetof(EditParams, gray_orange)},
    {"gray_yellow", FieldKind::value, offsetof(EditParams, gray_yellow)},
    {"gray_green", FieldKind::value, offsetof(EditParams, gray_green)},
    {"gray_aqua", FieldKind::value, offsetof(EditParams, gray_aqua)},
    {"gray_blue", FieldKind::value, offsetof(EditParams, gray_blue)},
    {"gray_purple", FieldKind::value, offsetof(EditParams, gray_purple)},
    {"gray_magenta", FieldKind::value, offsetof(EditParams, gray_magenta)},
    {"vignette_style", FieldKind::value, offsetof(EditParams, vignette_style)},
    {"vignette_roundness", FieldKind::value, offsetof(EditParams, vignette_roundness)},
    {"vignette_feather", FieldKind::value, offsetof(EditParams, vignette_feather)},
    {"vignette_highlights", FieldKind::value, offsetof(EditParams, vignette_highlights)},
    {"grain_roughness", FieldKind::value, offsetof(EditParams, grain_roughness)},
    {"lens_profile", FieldKind::value, offsetof(EditParams, lens_profile)},
    {"lens_distortion", FieldKind::value, offsetof(EditParams, lens_distortion)},
    {"lens_vignetting", FieldKind::value, offsetof(EditParams, lens_vignetting)},
    {"lens_ca", FieldKind::value, offsetof(EditParams, lens_ca)},
    {"lens_manual_distortion", FieldKind::value, offsetof(EditParams, lens_manual_distortion)},
    {"lightroom_mixer", FieldKind::value, offsetof(EditParams, lightroom_mixer)},
    {"film_softness", FieldKind::value, offsetof(EditParams, film_softness)},
    {"halation_lights", FieldKind::value, offsetof(EditParams, halation_lights)},
    {"print_paper", FieldKind::value, offsetof(EditParams, print_paper)},
    {"print_exposure", FieldKind::value, offsetof(EditParams, print_exposure)},
    {"print_contrast", FieldKind::value, offsetof(EditParams, print_contrast)},
    {"print_warmth", FieldKind::value, offsetof(EditParams, print_warmth)},
    {"print_tint", FieldKind::value, offsetof(EditParams, print_tint)},
    {"film_frame", FieldKind::value, offsetof(EditParams, film_frame)},
    {"layer_effect", FieldKind::value, offsetof(EditParams, layer_effect)},
    {"layer_reach", FieldKind::value, offsetof(EditParams, layer_reach)},
    {"film_silver", FieldKind::value, offsetof(EditParams, film_silver)},
    {"print_silver", FieldKind::value, offsetof(EditParams, print_silver)},
    {"film_light", FieldKind::value, offsetof(EditParams, film_light)},
    {"crossover", FieldKind::value, offsetof(EditParams, crossover)},
    {"crossover_tint", FieldKind::value, offsetof(EditParams, crossover_tint)},
    {"exhaustion", FieldKind::value, offsetof(EditParams, exhaustion)},
    {"scan_sharpness", FieldKind::value, offsetof(EditParams, scan_sharpness)},
    {"print_diffusion", FieldKind::value, offsetof(EditParams, print_diffusion)},
    {"diffusion_kind", FieldKind::value, offsetof(EditParams, diffusion_kind)},
    {"diffusion_warmth", FieldKind::value, offsetof(EditParams, diffusion_warmth)},
    {"point_colors", FieldKind::point_colors, offsetof(EditParams, point_colors)},
};

// Fades an entry by scaling the four amounts that in_use looks at, leaving its pick and ranges
// alone. With finite amounts a factor of 0 makes the entry unused, and from_list then drops it.
PointColor scaled_shifts(PointColor c, float k) {
    c.hue_shift *= k;
    c.saturation_shift *= k;
    c.luminance_shift *= k;
    c.variance *= k;
    return c;
}

// Gives a exactly at x = 0 for finite inputs, but at x = 1 rounding can leave it a hair off b. x
// is not clamped, so values outside 0 to 1 extrapolate.
float lerp(float a, float b, float x) { return a + (b - a) * x; }

// Blends element by element through the scalar overload above, so the same rounding and range
// rules hold.
template <std::size_t N>
std::array<float, N> lerp(const std::array<float, N>& a, const std::array<float, N>& b, float x) {
    std::array<float, N> r{};
    for (std::size_t i = 0; i < N; ++i) r[i] = lerp(a[i], b[i], x);
    return r;
}

// Two entries with the same pick: the pick is kept as it is (interpolating
// equal infinite picks would give NaN) and everything else moves linearly.
PointColor lerp_same_pick(const PointColor& a, const PointColor& b, float x) {
    PointColor r;
    // The caller has already found the two picks equal, so taking them from a loses nothing.
    r.hue = a.hue;
    r.saturation = a.saturation;
    r.luminance = a.luminance;
    r.range = lerp(a.range, b.range, x);
    r.hue_shift = lerp(a.hue_shift, b.hue_shift, x);
    r.saturation_shift = lerp(a.saturation_shift, b.saturation_shift, x);
    r.luminance_shift = lerp(a.luminance_shift, b.luminance_shift, x);
    r.variance = lerp(a.variance, b.variance, x);
    r.hue_range = lerp(a.hue_range, b.hue_range, x);
    r.saturation_range = lerp(a.saturation_range, b.saturation_range, x);
    r.luminance_range = lerp(a.luminance_range, b.luminance_range, x);
    return r;
}

}  // namespace

// The count is stored as a float and may hold anything, so it is turned into a usable number of
// points here, from 0 to MAX_POINTS.
std::size_t PointCurve::used() const {
    // Written as a negation so that NaN gives 0 too, along with zero and negative counts.
    if (!(count > 0)) return 0;
    // Must come before the cast, because converting a float too large for the integer type is
    // undefined. Below the limit the fraction is dropped, so 3.7 counts as 3.
    if (count >= static_cast<float>(MAX_POINTS)) return MAX_POINTS;
    return static_cast<std::size_t>(count);
}

// Cleans the points first and counts what is left, so duplicates in the input do not use up room.
// Up to MAX_POINTS knots are stored exactly as they are; only a longer list is approximated. If no
// knots remain the count is 0, and used() reports 0 as well.
PointCurve PointCurve::from_points(std::span<const CurvePoint> points) {
    const std::vector<CurvePoint> distinct =
        curves::ascending_knots(curves::points_in_unit_square(points));
    PointCurve c;
    if (distinct.size() > MAX_POINTS) {
        // Too many knots to store, so a spline is laid through all of them and sampled between the
        // first and last x. Cutting the list short would lose the right-hand end of the curve. The
        // list cannot be empty here, so front() and back() are valid.
        const Spline spline = Spline::through_points(std::span<const CurvePoint>(distinct));
        const auto sixteen =
            curves::resample_sixteen<CurvePoint>(distinct.front().x, distinct.back().x, spline);
        // The samples are meant to fill the array, so MAX_POINTS has to match the number that
        // resample_sixteen returns.
        std::copy(sixteen.begin(), sixteen.end(), c.points.begin());
        c.count = static_cast<float>(MAX_POINTS);
        return c;
    }
    // Slots past the count keep the defaults of a fresh PointCurve.
    std::copy(distinct.begin(), distinct.end(), c.points.begin());
    c.count = static_cast<float>(distinct.size());
    return c;
}

// An entry counts only if it changes something. A pick with all four amounts at 0 is the same as
// an empty slot, whatever its hue or ranges say.
bool PointColor::in_use() const {
    return hue_shift != 0 || saturation_shift != 0 || luminance_shift != 0 || variance != 0;
}

// Looks at every slot rather than just the first, since a used entry may follow an unused one.
bool PointColors::is_empty() const {
    for (const PointColor& c : slots)
        if (c.in_use()) return false;
    return true;
}

// Packs the used entries at the front in list order and skips the unused ones. Once SLOTS entries
// are stored, the rest of the list is dropped.
PointColors PointColors::from_list(std::span<const PointColor> list) {
    PointColors r;
    std::size_t n = 0;
    for (const PointColor& c : list) {
        // Tested before the write, so n++ never goes past the last slot.
        if (n == SLOTS) break;
        if (c.in_use()) r.slots[n++] = c;
    }
    return r;
}

// Mixes slot by slot, pairing entries by position and not by colour. An entry used on one side
// only fades with that side: at x = 0.25 one from a keeps 0.75 of its amounts and one from b gets
// 0.25. Each slot adds at most one entry to the list, so n cannot exceed SLOTS. The result is
// packed, so an entry may end up in an earlier slot than it had.
PointColors PointColors::blend(const PointColors& a, const PointColors& b, float x) {
    std::array<PointColor, SLOTS> list{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < SLOTS; ++i) {
        const PointColor& pa = a.slots[i];
        const PointColor& pb = b.slots[i];
        const bool ua = pa.in_use();
        const bool ub = pb.in_use();
        if (ua && !ub) {
            list[n++] = scaled_shifts(pa, 1 - x);
        } else if (ub && !ua) {
            list[n++] = scaled_shifts(pb, x);
        } else if (ua && ub) {
            // Interpolating between different picks would pass through colours that neither side
            // chose, so only equal picks are blended directly.
            if (pa.hue == pb.hue && pa.saturation == pb.saturation && pa.luminance == pb.luminance)
                list[n++] = lerp_same_pick(pa, pb, x);
            else if (x < 0.5f)
                list[n++] = scaled_shifts(pa, 1 - 2 * x);
            else
                list[n++] = scaled_shifts(pb, 2 * x - 1);
        }
    }
    // Filters once more, so entries whose amounts were scaled to 0 leave no blank slot between
    // used ones.
    return from_list(std::span<const PointColor>(list.data(), n));
}

// Built once on first use, which C++ makes thread-safe, and kept until the program ends, so
// callers may hold on to the reference.
const EditParams& EditParams::defaults() {
    static const EditParams shared{};
    return shared;
}

// Views the static table without copying it, so the span stays valid for the whole run.
std::span<const FieldInfo, EditParams::FIELD_COUNT> EditParams::fields() {
    return std::span<const FieldInfo, FIELD_COUNT>(FIELDS);
}

// Searches the table from the start for an exact, case-sensitive match. The index returned also
// fits fields(), and an unknown key gives nullopt.
std::optional<std::size_t> EditParams::field_index(std::string_view key) {
    for (std::size_t i = 0; i < FIELD_COUNT; ++i)
        if (FIELDS[i].key == key) return i;
    return std::nullopt;
}

// The offset counts bytes and must leave a whole float inside the struct; it is not checked here.
// For kinds that span several floats, the later ones are reached by adding multiples of
// sizeof(float) to the row's offset.
float EditParams::value_at(std::size_t offset) const {
    float v;
    // Copying the bytes avoids reading the object through an unrelated pointer type, and it puts
    // no demand on alignment.
    std::memcpy(&v, reinterpret_cast<const unsigned char*>(this) + offset, sizeof v);
    return v;
}

// The counterpart of value_at, with the same demand on the offset. It stores the bits as given,
// with no range check.
void EditParams::set_value_at(std::size_t offset, float v) {
    std::memcpy(reinterpret_cast<unsigned char*>(this) + offset, &v, sizeof v);
}

// Lists the floats in the order the members are declared, which need not be the order of FIELDS.
// To find a setting in the array, divide its offset by sizeof(float) instead of using field_index.
// bit_cast compiles only while the struct is trivially copyable and exactly FLOAT_COUNT floats in
// size, so a std::string member, for instance, would stop the build.
std::array<float, EditParams::FLOAT_COUNT> EditParams::as_floats() const {
    return std::bit_cast<std::array<float, FLOAT_COUNT>>(*this);
}

// The exact inverse of as_floats. The values are neither clamped nor checked, so whatever the
// array holds, infinities and NaN included, becomes a setting.
EditParams EditParams::from_floats(const std::array<float, FLOAT_COUNT>& floats) {
    return std::bit_cast<EditParams>(floats);
}

}  // namespace orvan
