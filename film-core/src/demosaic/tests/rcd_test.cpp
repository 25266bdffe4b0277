/*
 * Checks rcd::demosaic float for float against a slow, plain second implementation of the same
 * arithmetic, and then against properties that need no reference. The size tests give seeded noise
 * to the generic demosaic, the reference and the code under test; the harsh and grey scenes look
 * at range and colour fringes instead. Inside the reference the order is fixed: squared filters,
 * direction maps, green, red and blue at each other's sites, and last red and blue at green sites.
 */
#include "demosaic/rcd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>

#include "demosaic/demosaic.h"
#include "demosaic/tests/mosaic.h"

namespace orvan {
namespace {

using testing::grey_scene;
using testing::noise;
using testing::SceneCase;

const CfaPattern kRggb{2, 2, {0, 1, 1, 2}};
const CfaPattern kGbrg{2, 2, {1, 2, 0, 3}};

// RCD as its steps read, written plainly: whole-picture planes started from
// the neighbourhood average, each stage over its border, the colour steps
// into copies. The demosaic must give exactly these floats.
big::Vector<float> reference_rcd(const std::vector<float>& c, std::size_t w, std::size_t h,
                                 const CfaPattern& p) {
    big::Vector<float> o = demosaic::generic(c, w, h, p);
    // Below 14 in either direction the average is the whole answer; at 14 the border of 5 leaves
    // an interior of 4 × 4.
    if (w < 14 || h < 14) return o;
    // eps keeps the divisions away from zero and eps2 floors the filter sums. Both shape the
    // result, so changing one, or regrouping a float sum, breaks the exact comparison.
    const float eps = 1e-5f, eps2 = 1e-10f;
    const std::size_t n = w * h;
    const auto clamp01 = [](float x) { return std::min(std::max(x, 0.0f), 1.0f); };
    const auto sq = [](float x) { return x * x; };
    // Calls f for each pixel at least b from every edge and stores only what f returns, so a stage
    // can skip sites by returning nothing. Testing y + b < h avoids the unsigned wrap of h - b.
    const auto stage = [&](std::vector<float>& t, std::size_t b, auto f) {
        for (std::size_t y = b; y + b < h; ++y)
            for (std::size_t x = b; x + b < w; ++x)
                if (auto v = f(x, y * w + x)) t[y * w + x] = *v;
    };
    const auto cls = [&](std::size_t i) { return p.colour_at(i % w, i / w); };
    // Picks the centre or the mean of its four diagonal neighbours, whichever lies further from
    // 0.5 and so is more decided; a tie keeps the centre. With 0.45 at the centre and 0.9 around
    // it, 0.05 < 0.4 gives 0.9.
    const auto refined = [&](const std::vector<float>& d, std::size_t i) {
        const float centre = d[i];
        const float around = 0.25f * (d[i - w - 1] + d[i - w + 1] + d[i + w - 1] + d[i + w + 1]);
        return std::abs(0.5f - centre) < std::abs(0.5f - around) ? around : centre;
    };
    using V = std::optional<float>;
    std::vector<float> vv(n), hh(n), vh(n), l(n), pp(n), qq(n), pq(n), r(n), g(n), bl(n);
    // A squared high-pass filter down the column. Its weights 1, -3, -1, 6, -1, -3, 1 are
    // symmetric and add to zero, so flat areas and straight ramps give about 0. It reads three
    // rows away, hence the border of 3.
    stage(vv, 3, [&](std::size_t, std::size_t i) -> V {
        return sq(c[i - 3 * w] - c[i - w] - c[i + w] + c[i + 3 * w] -
                  3.0f * (c[i - 2 * w] + c[i + 2 * w]) + 6.0f * c[i]);
    });
    stage(hh, 3, [&](std::size_t, std::size_t i) -> V {
        return sq(c[i - 3] - c[i - 1] - c[i + 1] + c[i + 3] - 3.0f * (c[i - 2] + c[i + 2]) +
                  6.0f * c[i]);
    });
    // Near 1 where change runs down the column, near 0 where it runs along the row; in flat areas
    // both sums sit at eps2 and the share is 0.5. The sums reach one pixel past the filters, so
    // the border grows to 4.
    stage(vh, 4, [&](std::size_t, std::size_t i) -> V {
        const float v = std::max(vv[i - w] + vv[i] + vv[i + w], eps2);
        const float hz = std::max(hh[i - 1] + hh[i] + hh[i + 1], eps2);
        return v / (v + hz);
    });
    // The weights 1, 4 × 0.5 and 4 × 0.25 add to 4, so a flat 0.37 gives 1.48. The scale hardly
    // matters, as l is used only in ratios of difference to sum.
    stage(l, 2, [&](std::size_t, std::size_t i) -> V {
        return c[i] + 0.5f * (c[i - w] + c[i + w] + c[i - 1] + c[i + 1]) +
               0.25f * (c[i - w - 1] + c[i - w + 1] + c[i + w - 1] + c[i + w + 1]);
    });
    // The planes start as the generic picture because each later stage leaves its border alone,
    // and the colour steps near that border read those averages.
    for (std::size_t i = 0; i < n; ++i) r[i] = o[4 * i], g[i] = o[4 * i + 1], bl[i] = o[4 * i + 2];
    // Green at red and blue sites. It never reads g, so writing in place affects no later
    // estimate. The border of 5 covers samples four away and the diagonal neighbours of vh that
    // refined reads.
    stage(g, 5, [&](std::size_t, std::size_t i) -> V {
        if (cls(i) == 1) return std::nullopt;
        const float d = refined(vh, i);
        const float gn = eps + std::abs(c[i - w] - c[i + w]) + std::abs(c[i] - c[i - 2 * w]) +
                         std::abs(c[i - w] - c[i - 3 * w]) + std::abs(c[i - 2 * w] - c[i - 4 * w]);
        const float gs = eps + std::abs(c[i + w] - c[i - w]) + std::abs(c[i] - c[i + 2 * w]) +
                         std::abs(c[i + w] - c[i + 3 * w]) + std::abs(c[i + 2 * w] - c[i + 4 * w]);
        const float gw = eps + std::abs(c[i - 1] - c[i + 1]) + std::abs(c[i] - c[i - 2]) +
                         std::abs(c[i - 1] - c[i - 3]) + std::abs(c[i - 2] - c[i - 4]);
        const float ge = eps + std::abs(c[i + 1] - c[i - 1]) + std::abs(c[i] - c[i + 2]) +
                         std::abs(c[i + 1] - c[i + 3]) + std::abs(c[i + 2] - c[i + 4]);
        // Each estimate scales the adjacent green by how l changes across it. With l = 3 here and
        // 1 two rows up, the factor is about 1 + 2 / 4 = 1.5.
        const float en = c[i - w] * (1.0f + (l[i] - l[i - 2 * w]) / (eps + l[i] + l[i - 2 * w]));
        const float es = c[i + w] * (1.0f + (l[i] - l[i + 2 * w]) / (eps + l[i] + l[i + 2 * w]));
        const float ew = c[i - 1] * (1.0f + (l[i] - l[i - 2]) / (eps + l[i] + l[i - 2]));
        const float ee = c[i + 1] * (1.0f + (l[i] - l[i + 2]) / (eps + l[i] + l[i + 2]));
        // Each side is weighted by the gradient of the opposite side, so the smoother side counts
        // more: gn = 3 and gs = 1 give north a quarter and south three quarters.
        const float vert = (gs * en + gn * es) / (gn + gs);
        const float horiz = (ge * ew + gw * ee) / (gw + ge);
        // A d near 1 means strong change down the column, so the estimate along the row takes
        // over.
        return clamp01((1.0f - d) * vert + d * horiz);
    });
    stage(pp, 3, [&](std::size_t, std::size_t i) -> V {
        return sq(c[i - 3 * w - 3] - c[i - w - 1] - c[i + w + 1] + c[i + 3 * w + 3] -
                  3.0f * (c[i - 2 * w - 2] + c[i + 2 * w + 2]) + 6.0f * c[i]);
    });
    stage(qq, 3, [&](std::size_t, std::size_t i) -> V {
        return sq(c[i - 3 * w + 3] - c[i - w + 1] - c[i + w - 1] + c[i + 3 * w - 3] -
                  3.0f * (c[i - 2 * w + 2] + c[i + 2 * w - 2]) + 6.0f * c[i]);
    });
    // Near 1 where change runs from upper left to lower right, which gives the weight to the other
    // diagonal, qd, in the step below.
    stage(pq, 4, [&](std::size_t, std::size_t i) -> V {
        const float a = std::max(pp[i - w - 1] + pp[i] + pp[i + w + 1], eps2);
        const float b = std::max(qq[i - w + 1] + qq[i] + qq[i + w - 1], eps2);
        return a / (a + b);
    });
    // Fills one colour at the sites of class at from the four diagonal neighbours. It interpolates
    // colour minus green and adds the local green back, so the green plane must be finished; where
    // the scene is grey the differences vanish and green comes through.
    const auto diagonal = [&](std::vector<float>& plane, int at) {
        std::vector<float> next = plane;
        const std::vector<float>& C = plane;
        stage(next, 5, [&](std::size_t, std::size_t i) -> V {
            if (cls(i) != at) return std::nullopt;
            const float d = refined(pq, i);
            const float gnw = eps + std::abs(C[i - w - 1] - C[i + w + 1]) +
                              std::abs(C[i - w - 1] - C[i - 3 * w - 3]) +
                              std::abs(g[i] - g[i - 2 * w - 2]);
            const float gne = eps + std::abs(C[i - w + 1] - C[i + w - 1]) +
                              std::abs(C[i - w + 1] - C[i - 3 * w + 3]) +
                              std::abs(g[i] - g[i - 2 * w + 2]);
            const float gsw = eps + std::abs(C[i + w - 1] - C[i - w + 1]) +
                              std::abs(C[i + w - 1] - C[i + 3 * w - 3]) +
                              std::abs(g[i] - g[i + 2 * w - 2]);
            const float gse = eps + std::abs(C[i + w + 1] - C[i - w - 1]) +
                              std::abs(C[i + w + 1] - C[i + 3 * w + 3]) +
                              std::abs(g[i] - g[i + 2 * w + 2]);
            const float pd =
                (gse * (C[i - w - 1] - g[i - w - 1]) + gnw * (C[i + w + 1] - g[i + w + 1])) /
                (gnw + gse);
            const float qd =
                (gne * (C[i + w - 1] - g[i + w - 1]) + gsw * (C[i - w + 1] - g[i - w + 1])) /
                (gne + gsw);
            return clamp01(g[i] + (1.0f - d) * pd + d * qd);
        });
        plane = next;
    };
    // Both calls must precede the axial ones: a green site has red neighbours on one axis and blue
    // on the other, so each plane needs its values at the opposite colour's sites first.
    diagonal(r, 2);
    diagonal(bl, 0);
    const auto axial = [&](std::vector<float>& plane) {
        std::vector<float> next = plane;
        const std::vector<float>& C = plane;
        stage(next, 5, [&](std::size_t, std::size_t i) -> V {
            if (cls(i) != 1) return std::nullopt;
            const float d = refined(vh, i);
            const float gn = eps + std::abs(g[i] - g[i - 2 * w]) + std::abs(C[i - w] - C[i + w]) +
                             std::abs(C[i - w] - C[i - 3 * w]);
            const float gs = eps + std::abs(g[i] - g[i + 2 * w]) + std::abs(C[i + w] - C[i - w]) +
                             std::abs(C[i + w] - C[i + 3 * w]);
            const float gw = eps + std::abs(g[i] - g[i - 2]) + std::abs(C[i - 1] - C[i + 1]) +
                             std::abs(C[i - 1] - C[i - 3]);
            const float ge = eps + std::abs(g[i] - g[i + 2]) + std::abs(C[i + 1] - C[i - 1]) +
                             std::abs(C[i + 1] - C[i + 3]);
            const float vert =
                (gs * (C[i - w] - g[i - w]) + gn * (C[i + w] - g[i + w])) / (gn + gs);
            const float horiz =
                (ge * (C[i - 1] - g[i - 1]) + gw * (C[i + 1] - g[i + 1])) / (gw + ge);
            return clamp01(g[i] + (1.0f - d) * vert + d * horiz);
        });
        plane = next;
    };
    axial(r);
    axial(bl);
    // The fourth float of each pixel stays as the generic demosaic left it.
    for (std::size_t i = 0; i < n; ++i) o[4 * i] = r[i], o[4 * i + 1] = g[i], o[4 * i + 2] = bl[i];
    return o;
}

struct SizeCase {
    const char* name;
    std::size_t width, height;
};

class RcdSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(RcdSizes, KeepsTheGenericFrameAndEveryOwnSample) {
    const auto [name, w, h] = GetParam();
    const auto s = noise(w * h, 7);
    for (const CfaPattern& p : {kRggb, kGbrg}) {
        const auto generic = demosaic::generic(s, w, h, p);
        const auto out = rcd::demosaic(s, w, h, p);
        ASSERT_EQ(out.size(), w * h * 4);
        const auto expected = reference_rcd(s, w, h, p);
        for (std::size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i], expected[i]) << "float " << i << " (pixel " << i / 4 << ")";
        // interior_differs catches a demosaic that returns the generic picture everywhere: it has
        // to turn true exactly when the picture is large enough to have an interior.
        const bool small = w < 14 || h < 14;
        bool interior_differs = false;
        for (std::size_t y = 0; y < h; ++y)
            for (std::size_t x = 0; x < w; ++x) {
                const std::size_t i = y * w + x;
                const bool frame = small || x < 5 || y < 5 || x >= w - 5 || y >= h - 5;
                for (int k = 0; k < 4; ++k) {
                    if (frame) {
                        EXPECT_EQ(out[4 * i + k], generic[4 * i + k]) << x << "," << y;
                    }
                    interior_differs |= !frame && out[4 * i + k] != generic[4 * i + k];
                }
                EXPECT_EQ(out[4 * i + p.colour_at(x, y)], s[i]) << x << "," << y;
                EXPECT_EQ(out[4 * i + 3], 1.0f);
                if (!frame)
                    for (int k = 0; k < 3; ++k) {
                        EXPECT_GE(out[4 * i + k], 0.0f);
                        EXPECT_LE(out[4 * i + k], 1.0f);
                    }
            }
        EXPECT_EQ(interior_differs, !small);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, RcdSizes,
                         ::testing::Values(SizeCase{"narrow_13", 13, 30},
                                           SizeCase{"low_13", 30, 13},
                                           SizeCase{"smallest_14", 14, 14}, SizeCase{"odd", 41, 27},
                                           SizeCase{"wide", 200, 20},
                                           // Several bands of rows, the last one short.
                                           SizeCase{"bands", 23, 101},
                                           SizeCase{"band_and_one", 16, 33}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Rcd, ClampsWhatItWritesForHarshInput) {
    // A checkerboard of full and empty photosites pushes the ratio estimates
    // far outside 0..1 before they are clamped.
    const std::size_t w = 32, h = 32;
    // Integer division makes cells three wide and two high, so the vertical edges fall on even and
    // odd columns of the 2 × 2 pattern alike.
    const auto s = grey_scene(
        w, h, [](std::size_t x, std::size_t y) { return ((x / 3 + y / 2) % 2) ? 1.0f : 0.0f; });
    const auto out = rcd::demosaic(s, w, h, kRggb);
    for (float v : out) {
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 1.0f);
    }
}

class RcdScenes : public ::testing::TestWithParam<SceneCase> {};

// Grey scenes come out grey: every channel of every interior pixel close
// to the scene. Interpolating across an edge instead of along it, or a
// wrong ratio, shows as colour fringes far above the tolerance.
TEST_P(RcdScenes, ReproduceAGreyScene) {
    const auto& c = GetParam();
    const std::size_t w = 48, h = 40;
    const auto s = grey_scene(w, h, c.scene);
    for (const CfaPattern& p : {kRggb, kGbrg}) {
        const auto out = rcd::demosaic(s, w, h, p);
        // Next to the generic frame the colour steps still read its
        // averages, so the check starts 4 further in.
        for (std::size_t y = 9; y < h - 9; ++y)
            for (std::size_t x = 9; x < w - 9; ++x)
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(out[4 * (y * w + x) + k], c.scene(x, y), c.tolerance)
                        << x << "," << y << " channel " << k;
    }
}

// The ramps peak at 0.805 and 0.91, inside 0..1, so clamping plays no part in their errors.
INSTANTIATE_TEST_SUITE_P(
    Scenes, RcdScenes,
    ::testing::Values(
        SceneCase{"flat", [](std::size_t, std::size_t) { return 0.37f; }, 1e-6f},
        SceneCase{"vertical_edge", [](std::size_t x, std::size_t) { return x < 21 ? 0.2f : 0.8f; },
                  1e-4f},
        SceneCase{"horizontal_edge",
                  [](std::size_t, std::size_t y) { return y < 18 ? 0.7f : 0.1f; }, 1e-4f},
        SceneCase{"horizontal_ramp",
                  [](std::size_t x, std::size_t) { return 0.1f + 0.015f * static_cast<float>(x); },
                  2e-3f},
        SceneCase{
            "diagonal_ramp",
            [](std::size_t x, std::size_t y) { return 0.05f + 0.01f * static_cast<float>(x + y); },
            2e-3f}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvan
