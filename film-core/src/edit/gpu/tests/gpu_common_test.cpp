// The common shader functions against their CPU twins, evaluated on the GPU
// by a small probe program over a table of inputs.

#include <gtest/gtest.h>

#include <cmath>

#include "color.h"
#include "edit/gpu/records.h"
#include "edit/pipeline/colour_filter.h"
#include "edit/settings/params.h"
#include "edit/stages/calibration.h"
#include "edit/stages/scene_light.h"
#include "edit/stages/white_balance.h"
#include "gpu_fixture.h"

namespace orvan::gpu {
namespace {

using testing::run_probe;

// The GPU's pow, exp2 and log2 are not the C library's, and the shaders use
// the six-decimal inverse ProPhoto matrix: values agree to a few parts in
// 10^5 of their size.
constexpr float kRelative = 3e-5f;

// The tolerance scales with the CPU value but stops shrinking at a size of 1e-3. For 0.18 it is
// 5.4e-6. For 0 it is 3e-8 instead of 0, which would demand exact equality near black.
void expect_near(float gpu, float cpu, const std::string& what) {
    EXPECT_NEAR(gpu, cpu, kRelative * std::max(std::fabs(cpu), 1e-3f)) << what;
}

// A colour out of a matrix: each channel to a share of the largest one, as
// cancellation leaves a small channel no better than its neighbours.
void expect_near3(const float* gpu, const Rgb& cpu, const std::string& what) {
    // For {2.0, 0.01, 0.0} every channel gets 6e-5, where expect_near would hold the middle one to
    // 3e-7. The 1e-3 floor keeps an all-black colour from asking for an exact match.
    const float size = std::max({std::fabs(cpu[0]), std::fabs(cpu[1]), std::fabs(cpu[2]), 1e-3f});
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(gpu[k], cpu[k], kRelative * size) << what << " " << k;
}

// A probe's body: `code` for each invocation i < n, with v = in_values[i]
// and, when `settings`, the settings as `params`.
std::string probe_body(std::size_t n, bool settings, const std::string& code) {
    // The settings block is declared only on request, and a test that asks for it also passes the
    // settings' bytes to run_probe. The early return stops invocations from n on, so they neither
    // read past in_values nor write results.
    return std::string(settings ? "layout(std140, binding = 2) uniform ParamsBlock { EditParams params; };\n" : "") +
           "void probe() {\n    uint i = gl_GlobalInvocationID.x;\n    if (i >= " + std::to_string(n) +
           "u) return;\n    vec4 v = in_values[i];\n" + code + "\n}\n";
}

// Builds 17 rows of four floats, one vec4 per invocation. The second and third channels are the
// same levels shifted by 5 and 11 places with wrap-around, so each channel meets every level while
// the mix differs by row: row 0 is {-0.2, 0.01, 0.7, -2.0}.
std::vector<float> inputs() {
    // The levels include 0.0031308 and 0.04045, where the two sRGB curves switch from line to
    // power, as well as values below 0 and above 1, where a stray clamp would show.
    const float levels[] = {-0.2f, 0.0f, 1e-6f, 0.002f, 0.0031308f, 0.01f, 0.04045f, 0.1f, 0.18f,
                            0.25f, 0.5f,  0.7f, 0.9f,  0.999f,     1.0f,  1.2f,  3.0f};
    std::vector<float> v;
    for (std::size_t i = 0; i < std::size(levels); ++i) {
        const float a = levels[i], b = levels[(i + 5) % std::size(levels)],
                    c = levels[(i + 11) % std::size(levels)];
        // The fourth value runs from -2.0 to 2.0 in steps of 0.25 and serves as a signed slider.
        // Row 8 gives exactly 0.
        v.insert(v.end(), {a, b, c, static_cast<float>(i) / 4.0f - 2.0f});
    }
    return v;
}

TEST(GpuCommon, SceneLightAndWhiteBalanceMatchTheCpu) {
    const std::vector<float> in = inputs();
    const std::size_t n = in.size() / 4;
    // Each input fills five vec4, so results for input i start at float i * 20. The 5u stride
    // here, the last argument of run_probe and the offsets from o below have to change together.
    const std::string body = probe_body(n, false, R"(
    out_values[i * 5u + 0u] = vec4(linear_to_srgb(v.x), srgb_to_linear(v.x), level_to_scene(v.x), scene_to_level(v.y * 4.0));
    out_values[i * 5u + 1u] = vec4(to_scene(v.xyz), scene_white());
    out_values[i * 5u + 2u] = vec4(from_scene(v.xyz * 3.0), 0.0);
    out_values[i * 5u + 3u] = vec4(lightroom_white_balance(v.xyz, v.w, -0.5 * v.w), 0.0);
    out_values[i * 5u + 4u] = vec4(cone_stops(v.w, 0.3), 0.0);)");
    const std::vector<float> out = run_probe(body, in, n, 5);
    // Stops the test before the loop indexes a result of the wrong length; 17 inputs give 340
    // floats.
    ASSERT_EQ(out.size(), n * 20);
    for (std::size_t i = 0; i < n; ++i) {
        const float* v = &in[i * 4];
        const float* o = &out[i * 20];
        const Rgb rgb{v[0], v[1], v[2]};
        const std::string at = "input " + std::to_string(i);
        expect_near(o[0], color::srgb_encode(v[0]), at + " linear_to_srgb");
        expect_near(o[1], color::srgb_decode(v[0]), at + " srgb_to_linear");
        expect_near(o[2], scene_light::level_to_scene(v[0]), at + " level_to_scene");
        // The factor 4 must match the one in the probe text. It takes scene values up to 12, well
        // past white.
        expect_near(o[3], scene_light::scene_to_level(v[1] * 4), at + " scene_to_level");
        const Rgb s = scene_light::to_scene(rgb);
        for (int k = 0; k < 3; ++k) expect_near(o[4 + k], s[k], at + " to_scene");
        expect_near(o[7], scene_light::scene_white(), "scene_white");
        // Results that mix channels are judged against the largest channel, since subtraction can
        // leave a small one with few good digits.
        expect_near3(o + 8, scene_light::from_scene({v[0] * 3, v[1] * 3, v[2] * 3}), at + " from_scene");
        expect_near3(o + 12, white_balance::lightroom_white_balance(rgb, v[3], -0.5f * v[3]),
                     at + " lightroom_white_balance");
        // An absolute bound: it is looser than expect_near for stops below about 0.033 and
        // stricter above.
        const Rgb stops = white_balance::cone_stops(v[3], 0.3f);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(o[16 + k], stops[k], 1e-6f) << at << " cone_stops";
    }
}

// Settings that leave a stage at rest return its input bit for bit.
TEST(GpuCommon, StagesAtRestAreExact) {
    // The inputs include a negative level and levels above 1, so a stage at rest must also pass
    // these on unclamped.
    const std::vector<float> in = inputs();
    const std::size_t n = in.size() / 4;
    const std::string body = probe_body(n, true, R"(
    vec3 c = v.xyz;
    out_values[i * 4u + 0u] = vec4(lightroom_white_balance(c, 0.0, 0.0), 0.0);
    out_values[i * 4u + 1u] = vec4(white_balance(c, 0.0, 0.0), 0.0);
    out_values[i * 4u + 2u] = vec4(calibrate(c, params), 0.0);
    out_values[i * 4u + 3u] = vec4(grad_nd(c, 3.0, 10.0, params), 0.0);)");
    // Default settings: every calibration value 0, no graduated filter.
    const std::vector<float> out = run_probe(body, in, n, 4, bytes_of(EditParams::defaults()));
    ASSERT_EQ(out.size(), n * 16);
    // Results 0 and 1 are the two white balances with both sliders at 0. A round trip through
    // matrices would disturb the last bits, which exact equality does not forgive.
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t s = 0; s < 2; ++s)
            for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(out[i * 16 + s * 4 + k], in[i * 4 + k]) << i;
    // Results 2 and 3 are calibration and the graduated filter, whose rest state comes from the
    // settings block rather than from arguments.
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t s = 2; s < 4; ++s)
            for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(out[i * 16 + s * 4 + k], in[i * 4 + k]) << i;
}

// Calibration, the colour filters and the graduated cover under settings
// that switch each part on, and hsv_to_rgb, against the CPU stages.
TEST(GpuCommon, CalibrationAndColourFiltersMatchTheCpu) {
    struct Settings {
        const char* name;
        EditParams p;
    };
    std::vector<Settings> table;
    // Each case starts from a new EditParams and changes only what its lambda sets, so no case
    // inherits from the one before.
    auto add = [&](const char* name, auto change) {
        EditParams p;
        change(p);
        table.push_back({name, p});
    };
    add("calibration", [](EditParams& p) {
        p.calib_red_hue = 0.4f, p.calib_red_sat = -0.3f, p.calib_green_hue = -0.6f;
        p.calib_blue_sat = 0.8f, p.calib_shadow_tint = 0.7f;
    });
    add("shadow tint alone", [](EditParams& p) { p.calib_shadow_tint = -1.0f; });
    // Besides 0 to 3 the list holds a fractional kind, 2.5, and one past the end, 7. The shader
    // and the CPU must treat such values alike, whatever filter they settle on.
    for (float kind : {0.0f, 1.0f, 2.0f, 3.0f, 2.5f, 7.0f})
        add("colour filter", [kind](EditParams& p) {
            p.filter_kind = kind, p.filter_strength = 0.6f, p.filter_hue = 200;
            p.grad_nd_position = 0.4f, p.grad_nd_softness = 0.3f;
        });
    add("black and white filter at strength 0", [](EditParams& p) { p.filter_kind = 3; });
    // With softness 0 the graduated edge has no width to divide by, so this case checks that both
    // sides put each row on the same side of it.
    add("hard graduated edge", [](EditParams& p) {
        p.filter_kind = 2, p.filter_strength = 1, p.filter_hue = 20, p.grad_nd_softness = 0;
    });
    const std::vector<float> in = inputs();
    const std::size_t n = in.size() / 4;
    // The row centre y runs from 0.5 to 16.5 over a height of 17, so the 17 inputs cover the whole
    // gradient. Hues span -194 to 194, which tests wrapping of negative angles. The stride is four
    // vec4, of which three are written and read.
    const std::string body = probe_body(n, true, R"(
    vec3 c = abs(v.xyz);
    float y = float(i) + 0.5;
    out_values[i * 4u + 0u] = vec4(calibrate(c, params), 0.0);
    out_values[i * 4u + 1u] = vec4(colour_filter(c, y, 17.0, params), grad_nd_cover(y / 17.0, params));
    out_values[i * 4u + 2u] = vec4(hsv_to_rgb(vec3(v.w * 97.0, min(c.y, 1.0), c.z)), 0.0);)");
    for (const auto& t : table) {
        const std::vector<float> out = run_probe(body, in, n, 4, bytes_of(t.p));
        ASSERT_EQ(out.size(), n * 16);
        const auto filter = pipeline::prepare_colour_filter(t.p);
        // The height has to equal the 17.0 in the probe text, or the CPU filter would place the
        // gradient elsewhere.
        const Frame frame = Frame::of(5, 17);
        for (std::size_t i = 0; i < n; ++i) {
            const float* v = &in[i * 4];
            const Rgb c{std::fabs(v[0]), std::fabs(v[1]), std::fabs(v[2])};
            const float y = static_cast<float>(i) + 0.5f;
            const float* o = &out[i * 16];
            const std::string at = std::string(t.name) + ", input " + std::to_string(i);
            expect_near3(o, calibration::calibrate(c, t.p), at + " calibrate");
            expect_near3(o + 4, pipeline::colour_filter(filter, c, y, frame, t.p), at + " colour_filter");
            // The cover travels in the alpha slot of the colour filter's vec4 and is compared by
            // absolute difference.
            EXPECT_NEAR(o[7], pipeline::grad_nd_cover(y / 17.0f, t.p), 1e-6f) << at;
            expect_near3(o + 8, color::hsv_to_rgb(v[3] * 97.0f, std::min(c[1], 1.0f), c[2]), at + " hsv");
        }
    }
}

}  // namespace
}  // namespace orvan::gpu
