#pragma once
// One GPU edit context per test program (making one builds every program),
// and a runner for small probe programs that compute into a storage buffer.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "edit/gpu/context.h"
#include "edit/gpu/editor.h"
#include "edit/gpu/programs.h"
#include "edit/local/masks.h"
#include "lens/correction.h"
#include "linear_image.h"

namespace orvan::gpu::testing {

inline GpuEditor& editor() {
    static auto made = GpuEditor::create();
    if (!made) {
        ADD_FAILURE() << made.error().message();
        std::abort();
    }
    return *made;
}

// Runs `body` (GLSL after the prelude and common.glsl) as a 64 × 1 compute
// program over `count` invocations. It reads `inputs` (vec4 in_values[])
// and writes `outputs` vec4s per invocation into out_values[]; `uniform`,
// when given, is bound as uniform block 2.
inline std::vector<float> run_probe(const std::string& body, const std::vector<float>& inputs,
                                    std::size_t count, std::size_t outputs,
                                    std::span<const std::byte> uniform = {}) {
    static auto context = Context::open();
    if (!context) {
        ADD_FAILURE() << context.error().message();
        return {};
    }
    Context& gl = **context;
    EXPECT_TRUE(gl.bind());
    const ModuleInfo probe{"probe", {}};
    const std::string text = program_text(
        *module_text(probe) +
            "\nlayout(std430, binding = 0) buffer In { vec4 in_values[]; };\n"
            "layout(std430, binding = 1) buffer Out { vec4 out_values[]; };\n" +
            body + "\n#ifdef ENTRY_probe\nlayout(local_size_x = 64) in;\nvoid main() { probe(); }\n#endif\n",
        "probe");
    auto program = gl.program("probe", text);
    if (!program) {
        ADD_FAILURE() << program.error().message();
        return {};
    }
    auto in = gl.storage_buffer("in", std::max<std::size_t>(inputs.size(), 4) * 4);
    auto out = gl.storage_buffer("out", count * outputs * 16);
    EXPECT_TRUE(in && out);
    if (!inputs.empty()) {
        EXPECT_TRUE(gl.write(*in, std::as_bytes(std::span(inputs))));
    }
    gl.use(*program);
    gl.bind_storage(0, *in);
    gl.bind_storage(1, *out);
    Buffer block;
    if (!uniform.empty()) {
        block = std::move(*gl.uniform_buffer("probe", uniform.size()));
        EXPECT_TRUE(gl.write(block, uniform));
        gl.bind_uniform(2, block);
    }
    gl.dispatch(static_cast<std::uint32_t>((count + 63) / 64), 1);
    EXPECT_TRUE(gl.finish());
    std::vector<float> result(count * outputs * 4);
    EXPECT_TRUE(gl.read(*out, [&](std::span<const std::byte> b) {
        std::memcpy(result.data(), b.data(), result.size() * 4);
    }));
    return result;
}

// One GL context for the tests that run single passes.
inline Context& context() {
    static auto made = Context::open();
    if (!made) {
        ADD_FAILURE() << made.error().message();
        std::abort();
    }
    EXPECT_TRUE((*made)->bind());
    return **made;
}

// The program of one entry of a module, built and checked as the editor does.
inline Program pipeline_program(std::string_view module, std::string_view entry) {
    for (const auto& p : pipelines())
        if (p.module == module && p.entry == entry) {
            auto built = build_pipeline(context(), p, *module_text(*find_module(module)));
            EXPECT_TRUE(built) << (built ? "" : built.error().message());
            return built ? std::move(*built) : Program{};
        }
    ADD_FAILURE() << "no pipeline " << module << "/" << entry;
    return {};
}

// A texture made and filled from tightly packed floats.
inline Texture texture_of(std::uint32_t w, std::uint32_t h, Format f, const std::vector<float>& texels) {
    auto t = context().texture("test", w, h, f);
    EXPECT_TRUE(t);
    if (!texels.empty()) {
        EXPECT_TRUE(context().write(*t, std::as_bytes(std::span(texels))));
    }
    return std::move(*t);
}

inline Buffer uniform_of(std::span<const std::byte> bytes) {
    auto b = context().uniform_buffer("test", bytes.size());
    EXPECT_TRUE(b && context().write(*b, bytes));
    return std::move(*b);
}

// A texture's texels read back, tightly packed.
inline std::vector<float> texels_of(const Texture& t) {
    Context& gl = context();
    const std::size_t row = std::size_t{t.width()} * texel_bytes(t.format());
    const std::size_t padded = padded_row(row);
    auto b = gl.read_buffer("test readback", padded * t.height());
    EXPECT_TRUE(b);
    gl.copy_rows(t, *b, padded);
    EXPECT_TRUE(gl.finish());
    std::vector<float> out(row / 4 * t.height());
    EXPECT_TRUE(gl.read(*b, [&](std::span<const std::byte> bytes) {
        for (std::size_t y = 0; y < t.height(); ++y)
            std::memcpy(out.data() + y * row / 4, bytes.data() + y * padded, row);
    }));
    return out;
}

inline LinearImage filled(std::uint32_t w, std::uint32_t h, float r, float g, float b, float a = 1) {
    LinearImage image;
    image.width = w, image.height = h;
    image.pixels.resize(std::size_t{w} * h * 4);
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        image.pixels[i] = r, image.pixels[i + 1] = g, image.pixels[i + 2] = b, image.pixels[i + 3] = a;
    }
    return image;
}

// Masks, spots and a lens correction of the pass and render tests.
inline Mask radial(Point centre, float rx, float ry, float feather, Local settings) {
    Mask m;
    m.shape.form = Shape::Radial{centre, {rx, ry}, 20, feather};
    m.settings = settings;
    return m;
}

inline Mask linear(Point from, Point to, Local settings) {
    Mask m;
    m.shape.form = Shape::Linear{from, to};
    m.settings = settings;
    return m;
}

inline Spot spot(Spot::Kind kind, Point at, Point from, float radius, float feather, float opacity) {
    Spot s;
    s.kind = kind, s.at = at, s.from = from, s.radius = radius, s.feather = feather, s.opacity = opacity;
    return s;
}

inline LensCorrection correction() {
    LensFit f;
    f.distortion = std::array{1.0f, 0.0f, 0.03f, 0.0f, -0.004f};
    f.tca = std::array{1.0015f, 0.0f, 0.0f, 0.9985f, 0.0f, 0.0f};
    f.vignetting = std::array{-0.35f, 0.05f, 0.0f};
    f.radius_scale = 1.7f;
    LensCorrection c;
    c.fit = f;
    c.centre = {0.47f, 0.53f};
    return c;
}

}  // namespace orvan::gpu::testing
