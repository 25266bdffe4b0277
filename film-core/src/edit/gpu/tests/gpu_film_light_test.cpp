// The film light passes run one by one: the box blur against
// halation::box_blur, the kernel blur against spread::blur_layers, the halo
// against Halo::spread, and the map sources and the scan pass on cases
// whose results are known.

#include <gtest/gtest.h>

#include <cmath>

#include "color.h"
#include "edit/gpu/film_light.h"
#include "edit/pipeline/render.h"
#include "film/stock.h"
#include "film/halation.h"
#include "film/spread.h"
#include "gpu_fixture.h"

namespace orvan::gpu {
namespace {

using testing::context;
using testing::pipeline_program;
using testing::texels_of;
using testing::texture_of;
using testing::uniform_of;

// Light with structure: smooth slopes, a bright block, a dark corner.
std::vector<float> light_map(std::uint32_t w, std::uint32_t h, std::size_t channels) {
    // Channels are interleaved, so channel c of pixel (x, y) is at (y * w + x) * channels + c. The
    // multiplication starts in size_t so that it doesn't overflow 32 bits.
    std::vector<float> v(std::size_t{w} * h * channels);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            for (std::size_t c = 0; c < channels; ++c) {
                // Positions are taken at pixel centres as fractions of the size, so the same
                // pattern scales to each picture. A picture one pixel wide has u = 0.5 and still
                // crosses the bright block.
                const float u = (x + 0.5f) / w, t = (y + 0.5f) / h;
                const bool block = u > 0.4f && u < 0.6f && t > 0.3f && t < 0.7f;
                // Channels have different slopes (1, 1.3, 1.6, 1.9), so a pass that swaps them
                // can't match. The fourth also gets 0.5, which keeps alpha away from a constant.
                v[(std::size_t{y} * w + x) * channels + c] =
                    (block ? 3.0f : 0.2f) * (1.0f + 0.3f * c) * u + 0.1f * t * t + (c == 3 ? 0.5f : 0.0f);
            }
    return v;
}

// Compares element by element and returns the largest absolute gap, or 0 for empty input. A size
// mismatch fails the test but doesn't stop it, so the loop stays within the shorter vector.
float largest_difference(const std::vector<float>& a, const std::vector<float>& b) {
    EXPECT_EQ(a.size(), b.size());
    float d = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) d = std::max(d, std::fabs(a[i] - b[i]));
    return d;
}

// x and y count workgroups, not pixels, so callers divide by the group size and round up.
// Textures, images and uniforms must be bound before the call.
void run(const Program& p, std::uint32_t x, std::uint32_t y) {
    context().use(p);
    context().dispatch(x, y);
}

// Each case runs the two GPU passes in turn and compares the result with the CPU blur at the sigma
// that gives the same radius.
TEST(GpuFilmLight, TheBoxBlurIsTheCpusThreePasses) {
    const Program rows = pipeline_program("halation", "blur_rows");
    const Program columns = pipeline_program("halation", "blur_columns");
    struct Case {
        std::uint32_t w, h, r;
    };
    // A radius wider than the picture, and a line of one pixel.
    const Case cases[] = {{37, 23, 1}, {37, 23, 4}, {300, 200, 17}, {37, 23, 60}, {1, 9, 2}};
    for (const auto& c : cases) {
        std::vector<float> map = light_map(c.w, c.h, 1);
        Texture a = texture_of(c.w, c.h, Format::r32f, map);
        // Made without texels: the first row pass fills it before the column pass reads it.
        Texture b = texture_of(c.w, c.h, Format::r32f, {});
        const Buffer blur = uniform_of(bytes_of(GpuBlur{c.r}));
        Context& gl = context();
        // Each round goes from a to b along the rows and back from b to a along the columns. After
        // three rounds the result is therefore in a, and no pass reads the texture it writes.
        for (int pass = 0; pass < 3; ++pass) {
            gl.bind_uniform(3, blur);
            gl.bind_texture(4, a);
            gl.bind_image(5, b);
            // This pass is dispatched by lines, one group for each 64 begun: 200 rows give (200 +
            // 63) / 64 = 4 groups, 23 rows give 1. The column pass counts columns the same way.
            run(rows, (c.h + 63) / 64, 1);
            gl.bind_texture(4, b);
            gl.bind_image(5, a);
            run(columns, (c.w + 63) / 64, 1);
        }
        // Three boxes of radius r have a variance of 3 * ((2r + 1)² - 1) / 12 = r * (r + 1). For r
        // = 4 that is 20, and going back, (√(1 + 4 * 20) - 1) / 2 = 4.
        const float sigma = std::sqrt(static_cast<float>(c.r) * static_cast<float>(c.r + 1));
        // The CPU takes a sigma and the GPU a radius. Unless both end at the same radius the
        // comparison means nothing, so a mismatch ends the test here.
        ASSERT_EQ(halation::box_radius(sigma), c.r);
        // Blurs map in place, so its original values had to be uploaded to a before this.
        halation::box_blur(map, c.w, c.h, sigma);
        // The CPU blurs all rows three times, then all columns; the GPU
        // alternates. The sums are the same up to float rounding.
        EXPECT_LE(largest_difference(texels_of(a), map), 2e-6f) << c.w << "×" << c.h << " r " << c.r;
    }
}

// Rows go from the input to a scratch texture and columns go back into the input, with one kernel
// record bound for both passes.
TEST(GpuFilmLight, TheKernelBlurIsTheCpusLayerBlur) {
    const Program rows = pipeline_program("layer spread", "rows");
    const Program columns = pipeline_program("layer spread", "columns");
    struct Case {
        std::uint32_t w, h;
        spread::RgbKernel kernel;
    };
    const Case cases[] = {
        {37, 23, *spread::scatter_kernel(300, 500, 900, 37)},
        {300, 200, *spread::scatter_kernel(40, 60, 120, 2048)},
        {300, 200, spread::RgbKernel{{{0.5f, 0.25f, 1.0f}}}},  // one tap scales
        {8, 5, *spread::scatter_kernel(6000, 6000, 6000, 2048)},  // taps beyond the picture
    };
    for (const auto& c : cases) {
        const std::vector<float> picture = light_map(c.w, c.h, 4);
        Texture in = texture_of(c.w, c.h, Format::rgba32f, picture);
        Texture scratch = texture_of(c.w, c.h, Format::rgba32f, {});
        const Buffer kernel = uniform_of(bytes_of(GpuKernel::of(c.kernel)));
        Context& gl = context();
        gl.bind_uniform(0, kernel);
        gl.bind_texture(1, in);
        gl.bind_image(2, scratch);
        // One group for each 8 × 8 block begun: 37 × 23 pixels need 5 × 3 groups. Rounding down
        // would leave the right and bottom edges unwritten.
        run(rows, (c.w + 7) / 8, (c.h + 7) / 8);
        // The output is the input texture: the second pass reads only the scratch.
        gl.bind_texture(1, scratch);
        gl.bind_image(2, in);
        run(columns, (c.w + 7) / 8, (c.h + 7) / 8);
        // The CPU blur works in place on RGB triples without alpha, so the colours are copied out
        // and the untouched picture supplies the alpha afterwards.
        std::vector<spread::Rgb> rgb(std::size_t{c.w} * c.h);
        for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = {picture[i * 4], picture[i * 4 + 1], picture[i * 4 + 2]};
        spread::blur_layers(rgb, c.w, c.kernel);
        std::vector<float> cpu(picture.size());
        for (std::size_t i = 0; i < rgb.size(); ++i) {
            for (std::size_t k = 0; k < 3; ++k) cpu[i * 4 + k] = rgb[i][k];
            cpu[i * 4 + 3] = picture[i * 4 + 3];  // alpha passes through
        }
        EXPECT_LE(largest_difference(texels_of(in), cpu), 2e-6f) << c.w << "×" << c.h;
    }
}

TEST(GpuFilmLight, TheHaloSpreadsAsTheCpus) {
    const Program spread_program = pipeline_program("halo", "spread");
    struct Case {
        std::uint32_t columns, rows;
        float radius_um, side;
    };
    // The sizes are those of the cell grid, not of the picture. A single cell is the smallest
    // grid, where a spread has no neighbours to read.
    const Case cases[] = {{7, 5, 400, 2048}, {40, 27, 2000, 2048}, {1, 1, 400, 2048}};
    for (const auto& c : cases) {
        const halation::Halo halo = halation::Halo::make(c.radius_um, c.side);
        const std::vector<float> cells = light_map(c.columns, c.rows, 4);
        Texture in = texture_of(c.columns, c.rows, Format::rgba32f, cells);
        Texture out = texture_of(c.columns, c.rows, Format::rgba32f, {});
        const Buffer record = uniform_of(bytes_of(GpuHalo::of(halo)));
        Context& gl = context();
        gl.bind_uniform(1, record);
        gl.bind_texture(2, in);
        gl.bind_image(3, out);
        run(spread_program, (c.columns + 7) / 8, (c.rows + 7) / 8);
        std::vector<halation::Rgb> rgb(std::size_t{c.columns} * c.rows);
        for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = {cells[i * 4], cells[i * 4 + 1], cells[i * 4 + 2]};
        const auto spread = halo.spread(rgb, c.columns, c.rows);
        std::vector<float> cpu(cells.size());
        for (std::size_t i = 0; i < spread.size(); ++i) {
            for (std::size_t k = 0; k < 3; ++k) cpu[i * 4 + k] = spread[i][k];
            // Unlike the kernel blur, this pass writes an alpha of 1. The input alpha varies, so a
            // pass that copied it would fail.
            cpu[i * 4 + 3] = 1.0f;
        }
        EXPECT_LE(largest_difference(texels_of(out), cpu), 2e-6f) << c.columns << "×" << c.rows;
    }
}

TEST(GpuFilmLight, TheHaloShrinksEachCellToItsMean) {
    // With neutral settings the halo light is the light itself; cells of one
    // colour, the last column and row cut short by the picture's edge.
    const Program shrink = pipeline_program("halo", "shrink");
    // The grid rounds up: 18 / 4 gives 5 columns and 9 / 4 gives 3 rows. The last column is 2
    // pixels wide and the last row 1 pixel high, so the corner cell has 2 pixels, and a mean over
    // a fixed 16 would give an eighth of its value.
    const std::uint32_t f = 4, w = 18, h = 9, cw = 5, ch = 3;
    std::vector<float> picture(std::size_t{w} * h * 4);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            // The cell's row-major index, the same number as i in the checks below. Pixel (17, 8)
            // is in cell 2 * 5 + 4 = 14, whose red is 1.4 and green 0.9.
            const float cell = static_cast<float>((y / f) * cw + x / f);
            float* p = &picture[(std::size_t{y} * w + x) * 4];
            p[0] = 0.1f * cell, p[1] = 0.05f * cell + 0.2f, p[2] = 0.3f, p[3] = 0.7f;
        }
    halation::Halo halo;
    // Only the factor is set; the other fields of the halo keep their defaults.
    halo.factor = f;
    Texture in = texture_of(w, h, Format::rgba32f, picture);
    Texture out = texture_of(cw, ch, Format::rgba32f, {});
    const Buffer params = uniform_of(bytes_of(EditParams{}));
    const Buffer record = uniform_of(bytes_of(GpuHalo::of(halo)));
    Context& gl = context();
    gl.bind_uniform(0, params);
    gl.bind_uniform(1, record);
    gl.bind_texture(2, in);
    gl.bind_image(3, out);
    run(shrink, 1, 1);
    const std::vector<float> cells = texels_of(out);
    for (std::uint32_t i = 0; i < cw * ch; ++i) {
        EXPECT_FLOAT_EQ(cells[i * 4], 0.1f * i) << i;
        EXPECT_FLOAT_EQ(cells[i * 4 + 1], 0.05f * i + 0.2f) << i;
        EXPECT_FLOAT_EQ(cells[i * 4 + 2], 0.3f) << i;
        EXPECT_EQ(cells[i * 4 + 3], 1.0f) << i;
    }
}

// The four entries share one set of bindings and write one value per pixel, so a single loop runs
// them all and picks the expected formula by name.
TEST(GpuFilmLight, TheMapSourcesOfNeutralLight) {
    // Black, a bright colour beyond 1, middle grey exactly at the diffusion threshold, and a
    // colour with negative red.
    const std::vector<float> picture = {0.0f, 0.0f, 0.0f, 1, 0.9f, 1.2f, 2.0f, 1, 0.18f, 0.18f, 0.18f, 1,
                                        -0.5f, 0.3f, 4.0f, 1};
    EditParams p;
    p.diffusion_kind = 3;  // threshold 0.18
    const Buffer params = uniform_of(bytes_of(p));
    // The glow threshold counts in stops from middle grey: a setting of 1 would give 0.36. The
    // default setting is used here, as in the uploaded record.
    const float glow_threshold = 0.18f * std::exp2(p.halation_threshold);
    for (const char* entry : {"glow_threshold", "diffusion_source", "scan_sharp_source", "scan_mist_source"}) {
        const Program program = pipeline_program("halation", entry);
        Texture in = texture_of(4, 1, Format::rgba32f, picture);
        Texture out = texture_of(4, 1, Format::r32f, {});
        Context& gl = context();
        gl.bind_uniform(0, params);
        gl.bind_texture(1, in);
        gl.bind_image(2, out);
        run(program, 1, 1);
        const std::vector<float> got = texels_of(out);
        for (std::size_t i = 0; i < 4; ++i) {
            const float r = picture[i * 4], g = picture[i * 4 + 1], b = picture[i * 4 + 2];
            // Luminance is taken from the unclamped light, so negative red lowers it: the last
            // pixel gives -0.1063 + 0.2146 + 0.2888 = 0.397, which is 0.217 above the diffusion
            // threshold.
            const float luminance = 0.2126f * r + 0.7152f * g + 0.0722f * b;
            // The scan sources see the picture as shown: each channel is clamped and encoded
            // before the weights apply, so negative red counts as 0 and 4.0 as 1.
            const auto shown = [](float v) { return color::srgb_encode(std::clamp(v, 0.0f, 1.0f)); };
            const float m = 0.2126f * shown(r) + 0.7152f * shown(g) + 0.0722f * shown(b);
            // A string_view compares the text; comparing the plain pointers with == would not.
            const std::string_view e = entry;
            // The last branch is the mist source, 2^(4 * (1 - m)): 16 for black (m = 0) and 1 for
            // white (m = 1).
            const float want = e == "glow_threshold"     ? std::max(luminance - glow_threshold, 0.0f)
                               : e == "diffusion_source" ? std::max(luminance - 0.18f, 0.0f)
                               : e == "scan_sharp_source" ? m
                                                          : std::exp2(4.0f * (1.0f - m));
            // The tolerance is absolute up to 1 and relative above it, so the mist value 16 may be
            // off by 3.2e-5.
            EXPECT_NEAR(got[i], want, 2e-6f * std::max(1.0f, want)) << entry << " " << i;
        }
    }
}

TEST(GpuFilmLight, TheScanPassKeepsThePictureWhenItsMapsAreOff) {
    const Program finish = pipeline_program("scan", "finish");
    struct Case {
        GpuScan plan;
        float mist;  // the mist map's value everywhere (ones are 1)
        float light;  // the picture's value everywhere
        float want;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, 0, 0.4f, 0.4f},
        {{0, 0, 0, 0}, 0, 2.0f, 1.0f},  // shown values clamp to 0..1
        // A black picture's paper got 16 = 2^4 of light, and with mist it stays black.
        {{0, 0, 1, 0.3f}, 16.0f, 0.0f, 0.0f},
        // Sharpness over a flat picture adds nothing.
        {{1, 1.5f, 0, 0}, color::srgb_encode(0.25f) * 0.7152f + color::srgb_encode(0.25f) * 0.2848f, 0.25f, 0.25f},
    };
    for (const auto& c : cases) {
        const std::uint32_t w = 9, h = 6;
        std::vector<float> picture(std::size_t{w} * h * 4, c.light);
        // Alpha differs from all the light values, so the exact check at the end shows that it
        // passes through.
        for (std::size_t i = 3; i < picture.size(); i += 4) picture[i] = 0.6f;
        Texture in = texture_of(w, h, Format::rgba32f, picture);
        Texture map = texture_of(w, h, Format::r32f, std::vector<float>(std::size_t{w} * h, c.mist));
        // One value per column and one per row, the rows laid out as a texture h wide and 1 high.
        // All are 1.
        Texture across = texture_of(w, 1, Format::r32f, std::vector<float>(w, 1.0f));
        Texture down = texture_of(h, 1, Format::r32f, std::vector<float>(h, 1.0f));
        Texture out = texture_of(w, h, Format::rgba32f, {});
        const Buffer plan = uniform_of(bytes_of(c.plan));
        Context& gl = context();
        gl.bind_uniform(0, plan);
        gl.bind_texture(1, in);
        // One map serves both bindings. In the sharpness case its value is the encoded luminance
        // of the flat picture (0.7152 + 0.2848 = 1), so picture and map don't differ and there is
        // nothing to sharpen.
        gl.bind_texture(2, map);
        gl.bind_texture(3, map);
        gl.bind_image(4, out);
        // Bindings 5 and 7 take the values by column, 6 and 8 those by row; with w = 9 and h = 6
        // the lengths differ.
        for (int b : {5, 7}) gl.bind_texture(b, across);
        for (int b : {6, 8}) gl.bind_texture(b, down);
        // Nine columns need two groups of 8; six rows fit in one.
        run(finish, 2, 1);
        const std::vector<float> got = texels_of(out);
        for (std::size_t i = 0; i < got.size(); i += 4) {
            for (std::size_t k = 0; k < 3; ++k) ASSERT_NEAR(got[i + k], c.want, 2e-6f) << i;
            ASSERT_EQ(got[i + 3], 0.6f);
        }
    }
}

// Sharpening is uneven: -1 gives a weight of -0.75 but +1 gives 1.5. The mist share is 0.3 times
// the diffusion, which stops at 1, so 0.5 gives 0.15.
TEST(GpuFilmLight, TheScanRecordOfThePlan) {
    struct Case {
        float sharpness, diffusion, paper;
        bool negative;
        float weight, share;
    };
    // The CPU's scan plan, as the scan pass's record.
    const Case cases[] = {
        {0, 0, 0, true, 0, 0},              // no scan at all
        {-1, 0, 0, true, -0.75f, 0},        // softens
        {1, 0, 0, true, 1.5f, 0},           // sharpens
        {0, 2, 0, true, 0, 0.3f},           // print_diffusion 2 is 1
        {0, 0.5f, 1, true, 0, 0.15f},
        {0, 1, 3, true, 0, 0},              // the scan paper gets no mist
        {0, 1, 0, false, 0, 0},             // nor a slide
    };
    const Frame frame = Frame::of(2048, 1365);
    for (const auto& c : cases) {
        EditParams p;
        p.scan_sharpness = c.sharpness, p.print_diffusion = c.diffusion, p.print_paper = c.paper;
        FilmStock stock = FilmStock::built_in_slide();
        // The slide stock is turned into a negative by its kind alone, so the kind is what decides
        // between mist and no mist here.
        if (c.negative) stock.kind = FilmKind::negative;
        const scan::ScanPlan plan = pipeline::scan_plan(p, frame, stock);
        const GpuScan record = scan_record(plan);
        EXPECT_EQ(record.sharp_on, c.sharpness != 0 ? 1.0f : 0.0f) << c.sharpness;
        EXPECT_EQ(record.sharp_weight, c.weight) << c.sharpness;
        EXPECT_FLOAT_EQ(record.mist_share, c.share) << c.diffusion << " " << c.paper;
        EXPECT_EQ(record.mist_on, c.share > 0 ? 1.0f : 0.0f);
        // The scan pass is needed as soon as either part is on.
        EXPECT_EQ(scans(plan), c.sharpness != 0 || c.share > 0);
    }
}

TEST(GpuFilmLight, TheMapRadii) {
    EditParams p;
    const Frame full = Frame::of(2048, 1365), half = Frame::of(1024, 683);
    // halation_radius 20 on a 36 mm frame at 2048 px: σ = 20, r = round((√1601 − 1) / 2) = 20.
    p.film_frame = 36;
    EXPECT_EQ(glow_radius(p, full), 20u);
    // The radius follows the picture's width: at 1024 px σ is 10, and (√401 - 1) / 2 = 9.51 rounds
    // to 10.
    EXPECT_EQ(glow_radius(p, half), 10u);
    p.film_frame = 1;  // clamped to 4 mm: nine times the σ
    // 20 * 36 / 4 = 180.
    EXPECT_EQ(glow_radius(p, full), halation::box_radius(180.0f));
    p.halation_radius = 0.1f;
    p.film_frame = 36;
    EXPECT_EQ(glow_radius(p, full), 0u);  // a tiny σ: only the source pass
    // The kind is rounded to a whole number, so 2.5 acts as 3, while 0 and NaN fall back to the
    // factor of kind 1. With a radius of 30 the factors give σ = 30, 10.5 and 75.
    for (const auto& [kind, factor] : {std::pair{1.0f, 1.0f}, std::pair{2.0f, 0.35f}, std::pair{3.0f, 2.5f},
                                       std::pair{2.5f, 2.5f}, std::pair{0.0f, 1.0f}, std::pair{NAN, 1.0f}}) {
        p.diffusion_kind = kind;
        p.diffusion_radius = 30;
        EXPECT_EQ(diffusion_radius(p, full), halation::box_radius(factor * 30.0f)) << kind;
    }
}

}  // namespace
}  // namespace orvan::gpu
