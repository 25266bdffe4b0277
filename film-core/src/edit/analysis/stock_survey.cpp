/*
 * Renders synthetic pictures through the edit pipeline, measures the results and lists where they
 * miss fixed aims. A test scene of flat patches is painted in linear light, a copy is rendered
 * with or without a stock, and the central part of each patch is averaged and turned into Lab. The
 * scene keeps the patch positions, so a reading must get a render of that scene's own image at the
 * same size. Those readings are then held against limits that the exception lines of a text can
 * change. Grain and halation are read as the difference between two renders that differ in one
 * setting, and two painted photos serve for comparing whole pictures.
 */
#include "edit/analysis/stock_survey.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "color.h"
#include "edit/analysis/histogram.h"
#include "edit/pipeline/render.h"
#include "film/grain.h"

namespace orvan::survey {

namespace {

constexpr std::uint32_t SIDE = 32;   // of a patch
// The same width also forms the left and top margin, because every patch is offset by one gutter.
constexpr std::uint32_t GUTTER = 8;  // between patches
constexpr std::uint32_t PITCH = SIDE + GUTTER;
constexpr std::uint32_t CHART_COLUMNS = 6;
// The ramp's first patch that counts among the greys (2^−5 below grey):
// darker ones are too near black for a cast to show.
constexpr int FIRST_COUNTED_GREY = 6;

// Covers the half-open rectangle x0..x0 + w, y0..y0 + h and sets alpha to 1. Nothing is clipped,
// so the caller must keep the rectangle inside the image.
void fill(LinearImage& image, std::uint32_t x0, std::uint32_t y0, std::uint32_t w, std::uint32_t h,
          const Rgb& light) {
    for (std::uint32_t y = y0; y < y0 + h; ++y)
        for (std::uint32_t x = x0; x < x0 + w; ++x) {
            // Four floats per pixel, row by row. Widening y first makes the index arithmetic run
            // in size_t and not in 32 bits.
            float* p = image.pixels.data() + 4 * (std::size_t{y} * image.width + x);
            p[0] = light[0];
            p[1] = light[1];
            p[2] = light[2];
            p[3] = 1;
        }
}

// Paints one patch at a grid cell and returns where it lies, so that it can be found again in a
// render. Column 2, row 1 starts at x = 8 + 2 · 40 = 88, y = 8 + 40 = 48.
Patch place(LinearImage& image, std::uint32_t column, std::uint32_t row, const Rgb& light) {
    const Patch p{light, GUTTER + column * PITCH, GUTTER + row * PITCH};
    fill(image, p.x, p.y, SIDE, SIDE, light);
    return p;
}

Rgb grey(float v) { return {v, v, v}; }

// Takes a pixel index, not an index into the floats, and drops alpha.
Rgb pixel(const LinearImage& image, std::size_t i) {
    const float* p = image.pixels.data() + 4 * i;
    return {p[0], p[1], p[2]};
}

}  // namespace

// The patches as 8-bit sRGB codes, row by row with six to a row. Their order fixes both the place
// in the scene and the index in a reading, and readings are compared index by index. The table is
// built once, on the first call.
const std::array<ChartPatch, 24>& colour_chart() {
    static const std::array<ChartPatch, 24> chart = {{
        {"dark skin", {115, 82, 68}},     {"light skin", {194, 150, 130}},
        {"blue sky", {98, 122, 157}},     {"foliage", {87, 108, 67}},
        {"blue flower", {133, 128, 177}}, {"bluish green", {103, 189, 170}},
        {"orange", {214, 126, 44}},       {"purplish blue", {80, 91, 166}},
        {"moderate red", {193, 90, 99}},  {"purple", {94, 60, 108}},
        {"yellow green", {157, 188, 64}}, {"orange yellow", {224, 163, 46}},
        {"blue", {56, 61, 150}},          {"green", {70, 148, 73}},
        {"red", {175, 54, 60}},           {"yellow", {231, 199, 31}},
        {"magenta", {187, 86, 149}},      {"cyan", {8, 133, 161}},
        {"white 9.5", {243, 243, 242}},   {"neutral 8", {200, 200, 200}},
        {"neutral 6.5", {160, 160, 160}}, {"neutral 5", {122, 122, 121}},
        {"neutral 3.5", {85, 85, 85}},    {"black 2", {52, 52, 52}},
    }};
    return chart;
}

Scene reference_scene() {
    Scene s;
    s.side = SIDE;
    // 24 patches in 6 columns give 4 rows. The division rounds down, so the patch count must stay
    // a multiple of the column count.
    const std::uint32_t chart_rows =
        static_cast<std::uint32_t>(colour_chart().size()) / CHART_COLUMNS;
    // Row 0 holds the ramp, row 1 starts both the three single patches and the chart. The chart
    // takes columns 4 to 9, so the width, which follows from the ramp, must allow at least ten
    // columns.
    s.image = LinearImage::zeros(GUTTER + RAMP_STEPS * PITCH, GUTTER + (2 + chart_rows) * PITCH);
    // The surround must be painted first, since each patch then overwrites its own square.
    fill(s.image, 0, 0, s.image.width, s.image.height, grey(MIDDLE_GREY));
    for (int i = 0; i < RAMP_STEPS; ++i)
        s.ramp.push_back(
            place(s.image, static_cast<std::uint32_t>(i), 0,
                  grey(MIDDLE_GREY * std::exp2(RAMP_LOW_STOPS + 0.5f * static_cast<float>(i)))));
    s.white = place(s.image, 0, 1, grey(DIFFUSE_WHITE));
    s.grey = place(s.image, 1, 1, grey(MIDDLE_GREY));
    s.black = place(s.image, 2, 1, grey(DEEP_BLACK));
    std::uint32_t n = 0;
    for (const ChartPatch& c : colour_chart()) {
        // The image holds linear light, so the sRGB codes are decoded before they are painted.
        const Rgb light = {color::srgb_decode(c.srgb[0] / 255.0f),
                           color::srgb_decode(c.srgb[1] / 255.0f),
                           color::srgb_decode(c.srgb[2] / 255.0f)};
        // Columns 0 to 2 of row 1 belong to white, grey and black, and column 3 stays empty. Patch
        // n = 7 lands in column 4 + 1 = 5, row 1 + 1 = 2.
        s.chart.push_back(place(s.image, 4 + n % CHART_COLUMNS, 1 + n / CHART_COLUMNS, light));
        ++n;
    }
    return s;
}

EditParams stock_defaults() {
    EditParams p;
    p.film_amount = 1;
    return p;
}

// Works on copies, so neither the picture nor the parameters of the caller change and one picture
// can be rendered many times.
LinearImage rendered(const LinearImage& picture, const EditParams& params, const FilmStock* stock) {
    LinearImage out = picture;
    EditParams p = params;
    // Without a stock the film amount is forced to 0, whatever the parameters ask for, which gives
    // the plain render to compare with.
    if (!stock) p.film_amount = 0;
    // The render fails only for want of memory, which leaves the picture
    // part made; the readings of so small a picture never meet it.
    (void)pipeline::apply_preview(out, p, nullptr, stock);
    return out;
}

// Mean linear light over the middle half of a patch in each direction. A side of 32 reads pixels 8
// to 23, 256 in all. The border is left out because effects that spread light would carry the
// neighbouring grey into it.
Rgb patch_light(const Scene& scene, const LinearImage& render, const Patch& patch) {
    const std::uint32_t from = scene.side / 4, to = scene.side - scene.side / 4;
    double sum[3] = {0, 0, 0};
    for (std::uint32_t y = patch.y + from; y < patch.y + to; ++y)
        for (std::uint32_t x = patch.x + from; x < patch.x + to; ++x) {
            const Rgb v = pixel(render, std::size_t{y} * render.width + x);
            for (int c = 0; c < 3; ++c) sum[c] += v[c];
        }
    const double n = double(to - from) * double(to - from);
    return {static_cast<float>(sum[0] / n), static_cast<float>(sum[1] / n),
            static_cast<float>(sum[2] / n)};
}

// Averages in linear light first and converts to Lab after, so fine variation such as grain evens
// out before the nonlinear step.
Reading read(const Scene& scene, const LinearImage& render) {
    Reading r;
    const auto at = [&](const Patch& p) { return lab::of(patch_light(scene, render, p)); };
    r.grey = at(scene.grey);
    r.white = at(scene.white);
    r.black = at(scene.black);
    const Rgb white = patch_light(scene, render, scene.white);
    // Keeps the highest of the three channel codes, so a white that clips in a single channel
    // still shows.
    for (float v : white) r.white_code = std::max(r.white_code, color::linear_to_srgb8(v));
    for (const Patch& p : scene.ramp) r.ramp.push_back(at(p));
    for (const Patch& p : scene.chart) r.chart.push_back(at(p));
    // Keeps the largest distance from neutral, sign dropped, so one tinted grey is enough to raise
    // the result and opposite casts cannot cancel.
    const auto count = [&](const lab::Lab& c) {
        r.greys_a = std::max(r.greys_a, std::abs(c.a));
        r.greys_b = std::max(r.greys_b, std::abs(c.b));
    };
    for (std::size_t i = FIRST_COUNTED_GREY; i < r.ramp.size(); ++i) count(r.ramp[i]);
    count(r.white);
    return r;
}

// Mean colour difference over patches paired by index. The first reading must have at least one
// patch, and the second at least as many as the first.
double chart_difference(const Reading& one, const Reading& other) {
    double sum = 0;
    for (std::size_t i = 0; i < one.chart.size(); ++i)
        sum += lab::delta_e(one.chart[i], other.chart[i]);
    return sum / static_cast<double>(one.chart.size());
}

double clipped_share(const LinearImage& render) {
    const Histogram h = Histogram::of(render, 1);
    return double{h.clipped_white} + double{h.clipped_black};
}

// Pairs pixels by index, so both pictures should have the same width. The distance is the plain
// Euclidean one in Lab, not lab::delta_e, and two pictures without a common pixel give 0.
double photo_difference(const LinearImage& one, const LinearImage& other) {
    const std::size_t n = std::min(one.pixel_count(), other.pixel_count());
    if (n == 0) return 0;
    // Light outside 0..1 is cut off first, so differences that a display could not show do not
    // count.
    const auto seen = [](Rgb v) {
        for (float& c : v) c = std::clamp(c, 0.0f, 1.0f);
        return lab::of(v);
    };
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const lab::Lab a = seen(pixel(one, i)), b = seen(pixel(other, i));
        sum += std::hypot(a.l - b.l, a.a - b.a, a.b - b.b);
    }
    return sum / static_cast<double>(n);
}

// --- Photos ---------------------------------------------------------------------

namespace {

// Fractal value noise of about unit deviation: `octaves` layers, each twice
// as fine and half as strong; `seed` moves the lattice.
float texture(float x, float y, int octaves, float seed) {
    // The variances of independent layers add up, so the sum is divided by the root of the summed
    // squared strengths. Three octaves give 1 + 0.25 + 0.0625 = 1.3125, whose root is about 1.146.
    // At least one octave is needed, or the division is 0 / 0.
    float sum = 0, weight = 0, scale = 1, amp = 1;
    for (int o = 0; o < octaves; ++o) {
        // The offset by octave keeps the layers from sharing lattice points around the origin,
        // where scaling alone would line them up.
        sum += amp * film::grain::value_noise(x * scale + seed * 131.0f + o * 17.0f,
                                              y * scale + seed * 71.0f);
        weight += amp * amp;
        scale *= 2;
        amp *= 0.5f;
    }
    return sum / (std::sqrt(weight) * film::grain::VALUE_NOISE_STD);
}

// A smooth step from 0 at e0 to 1 at e1. The edges may be given in falling order, which turns the
// step round: smooth(0.06, 0, 0.03) has t = 0.5 and gives 0.5. Equal edges would divide by zero.
float smooth(float e0, float e1, float v) {
    const float t = std::clamp((v - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// Gives a at t = 0 and b at t = 1. The weight is not clamped here, so callers pass 0..1.
Rgb mix(const Rgb& a, const Rgb& b, float t) {
    return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}

Rgb times(const Rgb& a, float k) { return {a[0] * k, a[1] * k, a[2] * k}; }

// Inside an ellipse: 1 within, fading to 0 over `soft` of its radius.
float inside(float x, float y, float cx, float cy, float rx, float ry, float soft) {
    // The distance is 1 on the ellipse itself. With soft = 0.1 the fade runs inwards from 0.9 to
    // 1, so at 0.95 the result is 0.5 and nothing spills outside the ellipse.
    const float d = std::hypot((x - cx) / rx, (y - cy) / ry);
    return 1 - smooth(1 - soft, 1, d);
}

// Calls shade once per pixel with the pixel's centre. At 768 × 512, x runs from 0 to 1.5 and y
// from 0 to 1, downwards.
template <class Shade>
// A picture painted pixel by pixel, each channel held to 0..1 as a photo
// file holds it.
LinearImage painted(std::uint32_t w, std::uint32_t h, Shade&& shade) {
    LinearImage image = LinearImage::zeros(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            // Positions in units of the height, so shapes keep their form.
            const Rgb v = shade((static_cast<float>(x) + 0.5f) / static_cast<float>(h),
                                (static_cast<float>(y) + 0.5f) / static_cast<float>(h));
            float* p = image.pixels.data() + 4 * (std::size_t{y} * w + x);
            for (int c = 0; c < 3; ++c) p[c] = std::clamp(v[c], 0.0f, 1.0f);
            p[3] = 1;
        }
    return image;
}

// A phone's daylight picture: already toned for the display, its whites
// just below 1 and its brightest cloud tops and fur at 1.
LinearImage garden(std::uint32_t w, std::uint32_t h) {
    // Layers are painted from back to front, each over the result so far, so moving a step changes
    // what covers what.
    return painted(w, h, [](float x, float y) {
        // Sky, deeper at the top, with a few bright clouds.
        Rgb v = mix({0.20f, 0.33f, 0.68f}, {0.52f, 0.63f, 0.80f}, smooth(0.0f, 0.40f, y));
        // The term −2y raises the noise a cloud needs towards the horizon, so clouds thin out from
        // the top of the sky downwards.
        const float cloud = smooth(0.35f, 1.1f, texture(x * 3, y * 6, 5, 1) - y * 2.0f + 0.4f);
        v = mix(v, times({0.90f, 0.91f, 0.93f}, 0.9f + 0.14f * cloud), cloud);
        // A far tree line, then sunlit grass.
        const float trees = smooth(0.40f, 0.41f, y + 0.02f * texture(x * 8, 0, 3, 2));
        v = mix(v, times({0.035f, 0.06f, 0.025f}, 1 + 0.4f * texture(x * 30, y * 30, 3, 3)), trees);
        const float lawn = smooth(0.46f, 0.47f, y);
        // The noise is five times finer across than down, which stretches it into upright blades.
        const float blades = 1 + 0.35f * texture(x * 60, y * 12, 4, 4);
        v = mix(v, times({0.09f, 0.19f, 0.045f}, blades * (0.7f + 0.6f * y)), lawn);
        // A table under a white cloth with red checks and soft folds.
        if (x > 0.08f && x < 0.62f && y > 0.52f && y < 0.86f) {
            // The sine is weighted by height in the cloth: flat at 0.78 down to y = 0.60, then
            // swinging ever wider until it spans 0.58 to 0.98 at the hem.
            const float folds =
                0.78f + 0.2f * std::sin(x * 55 + 2 * std::sin(y * 9)) * smooth(0.60f, 0.86f, y);
            // Squares of 1/14 of the height, red where the two cell numbers add up to a multiple
            // of 5. At (0.15, 0.60) the cells are 2 + 8 = 10, red; at (0.30, 0.60) they are 4 + 8
            // = 12, white.
            const bool check = (static_cast<int>(x * 14) + static_cast<int>(y * 14)) % 5 == 0;
            const Rgb cloth = check ? Rgb{0.62f, 0.07f, 0.06f} : Rgb{0.86f, 0.84f, 0.80f};
            // The strip above y = 0.55 is the lit table top: the white cloth's red channel rises
            // there from 0.86 · 0.78 = 0.67 to about 0.79, before the noise.
            v = times(cloth, folds * (1.0f + 0.05f * texture(x * 90, y * 90, 2, 5)) *
                                 (y < 0.55f ? 1.18f : 1.0f));
        }
        // A white dog on the grass: lit from above left, its belly in shade.
        const float body = inside(x, y, 1.05f, 0.74f, 0.22f, 0.12f, 0.1f);
        const float head = inside(x, y, 1.25f, 0.58f, 0.085f, 0.09f, 0.15f);
        // The maximum joins the two ellipses into one mask, so the fur is blended in once where
        // they overlap.
        const float dog = std::max(body, head);
        if (dog > 0) {
            const float fur = 1 + 0.18f * texture(x * 140, y * 40, 4, 6);
            // The shade is weighted by the body mask, so the head stays lit outside the body.
            // Halfway down the fade, at y = 0.79, the body's light is 1.12 − 0.45 = 0.67.
            const float light = 1.12f - 0.9f * smooth(0.70f, 0.88f, y) * body;
            v = mix(v, times({0.84f, 0.82f, 0.76f}, fur * light), dog);
            // Eye and nose.
            const float eye = inside(x, y, 1.27f, 0.56f, 0.010f, 0.010f, 0.3f);
            const float nose = inside(x, y, 1.33f, 0.61f, 0.014f, 0.012f, 0.3f);
            v = mix(v, {0.02f, 0.015f, 0.012f}, std::max(eye, nose));
        }
        // A red ball and a blue bucket.
        v = mix(v, times({0.55f, 0.045f, 0.035f}, 1.1f - 0.6f * smooth(0.86f, 0.95f, y)),
                inside(x, y, 0.78f, 0.90f, 0.05f, 0.05f, 0.1f));
        if (x > 1.36f && x < 1.46f && y > 0.80f && y < 0.95f)
            v = times({0.05f, 0.14f, 0.52f}, 1.2f - (x - 1.36f) * 5);
        return v;
    });
}

// A RAW's forest: scene-linear, middle grey exposed at 0.12 of the sensor's
// top, a dark wood with sunlit moss and a gap of bright sky near its top.
LinearImage forest(std::uint32_t w, std::uint32_t h) {
    return painted(w, h, [](float x, float y) {
        // The wood's depths.
        Rgb v = times({0.010f, 0.014f, 0.007f}, std::exp(0.6f * texture(x * 6, y * 6, 5, 11)));
        // Sky through the canopy.
        const float gap = inside(x, y, 0.85f, 0.12f, 0.35f, 0.16f, 0.5f) *
                          smooth(-0.2f, 0.6f, texture(x * 20, y * 20, 4, 12));
        // The sky is set above 1 on purpose, as the exposure factor at the end lowers it again.
        v = mix(v, {1.30f, 1.40f, 1.55f}, gap);
        // Trunks, their sunward edges lit.
        for (int t = 0; t < 7; ++t) {
            // Seven trunks spaced 0.21 apart, with a sine to break the even spacing. Their half
            // widths below repeat in threes: 0.025, 0.037, 0.049.
            const float cx = 0.12f + 0.21f * t + 0.03f * std::sin(t * 2.3f);
            const float half = 0.025f + 0.012f * (t % 3);
            // Signed distance from the trunk's centre line in half widths: −1 at the left edge, 1
            // at the right. The light below uses −d, so the left edge is the sunward one and gets
            // up to 4.5 times the bark's light.
            const float d = (x - cx - 0.01f * std::sin(y * 7 + t)) / half;
            if (std::abs(d) < 1) {
                const float bark = 1 + 0.4f * texture(x * 200, y * 30, 3, 13 + t);
                v = times({0.030f, 0.024f, 0.018f}, bark * (1 + 3.5f * smooth(0.3f, 0.9f, -d)));
            }
        }
        // The floor: ferns, a path and patches of sun on moss.
        const float floor = smooth(0.62f, 0.70f, y + 0.03f * texture(x * 5, 0, 2, 14));
        const Rgb ferns =
            times({0.035f, 0.075f, 0.015f}, std::exp(0.5f * texture(x * 40, y * 40, 4, 15)));
        v = mix(v, ferns, floor);
        // The edges are in falling order, so this is 1 on the path and fades out over 0.06 beside
        // it. The centre moves right and the path widens towards the viewer: at y = 0.95 it is
        // centred on x = 1.05 with a half width of 0.0475.
        const float path =
            smooth(0.06f, 0.0f, std::abs(x - 0.75f - (y - 0.7f) * 1.2f) - 0.05f * y) * floor;
        v = mix(v, times({0.10f, 0.08f, 0.055f}, 1 + 0.2f * texture(x * 80, y * 80, 3, 16)), path);
        const float sun = smooth(0.3f, 0.8f, texture(x * 4, y * 4, 3, 17)) * floor;
        v = mix(v, times({0.22f, 0.34f, 0.07f}, 1.4f + 0.3f * texture(x * 50, y * 50, 3, 18)),
                sun * 0.9f);
        // Lowers the exposure from grey at 0.18 to grey at 0.12, a factor of 2/3. Open sky becomes
        // 0.87, 0.93 and 1.03, so the clamp in painted cuts its blue alone.
        return times(v, 0.12f / 0.18f);
    });
}

}  // namespace

// Both pictures are 3 : 2, which the shapes rely on: the bucket, for one, reaches x = 1.46 of 1.5.
std::vector<Photo> fixture_photos() {
    std::vector<Photo> photos;
    photos.push_back({"phone garden", garden(768, 512)});
    photos.push_back({"raw forest", forest(768, 512)});
    return photos;
}

// --- Grain and halation ---------------------------------------------------------

namespace {

constexpr std::uint32_t LONG_SIDE = 2048;

// Population variance, divided by n and not n − 1. The list must not be empty.
double variance(const std::vector<double>& v) {
    double mean = 0;
    for (double x : v) mean += x;
    mean /= static_cast<double>(v.size());
    double sum = 0;
    for (double x : v) sum += (x - mean) * (x - mean);
    return sum / static_cast<double>(v.size());
}

}  // namespace

// Renders a flat field twice with nothing but the grain amount changed, so the stock's tone and
// colour drop out of the pixel-by-pixel difference.
GrainReading grain_reading(const FilmStock& stock, float grain_amount) {
    LinearImage sky = LinearImage::zeros(LONG_SIDE, 96);
    fill(sky, 0, 0, sky.width, sky.height, {0.22f, 0.30f, 0.46f});
    EditParams p = stock_defaults();
    const LinearImage smooth_render = rendered(sky, p, &stock);
    p.grain_amount = grain_amount;
    const LinearImage grainy = rendered(sky, p, &stock);
    // Lightness in L*; colour as the part of each channel's change in log
    // light (its change of density) that the three channels do not share.
    std::vector<double> dl, shared, own;
    for (std::size_t i = 0; i < sky.pixel_count(); ++i) {
        const Rgb a = pixel(grainy, i), b = pixel(smooth_render, i);
        dl.push_back(lab::of(a).l - lab::of(b).l);
        double d[3], mean = 0;
        for (int c = 0; c < 3; ++c) {
            // The floor of 1e-6 keeps the logarithm finite where a channel is rendered black or
            // negative.
            d[c] = std::log10(std::max(a[c], 1e-6f) / std::max(b[c], 1e-6f));
            mean += d[c] / 3;
        }
        shared.push_back(mean);
        // Each channel's change is split into the pixel's mean and a rest. Changes of 0.03, 0.01
        // and 0.02 share 0.02 and leave 0.01, −0.01 and 0.
        for (double v : d) own.push_back(v - mean);
    }
    // Per channel: the shared part's variance, and the mean variance of
    // the channels' own parts.
    const double vs = variance(shared), vo = variance(own);
    // The deviation of L* and the colour share of the grain. Grain equal in all channels gives a
    // share of 0; independent channels of equal variance V give V/3 shared and 2V/3 own, a share
    // of 2/3. No change at all would be 0 / 0, hence the test.
    return {std::sqrt(variance(dl)), vs + vo > 0 ? vo / (vs + vo) : 0};
}

// Renders a small bright disc on a dark field with and without the halation amount, then compares
// the two close to the disc and far from it.
HalationReading halation_reading(const FilmStock& stock, float amount, float spot) {
    constexpr std::uint32_t H = 512;
    constexpr float R = 6, CX = LONG_SIDE / 2.0f, CY = H / 2.0f;
    LinearImage scene = LinearImage::zeros(LONG_SIDE, H);
    fill(scene, 0, 0, scene.width, scene.height, grey(0.02f));
    // Distances are taken from pixel centres, here and in the measuring loop, so the disc and the
    // rings share one geometry.
    for (std::uint32_t y = 0; y < H; ++y)
        for (std::uint32_t x = 0; x < LONG_SIDE; ++x)
            if (std::hypot(x + 0.5f - CX, y + 0.5f - CY) <= R)
                fill(scene, x, y, 1, 1, grey(MIDDLE_GREY * spot));
    EditParams p = stock_defaults();
    const LinearImage plain = rendered(scene, p, &stock);
    p.halation_amount = amount;
    const LinearImage glowing = rendered(scene, p, &stock);
    HalationReading r;
    double ring[3] = {0, 0, 0}, ring_e = 0, far_e = 0;
    std::size_t in_ring = 0, far = 0;
    for (std::uint32_t y = 0; y < H; ++y)
        for (std::uint32_t x = 0; x < LONG_SIDE; ++x) {
            const float d = std::hypot(x + 0.5f - CX, y + 0.5f - CY);
            const std::size_t i = std::size_t{y} * LONG_SIDE + x;
            // The ring runs from 9 to 24 pixels from the centre. It starts outside the disc of
            // radius 6, so the disc's own change does not count.
            if (d > 1.5f * R && d < 4 * R) {
                const Rgb a = pixel(glowing, i), b = pixel(plain, i);
                // Signed and kept per channel, so the result shows the colour of the glow and not
                // just its size.
                for (int c = 0; c < 3; ++c) ring[c] += a[c] - b[c];
                ring_e += lab::delta_e(lab::of(a), lab::of(b));
                ++in_ring;
            } else if (d > 40 * R && (x % 7 == 0) && (y % 7 == 0)) {
                // Beyond 240 pixels one pixel in 49 is read, which spares most of the costly Lab
                // conversions over the large outer area.
                far_e += lab::delta_e(lab::of(pixel(glowing, i)), lab::of(pixel(plain, i)));
                ++far;
            }
        }
    for (int c = 0; c < 3; ++c)
        r.fringe[c] = static_cast<float>(ring[c] / static_cast<double>(in_ring));
    r.fringe_difference = ring_e / static_cast<double>(in_ring);
    r.far_difference = far ? far_e / static_cast<double>(far) : 0;
    return r;
}

// --- Aims ---------------------------------------------------------------------

std::expected<Character, std::string> stated_character(std::string_view file) {
    // A line counts if it starts with exactly this text, with no space before it. Other lines are
    // skipped, several tagged lines add up, and a text without any returns the default character.
    constexpr std::string_view TAG = "# Exception:";
    Character c;
    while (!file.empty()) {
        // A last line without a newline makes find return npos, which the minimum turns into the
        // rest of the text. The removal below is capped the same way, so the loop ends on an empty
        // view.
        const std::size_t end = std::min(file.find('\n'), file.size());
        std::string_view line = file.substr(0, end);
        file.remove_prefix(std::min(end + 1, file.size()));
        if (!line.starts_with(TAG)) continue;
        line.remove_prefix(TAG.size());
        while (!line.empty()) {
            const std::size_t comma = std::min(line.find(','), line.size());
            std::string_view word = line.substr(0, comma);
            line.remove_prefix(std::min(comma + 1, line.size()));
            while (!word.empty() && (word.front() == ' ')) word.remove_prefix(1);
            // Drops a closing full stop and the carriage return of Windows line ends, so "warm
            // cast, lifted blacks." yields both exceptions.
            while (!word.empty() &&
                   (word.back() == ' ' || word.back() == '.' || word.back() == '\r'))
                word.remove_suffix(1);
            // Words must match exactly, case included. The first unknown one ends the parsing with
            // an error, and so does an empty word between two commas, so a misspelt exception
            // cannot pass unnoticed.
            if (word == "warm cast")
                c.cast = Cast::warm;
            else if (word == "lifted blacks")
                c.blacks = Blacks::lifted;
            else
                return std::unexpected(fmt::format("unknown exception: {}", word));
        }
    }
    return c;
}

// One message for each aim missed, and an empty list when all are met. The checks are independent,
// so one miss does not hide another, and values exactly on an L* limit pass.
std::vector<std::string> misses(const Reading& r, Character character) {
    std::vector<std::string> out;
    if (r.grey.l < GREY_L_LOW || r.grey.l > GREY_L_HIGH)
        out.push_back(
            fmt::format("18% grey at L* {:.1f}, not {}–{}", r.grey.l, GREY_L_LOW, GREY_L_HIGH));
    if (r.white.l < WHITE_L_LOW || r.white.l > WHITE_L_HIGH)
        out.push_back(
            fmt::format("white at L* {:.1f}, not {}–{}", r.white.l, WHITE_L_LOW, WHITE_L_HIGH));
    if (r.white_code >= 255) out.push_back("white clips a channel at 255");
    // The exception raises the upper limit for black; it does not demand that the blacks are in
    // fact lifted.
    const double black_high =
        character.blacks == Blacks::lifted ? LIFTED_BLACK_L_HIGH : BLACK_L_HIGH;
    if (r.black.l > black_high)
        out.push_back(fmt::format("black at L* {:.1f}, above {}", r.black.l, black_high));
    // Green to magenta is held to neutral for every character, as a warm cast excuses b* alone.
    if (r.greys_a > NEUTRAL_AB) out.push_back(fmt::format("greys reach a* {:.1f}", r.greys_a));
    switch (character.cast) {
        case Cast::neutral:
            if (r.greys_b > NEUTRAL_AB)
                out.push_back(fmt::format("greys reach b* {:.1f}", r.greys_b));
            break;
        // A warm stock has to show its cast: the middle grey's b* must lie above CAST_B, and a
        // value equal to it is a miss. The other greys' b* is not limited here.
        case Cast::warm:
            if (r.grey.b <= CAST_B)
                out.push_back(fmt::format("a warm stock's grey at b* {:.1f}", r.grey.b));
            break;
    }
    return out;
}

}  // namespace orvan::survey
