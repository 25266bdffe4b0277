// Baking the colour of an edit into a 3-D LUT.

#include <gtest/gtest.h>

#include "edit/pipeline/bake.h"
#include "edit/pipeline/tests/render_testing.h"
#include "interchange/lut.h"

namespace orvan {
namespace {

TEST(BakeLut, SizesClampTo2Through256) {
    struct Case {
        std::uint32_t asked, made;
    };
    // Sizes 0 and 1 are raised to 2, the fewest entries that give a side two ends; 17 passes
    // through, so sizes are not rounded to a power of two.
    for (const Case c : {Case{0, 2}, Case{1, 2}, Case{2, 2}, Case{17, 17}}) {
        const Lut3d lut = pipeline::bake_lut(EditParams{}, nullptr, nullptr, c.asked, "t");
        EXPECT_EQ(lut.size(), c.made) << c.asked;
        EXPECT_EQ(lut.title(), "t");
    }
    EXPECT_EQ(pipeline::bake_lut(EditParams{}, nullptr, nullptr, 300, {}).size(), 256u);
}

TEST(BakeLut, NeutralEditIsTheIdentity) {
    const Lut3d lut = pipeline::bake_lut(EditParams{}, nullptr, nullptr, 9, {});
    const Lut3d id = Lut3d::identity(9);
    for (std::size_t i = 0; i < lut.entries().size(); ++i)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(lut.entries()[i][c], id.entries()[i][c], 2e-6f);
}

// A table is looked up by colour alone, so effects that depend on a pixel's place or its
// neighbours cannot be held in it. Both edits share the film and the saturation, and the entries
// must match exactly.
TEST(BakeLut, SpatialEffectsLeaveTheTable) {
    const FilmStock stock = render_testing::negative();
    EditParams base;
    base.film_amount = 1;
    base.saturation = 1.2f;
    EditParams noisy = base;
    noisy.grain_amount = 1;
    noisy.vignette_amount = -1;
    noisy.leak_amount = 1;
    noisy.grad_nd_stops = 2;
    noisy.halation_amount = 1;
    noisy.diffusion_amount = 1;
    const Lut3d a = pipeline::bake_lut(base, nullptr, &stock, 7, {});
    const Lut3d b = pipeline::bake_lut(noisy, nullptr, &stock, 7, {});
    // Reads as many entries of b as a has; both were asked for at size 7, so 343 each.
    EXPECT_TRUE(std::equal(a.entries().begin(), a.entries().end(), b.entries().begin()));
}

// With the film off, colour_and_tone skips its own shadows / highlights step, so the lift seen
// here must come from another step of the bake.
TEST(BakeLut, ShadowsAndHighlightsActGloballyWithTheFilmOff) {
    EditParams p;
    p.shadows = 0.8f;
    const Lut3d lifted = pipeline::bake_lut(p, nullptr, nullptr, 5, {});
    const Lut3d plain = pipeline::bake_lut(EditParams{}, nullptr, nullptr, 5, {});
    // Entry (1, 1, 1) of 5: a dark grey, lifted.
    const std::size_t dark = 1 + 5 + 25;
    EXPECT_GT(lifted.entries()[dark][1], plain.entries()[dark][1]);
    // White stays.
    EXPECT_EQ(lifted.entries().back(), plain.entries().back());
}

}  // namespace
}  // namespace orvan
