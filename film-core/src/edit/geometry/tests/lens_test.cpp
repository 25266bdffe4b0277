/*
 * The tests check the radial table used for lens correction and the pictures corrected with it.
 * LensTable::new_table combines the edit parameters with a fitted lens into 1024 entries over the
 * radius, each holding a sampling scale for red, green and blue and a brightness gain; a zoom
 * keeps the samples within the picture. lookup interpolates between entries, pixel applies them to
 * one position, and lens::correct runs over the whole picture.
 */
#include "edit/geometry/lens.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <cmath>

#include "edit/settings/params.h"

namespace orvan {
namespace {

LensCorrection with_fit(LensFit fit) {
    LensCorrection c;
    c.fit = std::move(fit);
    return c;
}

LensFit full_fit() {
    LensFit f;
    f.distortion = std::array{1.0f, 0.0f, 0.02f, 0.0f, 0.0f};
    // The first three numbers belong to red and the last three to blue; green is the reference and
    // has none.
    f.tca = std::array{1.001f, 0.0f, 0.0f, 0.999f, 0.0f, 0.0f};
    f.vignetting = std::array{-0.3f, 0.0f, 0.0f};
    f.radius_scale = 1.8f;
    return f;
}

LinearImage ramp(std::uint32_t w, std::uint32_t h) {
    LinearImage image = LinearImage::zeros(w, h);
    // An empty picture has no pixels, so the loop doesn't run and i % w never divides by zero.
    for (std::size_t i = 0; i < image.pixel_count(); ++i) {
        const float x = static_cast<float>(i % w), y = static_cast<float>(i / w);
        // Values that rise across the picture make a shifted sample visible, where a flat colour
        // would hide it.
        image.pixels[i * 4 + 0] = x / w;
        image.pixels[i * 4 + 1] = y / h;
        image.pixels[i * 4 + 2] = (x + y) / (w + h);
        image.pixels[i * 4 + 3] = 0.5f;
    }
    return image;
}

TEST(LensTable, NoTableWhenNothingChanges) {
    EditParams p;
    p.lens_profile = 1;
    p.lens_distortion = 0;
    p.lens_vignetting = 0;
    p.lens_ca = 0;
    p.lens_manual_distortion = 0;
    // The lens does have a full fit; the zero strengths alone must be enough to skip the table.
    const LensCorrection c = with_fit(full_fit());
    EXPECT_FALSE(LensTable::new_table(p, c, 300, 200));
    EXPECT_FALSE(LensTable::new_table(EditParams{}, LensCorrection{}, 300, 200));
    LinearImage image = ramp(30, 20);
    const LinearImage before = image;
    // Without a table the picture must stay bit for bit the same, with no resampling.
    lens::correct(image, p, c);
    EXPECT_EQ(image, before);
}

TEST(LensTable, ChromaticAberrationWithoutTheProfileSwitch) {
    EditParams p;
    p.lens_profile = 0;
    p.lens_ca = 1;
    const auto t = LensTable::new_table(p, with_fit(full_fit()), 300, 200);
    ASSERT_TRUE(t);
    // No distortion: the colours differ only by the TCA scales (the zoom
    // that keeps the wider red inside scales all three alike).
    const auto& e = t->entries[500];
    EXPECT_FLOAT_EQ(e[1], 1.0f / t->zoom);
    EXPECT_FLOAT_EQ(e[0] / e[1], 1.001f);
    EXPECT_FLOAT_EQ(e[2] / e[1], 0.999f);
    // The vignetting part of the fit stays out while the profile is off, so the gain is 1.
    EXPECT_EQ(e[3], 1.0f);
    EXPECT_GT(t->zoom, 1.0f);
}

TEST(LensTable, ManualDistortionOnly) {
    EditParams p;
    p.lens_manual_distortion = -0.5f;
    const auto t = LensTable::new_table(p, LensCorrection{}, 300, 200);
    ASSERT_TRUE(t);
    // Manual distortion treats the colours alike and leaves the brightness alone, so the three
    // scales match and the gain is 1.
    for (const auto& e : t->entries) {
        EXPECT_EQ(e[0], e[1]);
        EXPECT_EQ(e[2], e[1]);
        EXPECT_EQ(e[3], 1.0f);
    }
    // Sources beyond the border: a zoom above 1.
    EXPECT_GT(t->zoom, 1.0f);
    EXPECT_LE(t->zoom, LensTable::MAX_ZOOM);
}

TEST(LensTable, ZoomCappedAtTwo) {
    EditParams p;
    p.lens_manual_distortion = -100;  // sources far outside the border
    const auto t = LensTable::new_table(p, LensCorrection{}, 300, 200);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->zoom, 2.0f);
    LinearImage image = ramp(30, 20);
    lens::correct(image, p, LensCorrection{});  // the sampler clamps: nothing outside is read
    for (float v : image.pixels) EXPECT_TRUE(std::isfinite(v));
}

TEST(LensTable, GeometryAndTinyPictures) {
    EditParams p;
    p.lens_manual_distortion = 0.1f;
    const auto t = LensTable::new_table(p, LensCorrection{}, 300, 400);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->centre, (Point{150, 200}));
    // Half the diagonal is √(150² + 200²) = 250. Radii are measured in that unit, which puts the
    // corner at 1.
    EXPECT_FLOAT_EQ(t->half_diagonal, 250);
    EXPECT_FLOAT_EQ(t->max_radius, 1);
    // For 0 × 0 the half diagonal is zero, and dividing by it unguarded would fill the table with
    // NaN or infinity.
    for (auto [w, h] : {std::pair{1u, 1u}, std::pair{0u, 0u}, std::pair{0u, 5u}}) {
        const auto tiny = LensTable::new_table(p, LensCorrection{}, w, h);
        ASSERT_TRUE(tiny);
        for (const auto& e : tiny->entries)
            for (float v : e) EXPECT_TRUE(std::isfinite(v)) << w << "x" << h;
    }
    LinearImage one = ramp(1, 1), none;
    lens::correct(one, p, LensCorrection{});
    lens::correct(none, p, LensCorrection{});
    EXPECT_TRUE(std::isfinite(one.pixels[0]));
}

TEST(LensTable, VignettingGainFloored) {
    EditParams p;
    p.lens_profile = 1;
    p.lens_distortion = 0;
    p.lens_vignetting = 1;
    LensFit f;
    // A term of −2 pushes the modelled brightness at the rim below the floor of 0.05, so the gain
    // stops at 1 / 0.05 = 20 instead of growing without bound or turning negative.
    f.vignetting = std::array{-2.0f, 0.0f, 0.0f};
    const auto t = LensTable::new_table(p, with_fit(f), 300, 200);
    ASSERT_TRUE(t);
    EXPECT_FLOAT_EQ(t->entries[1023][3], 20.0f);  // 0.05^−1
    EXPECT_FLOAT_EQ(t->entries[0][3], 1.0f);
    // At the centre the lookup gives entry 0; the pixel there is the source's.
    const LinearImage image = ramp(3, 3);
    const auto small = LensTable::new_table(p, with_fit(f), 3, 3);
    const auto px = small->pixel(image, 1.5f, 1.5f);
    // (1.5, 1.5) is the centre of pixel (1, 1), which is index 1 × 3 + 1 = 4.
    EXPECT_FLOAT_EQ(px[0], image.pixels[4 * 4 + 0]);
    EXPECT_EQ(px[3], 0.5f);  // alpha from the green sample, not scaled
}

TEST(LensTable, LookupInterpolatesAndClamps) {
    EditParams p;
    p.lens_manual_distortion = 0.3f;
    const auto t = LensTable::new_table(p, LensCorrection{}, 300, 200);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->lookup(-1), t->entries[0]);
    // A radius below 0 or beyond max_radius takes the nearest end of the table; 1023 is the last
    // index.
    EXPECT_EQ(t->lookup(10), t->entries[1023]);
    EXPECT_EQ(t->lookup(NAN)[3], 1.0f);
    // Index and radius are proportional, with 1023 steps over max_radius, so this radius falls
    // halfway between entries 100 and 101.
    const float mid = t->max_radius * 100.5f / 1023;
    EXPECT_NEAR(t->lookup(mid)[1], (t->entries[100][1] + t->entries[101][1]) / 2, 1e-6f);
}

TEST(LensCorrect, SameResultWithOneThread) {
    EditParams p;
    p.lens_profile = 1;
    p.lens_ca = 1;
    LinearImage all = ramp(64, 48);
    LinearImage one = all;
    lens::correct(all, p, with_fit(full_fit()));
    tbb::global_control single(tbb::global_control::max_allowed_parallelism, 1);
    lens::correct(one, p, with_fit(full_fit()));
    EXPECT_EQ(all, one);
    // This guards the comparison above: two uncorrected pictures would be equal as well.
    EXPECT_NE(all, ramp(64, 48));
}

}  // namespace
}  // namespace orvan
