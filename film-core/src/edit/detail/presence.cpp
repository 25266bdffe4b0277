/*
 * Removes or adds haze and changes fine texture, in place on linear pixels. For haze, the picture
 * is first shrunk to tiles, from which the light of the haze is estimated; the caller then passes
 * that colour to the dehaze, which fits haze against a brightness guide with a guided filter and
 * corrects each pixel from the smoothed fit. The plan's lightroom flag selects between ratios of
 * linear values and a route through scene values, and the haze light must be in the same kind of
 * values as the route. Texture needs no haze light: it turns the detail left over by a guided
 * filter of log brightness into a gain.
 */
#include "edit/detail/presence.h"

#include <algorithm>
#include <cmath>

#include "color.h"
#include "edit/analysis/light.h"
#include "edit/stages/scene_light.h"
#include "parallel.h"
#include "support/check.h"
#include "support/numeric.h"
#include "support/sort.h"
#include "support/vector_math.h"

namespace orvan::presence {
namespace {

float luma(const Rgb& c) { return 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2]; }

float darkest(const Rgb& c) { return std::min({c[0], c[1], c[2]}); }

// The display level of a linear value (clamped 0..1 first).
float level(float v) { return color::srgb_encode(numeric::clampf(v, 0, 1)); }

}  // namespace

// Rounds the share up and keeps the result between 1 and n. For n = 0 it still gives 1, so callers
// must leave on an empty grid before they index element k - 1.
std::size_t brightest_count(std::size_t n) noexcept {
    const float k = std::ceil(static_cast<float>(n) * BRIGHTEST_SHARE);
    return std::clamp<std::size_t>(numeric::saturate<std::size_t>(k), 1,
                                   std::max<std::size_t>(n, 1));
}

// Averages square tiles of side s, chosen so that the longer side yields at most `longest` tiles.
// A 1000 × 600 picture with a limit of 256 gets s = ceil(3.9) = 4, hence 250 × 150 tiles. The
// fourth float of a pixel is ignored, and an empty image gives an empty grid.
TileGrid shrink(const LinearImage& image, std::size_t longest) {
    TileGrid grid;
    const std::size_t w = image.width, h = image.height;
    if (w == 0 || h == 0) return grid;
    const float side = std::ceil(static_cast<float>(std::max(w, h)) /
                                 static_cast<float>(std::max<std::size_t>(longest, 1)));
    const std::size_t s = std::max<std::size_t>(numeric::saturate<std::size_t>(side), 1);
    grid.across = (w + s - 1) / s;
    const std::size_t down = (h + s - 1) / s;
    grid.tiles.resize(grid.across * down);
    parallel::rows(down, [&](std::size_t ty) {
        // Sums and counts belong to one row of tiles, so parallel rows share nothing and write
        // separate parts of the grid.
        std::vector<std::array<double, 3>> sums(grid.across);
        std::vector<std::size_t> counts(grid.across, 0);
        for (std::size_t y = ty * s; y < std::min(h, (ty + 1) * s); ++y) {
            const float* row = image.pixels.data() + y * w * 4;
            for (std::size_t x = 0; x < w; ++x) {
                auto& sum = sums[x / s];
                for (int c = 0; c < 3; ++c) sum[c] += row[x * 4 + c];
                ++counts[x / s];
            }
        }
        for (std::size_t tx = 0; tx < grid.across; ++tx) {
            // Tiles at the right and bottom edges may be cut short, so each divides by its own
            // count. Rounding the tile numbers up leaves at least one pixel in each, so the count
            // is not 0.
            const double n = static_cast<double>(counts[tx]);
            grid.tiles[ty * grid.across + tx] = {static_cast<float>(sums[tx][0] / n),
                                                 static_cast<float>(sums[tx][1] / n),
                                                 static_cast<float>(sums[tx][2] / n)};
        }
    });
    return grid;
}

// Averages the k tiles whose darkest channel is highest: haze lifts all three channels, whereas a
// saturated colour keeps one low. An empty picture gives white.
Rgb haze_light(const LinearImage& image) {
    TileGrid grid = shrink(image, HAZE_SHRINK);
    const std::size_t n = grid.tiles.size();
    if (n == 0) return {1, 1, 1};
    const std::size_t k = brightest_count(n);
    // Brightest darkest channel first; only the first k need to be in place.
    std::nth_element(grid.tiles.begin(), grid.tiles.begin() + static_cast<std::ptrdiff_t>(k - 1),
                     grid.tiles.end(), [](const Rgb& a, const Rgb& b) {
                         // The swapped arguments put the greatest value first.
                         return sort::total_less(darkest(b), darkest(a));
                     });
    std::array<double, 3> sum{};
    for (std::size_t i = 0; i < k; ++i)
        for (int c = 0; c < 3; ++c) sum[c] += grid.tiles[i][c];
    Rgb air;
    for (int c = 0; c < 3; ++c)
        air[c] = std::max(static_cast<float>(sum[c] / static_cast<double>(k)), HAZE_FLOOR);
    return air;
}

// Works on scene values and picks tiles by the minimum over their neighbourhood, so one bright
// tile among dark ones does not pass for haze. The chosen tiles' mean colour is then reshaped in
// tint and brightness.
Rgb lightroom_haze_light(const LinearImage& image) {
    const TileGrid grid = shrink(image, LIGHTROOM_HAZE_SHRINK);
    const std::size_t n = grid.tiles.size();
    if (n == 0) return {1, 1, 1};
    const std::vector<Rgb> scene =
        parallel::map(n, [&](std::size_t i) { return scene_light::to_scene(grid.tiles[i]); });
    std::vector<float> patch = parallel::map(n, [&](std::size_t i) { return darkest(scene[i]); });
    parallel::min_filter_grid(patch, grid.across, grid.down(), LIGHTROOM_HAZE_PATCH);
    const std::size_t k = brightest_count(n);
    // The selection reorders its input, so it runs on a copy; `patch` must keep grid order to
    // match `scene` below.
    std::vector<float> order = patch;
    std::nth_element(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(k - 1), order.end(),
                     [](float a, float b) { return sort::total_less(b, a); });
    const float threshold = order[k - 1];
    std::array<double, 3> sum{};
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (!sort::total_less(patch[i], threshold)) {
            for (int c = 0; c < 3; ++c) sum[c] += scene[i][c];
            ++count;
        }
    Rgb mean;
    for (int c = 0; c < 3; ++c)
        mean[c] =
            std::max(static_cast<float>(sum[c] / static_cast<double>(count)), LIGHTROOM_HAZE_FLOOR);
    const float K = (mean[0] + mean[1] + mean[2]) / 3;
    Rgb m;
    // The power changes the tint, as ratios to the mean K. Dividing by P, the mean of the results,
    // then makes the returned channels average exactly `target`, whatever the power did.
    for (int c = 0; c < 3; ++c) m[c] = std::pow(mean[c] / K, LIGHTROOM_HAZE_POWER);
    const float P = (m[0] + m[1] + m[2]) / 3;
    const float target = std::min(LIGHTROOM_HAZE_GAIN * K, LIGHTROOM_HAZE_CAP);
    return {target * m[0] / P, target * m[1] / P, target * m[2] / P};
}

namespace {

using vector_math::Lanes;
using vector_math::LANES;

// The ordinary dehaze's steps, written once for one float (T = float) and
// for eight pixels side by side (T = Lanes), with the same operations in
// the same order either way.
template <class T>
struct Colour {
    // Indexed by channel first; with Lanes, a second index picks the pixel.
    T c[3];
};

// Brightness relative to the haze light: a pixel as bright as the haze, or brighter, gives 1.
template <class T>
T guide_of(const Colour<T>& p, const Rgb& air) {
    const T y = 0.2126f * p.c[0] + 0.7152f * p.c[1] + 0.0722f * p.c[2];
    return vector_math::clamp(y / luma(air), 0, 1);
}

// The haze estimate lies between the mean and the least of the channel ratios, moved towards the
// least by the dark share. Ratios 0.9, 0.6 and 0.3 have mean 0.6 and minimum 0.3, so a share s
// gives 0.6 - 0.3 s. Each channel of `air` must be nonzero.
template <class T>
T value_of(const Colour<T>& p, const Rgb& air) {
    const T q0 = p.c[0] / air[0], q1 = p.c[1] / air[1], q2 = p.c[2] / air[2];
    const T mean = (q0 + q1 + q2) / 3;
    const T dark = vector_math::min(vector_math::min(q0, q1), q2);
    return vector_math::clamp(mean + (dark - mean) * DEHAZE_DARK_SHARE, 0, 1);
}

// Moves each channel away from the haze light by 1 / t, where t is the share of light that passed
// the haze. With air 1, strength 0.8 and haze 0.5, t is 0.6 and a channel of 0.5 falls to about
// 0.17, if the floor on t is lower. A negative strength makes t exceed 1 and pulls colours towards
// the haze light instead.
template <class T>
Colour<T> dehaze_of(const Colour<T>& p, const Rgb& air, const T& a, const T& b, float strength) {
    const T haze = vector_math::clamp(a * guide_of(p, air) + b, 0, 1);
    const T t = vector_math::max(1 - strength * haze, DEHAZE_MIN_TRANSMISSION);
    Colour<T> out;
    for (int c = 0; c < 3; ++c) out.c[c] = vector_math::max((p.c[c] - air[c]) / t + air[c], 0.0f);
    return out;
}

Colour<float> one(const Rgb& p) { return {{p[0], p[1], p[2]}}; }

// Turns pixels stored one after another into one vector per channel. It reads LANES whole pixels,
// so the caller must have that many left.
Colour<Lanes> eight(const Rgb* p) {
    Colour<Lanes> out;
    for (std::size_t k = 0; k < LANES; ++k)
        for (int c = 0; c < 3; ++c) out.c[c][k] = p[k][c];
    return out;
}

// body8(i) for the runs of eight indices from i and body1(i) for those left
// over at the end of each work item, over [0, count).
template <class Eight, class One>
void by_eights(std::size_t count, Eight&& body8, One&& body1) {
    // A work item of 20 indices makes two calls of body8 and four of body1. Where the items are
    // cut does not affect the result as long as both bodies compute the same thing.
    parallel::chunks(count, parallel::kItemsPerTask, [&](std::size_t b, std::size_t e) {
        std::size_t i = b;
        for (; i + LANES <= e; i += LANES) body8(i);
        for (; i < e; ++i) body1(i);
    });
}

}  // namespace

float haze_guide(const Rgb& pixel, const Rgb& air) noexcept { return guide_of(one(pixel), air); }

float haze_value(const Rgb& pixel, const Rgb& air) noexcept { return value_of(one(pixel), air); }

// Display-encoded brightness, so the guide runs from 0 to 1 without reference to the haze light.
float scene_guide(const Rgb& pixel) noexcept { return level(luma(pixel)); }

// The least-squares line of haze d over guide g, from the window means (g, d, g·d, g²). Means
// (0.5, 0.4, 0.23, 0.29) with epsilon 0.04 give variance 0.04, a = 0.03 / 0.08 = 0.375 and b =
// 0.2125. In a flat window a goes to 0 and b to the mean haze. Rounding can push the variance
// slightly below zero, hence the limit.
detail::Pair haze_coeffs(const Texel& m, float epsilon) noexcept {
    const float variance = std::max(m[3] - m[0] * m[0], 0.0f);
    const float a = (m[2] - m[0] * m[1]) / (variance + epsilon);
    return {a, m[1] - a * m[0]};
}

Rgb dehaze(const Rgb& pixel, const Rgb& air, float a, float b, float strength) noexcept {
    const Colour<float> out = dehaze_of<float>(one(pixel), air, a, b, strength);
    return {out.c[0], out.c[1], out.c[2]};
}

Rgb scene_dehaze(const Rgb& pixel, const Rgb& air, float a, float b, float strength) noexcept {
    // The line was fitted to the square root of the dark channel, so its value is squared on the
    // next line. Without the limit at 0, a negative value would turn into positive haze when
    // squared.
    const float root = std::max(a * scene_guide(pixel) + b, 0.0f);
    const float t = std::max(1 - strength * root * root, DEHAZE_MIN_TRANSMISSION);
    const Rgb scene = scene_light::to_scene(pixel);
    Rgb out;
    for (int c = 0; c < 3; ++c) out[c] = std::max((scene[c] - air[c]) / t + air[c], 0.0f);
    return scene_light::from_scene(out);
}

// Smooths each linear channel over radius m before the conversion to scene values, so single noisy
// pixels do not set the minimum. The result is the least ratio to the haze light, still without
// the patch minimum, which is a separate step.
std::vector<float> dark_channel(std::span<const Rgb> pixels, std::size_t width, std::size_t height,
                                std::size_t m, const Rgb& air) {
    std::array<std::vector<float>, 3> channel;
    for (int c = 0; c < 3; ++c) {
        channel[c] = parallel::map(pixels.size(), [&](std::size_t i) { return pixels[i][c]; });
        parallel::box_mean_grid(channel[c], width, height, m);
    }
    return parallel::map(pixels.size(), [&](std::size_t i) {
        const Rgb s = scene_light::to_scene({channel[0][i], channel[1][i], channel[2][i]});
        return std::min({s[0] / air[0], s[1] / air[1], s[2] / air[2]});
    });
}

void patch_min(std::span<float> dark, std::size_t width, std::size_t height, std::size_t patch) {
    parallel::min_filter_grid(dark, width, height, patch);
}

// A guided filter in two box passes: the first averages the products of guide and haze and yields
// a line per pixel, the second averages those lines and applies them. Pixels keep their input
// values until the second pass, which computes the guide from them again.
void apply_dehaze(std::span<Rgb> pixels, std::size_t width, std::size_t height,
                  const DehazePlan& plan, const Rgb& air, const PhotoHaze* photo) {
    check(pixels.size() == width * height, "grid size must match dimensions");
    if (pixels.empty()) return;
    // Stays empty on the ordinary route, which takes its haze value from each pixel alone.
    std::vector<float> dark;
    if (plan.lightroom) {
        dark = dark_channel(pixels, width, height, plan.mean, air);
        patch_min(dark, width, height, plan.patch);
    }
    // Starts without values, so both branches below must fill every element before the box mean
    // reads it.
    big::Vector<Texel> means = big::uninitialised<Texel>(pixels.size());
    if (plan.lightroom) {
        parallel::fill(std::span<Texel>(means), pixels.size(), [&](std::size_t i) {
            const float g = scene_guide(pixels[i]);
            // Clamping comes first, since the root of a negative value would be NaN.
            const float d = std::sqrt(numeric::clampf(dark[i], 0, SCENE_DARK_MOST));
            return Texel{g, d, g * d, g * g};
        });
    } else {
        by_eights(
            pixels.size(),
            [&](std::size_t i) {
                const Colour<Lanes> p = eight(&pixels[i]);
                const Lanes g = guide_of(p, air), d = value_of(p, air);
                const Lanes gd = g * d, gg = g * g;
                for (std::size_t k = 0; k < LANES; ++k) means[i + k] = {g[k], d[k], gd[k], gg[k]};
            },
            [&](std::size_t i) {
                const float g = haze_guide(pixels[i], air), d = haze_value(pixels[i], air);
                means[i] = {g, d, g * d, g * g};
            });
    }
    // The coefficients are made from the means as the column pass finishes
    // them, and the haze removed with their means as those are finished.
    big::Vector<detail::Pair> coeffs = big::uninitialised<detail::Pair>(pixels.size());
    // Runs may arrive at the same time, but each writes its own indices. This call must be
    // complete before the next box mean reads the coefficients.
    detail::box_mean(means, width, height, plan.radius,
                     [&](std::span<const Texel> m, std::size_t first) {
                         for (std::size_t k = 0; k < m.size(); ++k)
                             coeffs[first + k] = haze_coeffs(m[k], plan.epsilon);
                     });

    if (!plan.lightroom) {
        detail::box_mean(coeffs, width, height, plan.radius,
                         [&](std::span<const detail::Pair> c, std::size_t first) {
                             // A run lies within one row, so its pixels are contiguous and can be
                             // loaded in groups. Each pixel is overwritten here, which works only
                             // because every cell is handed over once; a second visit would remove
                             // haze twice.
                             Rgb* p = pixels.data() + first;
                             std::size_t k = 0;
                             for (; k + LANES <= c.size(); k += LANES) {
                                 Lanes a, b;
                                 for (std::size_t l = 0; l < LANES; ++l) {
                                     a[l] = c[k + l][0];
                                     b[l] = c[k + l][1];
                                 }
                                 const Colour<Lanes> out =
                                     dehaze_of(eight(p + k), air, a, b, plan.strength);
                                 for (std::size_t l = 0; l < LANES; ++l)
                                     p[k + l] = {out.c[0][l], out.c[1][l], out.c[2][l]};
                             }
                             for (; k < c.size(); ++k)
                                 p[k] = dehaze(p[k], air, c[k][0], c[k][1], plan.strength);
                         });
        return;
    }
    // Only the lightroom route gets this far, so the photo's haze map has no effect on the
    // ordinary one.
    const bool with_map =
        photo && photo->clear && photo->share > 0 && photo->columns > 0 && photo->rows > 0;
    const auto remove = [&](std::size_t i, float a, float b) {
        const Rgb ours = scene_dehaze(pixels[i], air, a, b, plan.strength);
        if (!with_map) {
            pixels[i] = ours;
            return;
        }
        // Gains are in stops, so 1 means a factor of 2; a pixel beyond the end of the list gets a
        // factor of 1.
        const float gain = i < photo->gains.size() ? std::exp2(photo->gains[i]) : 1.0f;
        const photo_map::Corners corners =
            photo_map::corners(i % width, i / width, width, height, photo->columns, photo->rows);
        // Starts from the untouched pixel, not from `ours`, so the two results are alternatives to
        // blend and the pixel may be stored only after both exist.
        const Rgb other =
            photo_map::from_photo(photo->clear(photo_map::to_photo(pixels[i]), corners, gain));
        pixels[i] = photo_map::blend(ours, other, photo_map::DEHAZE_SHARE);
    };
    detail::box_mean(coeffs, width, height, plan.radius,
                     [&](std::span<const detail::Pair> c, std::size_t first) {
                         for (std::size_t k = 0; k < c.size(); ++k)
                             remove(first + k, c[k][0], c[k][1]);
                     });
}

// Returns the change in stops for one pixel. The detail is u minus its guided-filter value, scaled
// by `flat`, which is near 1 in even areas and falls at strong edges: a variance equal to epsilon
// gives 0.5.
float texture_stops(float u, const detail::Pair& moments, const detail::Pair& coeffs,
                    const TexturePlan& plan) noexcept {
    const float variance = std::max(moments[1] - moments[0] * moments[0], 0.0f);
    const float flat = 1 - variance / (variance + plan.epsilon);
    const float d = (u - (coeffs[0] * u + coeffs[1])) * flat;
    // When texture is increased, small differences are held back as noise: at d = TEXTURE_NOISE
    // half is kept, and far above it nearly all. A reduction uses the full difference, so fine
    // noise is smoothed as well.
    const float keep = plan.amount > 0 ? d * d / (d * d + TEXTURE_NOISE * TEXTURE_NOISE) : 1.0f;
    const float from_mid = (u - plan.centre) / TEXTURE_MIDTONES;
    // The weight is 1 at the centre and about 0.61 at a distance of TEXTURE_MIDTONES.
    const float midtones = std::exp(-0.5f * from_mid * from_mid);
    return numeric::clampf(plan.amount * d * keep * midtones, -TEXTURE_MAX_STOPS,
                           TEXTURE_MAX_STOPS);
}

// Changes brightness alone: all three channels take the same factor, so their ratios hold.
void texture(std::span<Rgb> pixels, std::size_t width, std::size_t height,
             const TexturePlan& plan) {
    check(pixels.size() == width * height, "grid size must match dimensions");
    if (pixels.empty()) return;
    detail::Guided g;
    detail::guided_log_luma(
        g, pixels, width, height, plan.radius, plan.epsilon, detail::log_luma,
        [&](std::span<const detail::Pair> coeffs, std::size_t first) {
            for (std::size_t k = 0; k < coeffs.size(); ++k) {
                const std::size_t i = first + k;
                // Reads u and the moments saved in `g`, not the pixels, so pixels already changed
                // by other runs cannot affect this one.
                const float gain = std::exp2(texture_stops(g.u[i], g.moments[i], coeffs[k], plan));
                for (int c = 0; c < 3; ++c) pixels[i][c] *= gain;
            }
        });
}

}  // namespace orvan::presence
