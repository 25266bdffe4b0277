#pragma once
// The edit settings of one photo or look. The record is at the same time the
// byte image of the GPU uniform block of the same name: every value is a
// 32-bit float, in a fixed order with no gaps, and it is uploaded as it lies
// in memory. Never reorder, insert or widen a field.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

namespace orvan {

namespace toml_form {
class Value;
class Reader;
class Writer;
struct Error;
}  // namespace toml_form

// One hue band of the colour mixer (one four-float vector on the GPU).
struct ColorBand {
    float hue = 0;
    float saturation = 0;
    float luminance = 0;
    float hue_by_lightness = 0;

    bool operator==(const ColorBand&) const = default;

    // TOML form (edit/settings/params_toml.cpp): the four keys; read from a table or
    // an array of up to four numbers.
    void serialize(toml_form::Writer& w) const;
    static std::expected<ColorBand, toml_form::Error> deserialize_value(const toml_form::Reader& r,
                                                                        const toml_form::Value& v);
};

struct CurvePoint {
    float x = 0;
    float y = 0;

    bool operator==(const CurvePoint&) const = default;
};

// One point curve of the tone-curve panel. Points in use are sorted by rising
// x, lie in 0..1 and are at least 1e-6 apart in x; the rest are zero.
struct PointCurve {
    static constexpr std::size_t MAX_POINTS = 16;

    float count = 0;  // points in use, a whole number stored as a float
    std::array<float, 3> reserved{};
    std::array<CurvePoint, MAX_POINTS> points{};

    bool operator==(const PointCurve&) const = default;

    // The stored count as a number of points: truncated, NaN or negative 0,
    // at most 16.
    std::size_t used() const;
    // The used points, the first used() of them.
    std::span<const CurvePoint> used_points() const { return {points.data(), used()}; }
    // Whether the curve leaves every value as it is.
    bool is_identity() const;

    // The curve builder: drops points with a non-finite coordinate, clamps
    // to 0..1, sorts by x (stable), drops points within 1e-6 in x of the last
    // kept one and, above 16 points, resamples 16 evenly spaced points from
    // the spline through them.
    static PointCurve from_points(std::span<const CurvePoint> points);
};

// One Point Color adjustment: the picked colour, the change applied to colours
// like it, and how far the likeness reaches on each axis.
struct PointColor {
    float hue = 0;
    float saturation = 0;
    float luminance = 0;
    float range = 0;
    float hue_shift = 0;
    float saturation_shift = 0;
    float luminance_shift = 0;
    float variance = 0;
    std::array<float, 4> hue_range{};
    std::array<float, 4> saturation_range{};
    std::array<float, 4> luminance_range{};

    bool operator==(const PointColor&) const = default;

    // In use when any shift is not 0 (NaN counts as not 0).
    bool in_use() const;

    // TOML form (edit/settings/params_toml.cpp): all eleven keys, always; every key
    // is required on reading.
    void serialize(toml_form::Writer& w) const;
    // The eleven keys into a table of an array of tables the caller opened,
    // then closes that table.
    void serialize_table(toml_form::Writer& w) const;
    static std::expected<PointColor, toml_form::Error> deserialize_value(const toml_form::Reader& r,
                                                                         const toml_form::Value& v);
    // The position 0..10 of a key of a point colour table, or the unknown-key error.
    static std::expected<std::size_t, toml_form::Error> field_index(std::string_view key);
};

// The eight Point Color slots of the settings, the ones in use first and the
// rest all zero.
struct PointColors {
    static constexpr std::size_t SLOTS = 8;

    std::array<PointColor, SLOTS> slots{};

    bool operator==(const PointColors&) const = default;

    bool is_empty() const;
    // Whether the list is written as an array of tables: any slot in use.
    bool toml_kind() const { return !is_empty(); }
    // Keeps the entries in use, in order, in slots 0, 1, 2 ...; at most eight.
    static PointColors from_list(std::span<const PointColor> list);
    // Pairs the slots by number; x strictly between 0 and 1.
    static PointColors blend(const PointColors& a, const PointColors& b, float x);
};

enum class FieldKind : std::uint8_t { value, band, tone_row, point_curve, point_colors };

struct FieldInfo {
    std::string_view key;
    FieldKind kind;
    std::size_t offset;  // byte offset in the record
};

struct EditParams {
    static constexpr std::size_t FIELD_COUNT = 130;
    static constexpr std::size_t FLOAT_COUNT = 460;

    float exposure_ev = 0;
    float temperature = 0;
    float tint = 0;
    float contrast = 1;
    float saturation = 1;
    float white_point = 0;
    float shadow_hue = 200;
    float shadow_strength = 0;
    float highlight_hue = 35;
    float highlight_strength = 0;
    float vignette_amount = 0;
    float vignette_midpoint = 0.5f;
    float grain_amount = 0;
    float grain_size = 1;
    float fade = 0;
    float shadows = 0;
    float highlights = 0;
    float color_chrome = 0;
    float lut_strength = 1;
    float film_amount = 0;
    float push_pull_stops = 0;
    float halation_amount = 0;
    float halation_radius = 20;
    float halation_threshold = 2.5f;
    ColorBand red;
    ColorBand orange;
    ColorBand yellow;
    ColorBand green;
    ColorBand aqua;
    ColorBand blue;
    ColorBand purple;
    ColorBand magenta;
    float sharpen_amount = 0;
    float sharpen_radius = 0.5f;
    float sharpen_masking = 0;
    float noise_luma = 0;
    float noise_chroma = 0;
    float lights = 0;
    float clarity = 0;
    float grad_nd_stops = 0;
    float grad_nd_position = 0.45f;
    float grad_nd_softness = 0.4f;
    float diffusion_amount = 0;
    float diffusion_radius = 30;
    float leak_amount = 0;
    float leak_seed = 0;
    std::array<float, 5> tone_curve = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    float filter_kind = 0;
    float filter_hue = 35;
    float filter_strength = 0;
    float blacks = 0;
    float print_flash = 0;
    float parametric_shadows = 0;
    float parametric_darks = 0;
    float parametric_lights = 0;
    float parametric_highlights = 0;
    float parametric_split_1 = 0.25f;
    float parametric_split_2 = 0.5f;
    float parametric_split_3 = 0.75f;
    float metered_ev = 0;
    PointCurve curve_master;
    PointCurve curve_red;
    PointCurve curve_green;
    PointCurve curve_blue;
    float vibrance = 0;
    float texture = 0;
    float dehaze = 0;
    float whites = 0;
    float grade_shadow_hue = 0;
    float grade_shadow_sat = 0;
    float grade_shadow_lum = 0;
    float grade_midtone_hue = 0;
    float grade_midtone_sat = 0;
    float grade_midtone_lum = 0;
    float grade_highlight_hue = 0;
    float grade_highlight_sat = 0;
    float grade_highlight_lum = 0;
    float grade_global_hue = 0;
    float grade_global_sat = 0;
    float grade_global_lum = 0;
    float grade_blending = 0.5f;
    float grade_balance = 0;
    float calib_shadow_tint = 0;
    float calib_red_hue = 0;
    float calib_red_sat = 0;
    float calib_green_hue = 0;
    float calib_green_sat = 0;
    float calib_blue_hue = 0;
    float calib_blue_sat = 0;
    float monochrome = 0;
    float gray_red = 0;
    float gray_orange = 0;
    float gray_yellow = 0;
    float gray_green = 0;
    float gray_aqua = 0;
    float gray_blue = 0;
    float gray_purple = 0;
    float gray_magenta = 0;
    float vignette_style = 1;
    float vignette_roundness = 0;
    float vignette_feather = 0.5f;
    float vignette_highlights = 0;
    float grain_roughness = 0.5f;
    float lens_profile = 0;
    float lens_distortion = 1;
    float lens_vignetting = 1;
    float lens_ca = 0;
    float lens_manual_distortion = 0;
    float lightroom_mixer = 0;
    float film_softness = 0;
    float halation_lights = 0;
    float print_paper = 0;
    float print_exposure = 0;
    float print_contrast = 0;
    float print_warmth = 0;
    float print_tint = 0;
    float film_frame = 36;
    float layer_effect = 1;
    float layer_reach = 1;
    float film_silver = 0;
    float print_silver = 0;
    float film_light = 0;
    float crossover = 0;
    float crossover_tint = 0;
    float exhaustion = 0;
    float scan_sharpness = 0;
    float print_diffusion = 0;
    float diffusion_kind = 0;
    float diffusion_warmth = 0;
    std::array<float, 3> reserved{};
    PointColors point_colors;

    bool operator==(const EditParams&) const = default;

    // The neutral settings, built once and shared read-only. A value-built
    // `EditParams{}` equals it.
    static const EditParams& defaults();
    // edit/settings/blend.cpp
    static EditParams blend(const EditParams& a, const EditParams& b, float x);

    // The 130 settings in field order.
    static std::span<const FieldInfo, FIELD_COUNT> fields();
    // The field index of a key (exact, case-sensitive), if it is one.
    static std::optional<std::size_t> field_index(std::string_view key);

    // A plain float setting by byte offset (a `FieldKind::value` offset).
    float value_at(std::size_t offset) const;
    void set_value_at(std::size_t offset, float v);

    // The record as its 460 floats, in memory order.
    std::array<float, FLOAT_COUNT> as_floats() const;
    static EditParams from_floats(const std::array<float, FLOAT_COUNT>& floats);

    // TOML form (edit/settings/params_toml.cpp). Writes the keys of the record into
    // the table being written: plain keys in field order, then the bands,
    // then the Point Color tables. A non-finite value is written as the
    // field's default, so a saved look always reads back.
    void serialize(toml_form::Writer& w) const;
    // Reads a complete record from the table that holds its keys (a look's
    // table without the look's own keys); missing keys take their defaults.
    static std::expected<EditParams, toml_form::Error> deserialize_value(
        const toml_form::Value& table);
    // The walk over the keys of that table.
    static std::expected<EditParams, toml_form::Error> visit_map(const toml_form::Value& table);
    // The field index of a key, or the unknown-key error.
    static std::expected<std::size_t, toml_form::Error> field_from_str(std::string_view key);
};

static_assert(sizeof(ColorBand) == 16);
static_assert(sizeof(PointCurve) == 144);
static_assert(sizeof(PointColor) == 80);
static_assert(sizeof(PointColors) == 640);
static_assert(sizeof(EditParams) == 1840);
static_assert(sizeof(EditParams) == EditParams::FLOAT_COUNT * sizeof(float));
static_assert(std::is_trivially_copyable_v<EditParams>);
static_assert(std::is_standard_layout_v<EditParams>);
static_assert(offsetof(EditParams, exposure_ev) == 0);
static_assert(offsetof(EditParams, temperature) == 4);
static_assert(offsetof(EditParams, tint) == 8);
static_assert(offsetof(EditParams, contrast) == 12);
static_assert(offsetof(EditParams, saturation) == 16);
static_assert(offsetof(EditParams, white_point) == 20);
static_assert(offsetof(EditParams, shadow_hue) == 24);
static_assert(offsetof(EditParams, shadow_strength) == 28);
static_assert(offsetof(EditParams, highlight_hue) == 32);
static_assert(offsetof(EditParams, highlight_strength) == 36);
static_assert(offsetof(EditParams, vignette_amount) == 40);
static_assert(offsetof(EditParams, vignette_midpoint) == 44);
static_assert(offsetof(EditParams, grain_amount) == 48);
static_assert(offsetof(EditParams, grain_size) == 52);
static_assert(offsetof(EditParams, fade) == 56);
static_assert(offsetof(EditParams, shadows) == 60);
static_assert(offsetof(EditParams, highlights) == 64);
static_assert(offsetof(EditParams, color_chrome) == 68);
static_assert(offsetof(EditParams, lut_strength) == 72);
static_assert(offsetof(EditParams, film_amount) == 76);
static_assert(offsetof(EditParams, push_pull_stops) == 80);
static_assert(offsetof(EditParams, halation_amount) == 84);
static_assert(offsetof(EditParams, halation_radius) == 88);
static_assert(offsetof(EditParams, halation_threshold) == 92);
static_assert(offsetof(EditParams, red) == 96);
static_assert(offsetof(EditParams, orange) == 112);
static_assert(offsetof(EditParams, yellow) == 128);
static_assert(offsetof(EditParams, green) == 144);
static_assert(offsetof(EditParams, aqua) == 160);
static_assert(offsetof(EditParams, blue) == 176);
static_assert(offsetof(EditParams, purple) == 192);
static_assert(offsetof(EditParams, magenta) == 208);
static_assert(offsetof(EditParams, sharpen_amount) == 224);
static_assert(offsetof(EditParams, sharpen_radius) == 228);
static_assert(offsetof(EditParams, sharpen_masking) == 232);
static_assert(offsetof(EditParams, noise_luma) == 236);
static_assert(offsetof(EditParams, noise_chroma) == 240);
static_assert(offsetof(EditParams, lights) == 244);
static_assert(offsetof(EditParams, clarity) == 248);
static_assert(offsetof(EditParams, grad_nd_stops) == 252);
static_assert(offsetof(EditParams, grad_nd_position) == 256);
static_assert(offsetof(EditParams, grad_nd_softness) == 260);
static_assert(offsetof(EditParams, diffusion_amount) == 264);
static_assert(offsetof(EditParams, diffusion_radius) == 268);
static_assert(offsetof(EditParams, leak_amount) == 272);
static_assert(offsetof(EditParams, leak_seed) == 276);
static_assert(offsetof(EditParams, tone_curve) == 280);
static_assert(offsetof(EditParams, filter_kind) == 300);
static_assert(offsetof(EditParams, filter_hue) == 304);
static_assert(offsetof(EditParams, filter_strength) == 308);
static_assert(offsetof(EditParams, blacks) == 312);
static_assert(offsetof(EditParams, print_flash) == 316);
static_assert(offsetof(EditParams, parametric_shadows) == 320);
static_assert(offsetof(EditParams, parametric_darks) == 324);
static_assert(offsetof(EditParams, parametric_lights) == 328);
static_assert(offsetof(EditParams, parametric_highlights) == 332);
static_assert(offsetof(EditParams, parametric_split_1) == 336);
static_assert(offsetof(EditParams, parametric_split_2) == 340);
static_assert(offsetof(EditParams, parametric_split_3) == 344);
static_assert(offsetof(EditParams, metered_ev) == 348);
static_assert(offsetof(EditParams, curve_master) == 352);
static_assert(offsetof(EditParams, curve_red) == 496);
static_assert(offsetof(EditParams, curve_green) == 640);
static_assert(offsetof(EditParams, curve_blue) == 784);
static_assert(offsetof(EditParams, vibrance) == 928);
static_assert(offsetof(EditParams, texture) == 932);
static_assert(offsetof(EditParams, dehaze) == 936);
static_assert(offsetof(EditParams, whites) == 940);
static_assert(offsetof(EditParams, grade_shadow_hue) == 944);
static_assert(offsetof(EditParams, grade_shadow_sat) == 948);
static_assert(offsetof(EditParams, grade_shadow_lum) == 952);
static_assert(offsetof(EditParams, grade_midtone_hue) == 956);
static_assert(offsetof(EditParams, grade_midtone_sat) == 960);
static_assert(offsetof(EditParams, grade_midtone_lum) == 964);
static_assert(offsetof(EditParams, grade_highlight_hue) == 968);
static_assert(offsetof(EditParams, grade_highlight_sat) == 972);
static_assert(offsetof(EditParams, grade_highlight_lum) == 976);
static_assert(offsetof(EditParams, grade_global_hue) == 980);
static_assert(offsetof(EditParams, grade_global_sat) == 984);
static_assert(offsetof(EditParams, grade_global_lum) == 988);
static_assert(offsetof(EditParams, grade_blending) == 992);
static_assert(offsetof(EditParams, grade_balance) == 996);
static_assert(offsetof(EditParams, calib_shadow_tint) == 1000);
static_assert(offsetof(EditParams, calib_red_hue) == 1004);
static_assert(offsetof(EditParams, calib_red_sat) == 1008);
static_assert(offsetof(EditParams, calib_green_hue) == 1012);
static_assert(offsetof(EditParams, calib_green_sat) == 1016);
static_assert(offsetof(EditParams, calib_blue_hue) == 1020);
static_assert(offsetof(EditParams, calib_blue_sat) == 1024);
static_assert(offsetof(EditParams, monochrome) == 1028);
static_assert(offsetof(EditParams, gray_red) == 1032);
static_assert(offsetof(EditParams, gray_orange) == 1036);
static_assert(offsetof(EditParams, gray_yellow) == 1040);
static_assert(offsetof(EditParams, gray_green) == 1044);
static_assert(offsetof(EditParams, gray_aqua) == 1048);
static_assert(offsetof(EditParams, gray_blue) == 1052);
static_assert(offsetof(EditParams, gray_purple) == 1056);
static_assert(offsetof(EditParams, gray_magenta) == 1060);
static_assert(offsetof(EditParams, vignette_style) == 1064);
static_assert(offsetof(EditParams, vignette_roundness) == 1068);
static_assert(offsetof(EditParams, vignette_feather) == 1072);
static_assert(offsetof(EditParams, vignette_highlights) == 1076);
static_assert(offsetof(EditParams, grain_roughness) == 1080);
static_assert(offsetof(EditParams, lens_profile) == 1084);
static_assert(offsetof(EditParams, lens_distortion) == 1088);
static_assert(offsetof(EditParams, lens_vignetting) == 1092);
static_assert(offsetof(EditParams, lens_ca) == 1096);
static_assert(offsetof(EditParams, lens_manual_distortion) == 1100);
static_assert(offsetof(EditParams, lightroom_mixer) == 1104);
static_assert(offsetof(EditParams, film_softness) == 1108);
static_assert(offsetof(EditParams, halation_lights) == 1112);
static_assert(offsetof(EditParams, print_paper) == 1116);
static_assert(offsetof(EditParams, print_exposure) == 1120);
static_assert(offsetof(EditParams, print_contrast) == 1124);
static_assert(offsetof(EditParams, print_warmth) == 1128);
static_assert(offsetof(EditParams, print_tint) == 1132);
static_assert(offsetof(EditParams, film_frame) == 1136);
static_assert(offsetof(EditParams, layer_effect) == 1140);
static_assert(offsetof(EditParams, layer_reach) == 1144);
static_assert(offsetof(EditParams, film_silver) == 1148);
static_assert(offsetof(EditParams, print_silver) == 1152);
static_assert(offsetof(EditParams, film_light) == 1156);
static_assert(offsetof(EditParams, crossover) == 1160);
static_assert(offsetof(EditParams, crossover_tint) == 1164);
static_assert(offsetof(EditParams, exhaustion) == 1168);
static_assert(offsetof(EditParams, scan_sharpness) == 1172);
static_assert(offsetof(EditParams, print_diffusion) == 1176);
static_assert(offsetof(EditParams, diffusion_kind) == 1180);
static_assert(offsetof(EditParams, diffusion_warmth) == 1184);
static_assert(offsetof(EditParams, reserved) == 1188);
static_assert(offsetof(EditParams, point_colors) == 1200);

static_assert(offsetof(ColorBand, hue) == 0);
static_assert(offsetof(ColorBand, saturation) == 4);
static_assert(offsetof(ColorBand, luminance) == 8);
static_assert(offsetof(ColorBand, hue_by_lightness) == 12);
static_assert(offsetof(PointCurve, count) == 0);
static_assert(offsetof(PointCurve, reserved) == 4);
static_assert(offsetof(PointCurve, points) == 16);
static_assert(sizeof(CurvePoint) == 8);
static_assert(offsetof(PointColor, hue) == 0);
static_assert(offsetof(PointColor, saturation) == 4);
static_assert(offsetof(PointColor, luminance) == 8);
static_assert(offsetof(PointColor, range) == 12);
static_assert(offsetof(PointColor, hue_shift) == 16);
static_assert(offsetof(PointColor, saturation_shift) == 20);
static_assert(offsetof(PointColor, luminance_shift) == 24);
static_assert(offsetof(PointColor, variance) == 28);
static_assert(offsetof(PointColor, hue_range) == 32);
static_assert(offsetof(PointColor, saturation_range) == 48);
static_assert(offsetof(PointColor, luminance_range) == 64);

}  // namespace orvan
