// 3-D LUTs: building, trilinear sampling and fitting.

#include "interchange/lut.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvan {
namespace {

// An affine map, which trilinear interpolation reproduces exactly, so any
// mistake in the lattice strides or the blend fractions shows.
Rgb affine(const Rgb& p) {
    // Each output mixes two inputs, so swapped axes show as well. The second output can fall below
    // 0: {0.9, 0.05, 0.55} gives 0.015 - 0.055 = -0.04, which a sampler that clamped its results
    // would miss.
    return {0.1f + 0.5f * p[0] + 0.2f * p[1], 0.3f * p[1] - 0.1f * p[2], 0.9f - 0.6f * p[2] + 0.1f * p[0]};
}

// Mapping the identity's own entries keeps the lattice order without repeating the index formula.
// The result of from_data is dereferenced unchecked, so n must be a size it accepts.
Lut3d affine_lut(std::uint32_t n) {
    const Lut3d id = Lut3d::identity(n);
    std::vector<Rgb> e;
    for (const Rgb& p : id.entries()) e.push_back(affine(p));
    return *Lut3d::from_data(n, std::move(e), "affine");
}

void expect_near(const Rgb& got, const Rgb& want, float tolerance) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], tolerance) << "channel " << c;
}

TEST(LutError, TextsAndDebugForms) {
    const LutError io = LutError::io("No such file or directory (os error 2)");
    const LutError parse = LutError::parse(5, "not a number: \"x\"");
    const LutError unsupported = LutError::unsupported("missing LUT_3D_SIZE");
    EXPECT_EQ(io.text(), "I/O error: No such file or directory (os error 2)");
    EXPECT_EQ(parse.text(), "line 5: not a number: \"x\"");
    EXPECT_EQ(unsupported.text(), "unsupported LUT: missing LUT_3D_SIZE");
    EXPECT_EQ(io.debug(), "Io(\"No such file or directory (os error 2)\")");
    EXPECT_EQ(parse.debug(), "Parse { line: 5, message: \"not a number: \\\"x\\\"\" }");
    EXPECT_EQ(unsupported.debug(), "Unsupported(\"missing LUT_3D_SIZE\")");
}

TEST(Lut3d, FromDataChecksSizeAndCount) {
    struct Case {
        std::uint32_t n;
        std::size_t colours;
        const char* message;
    };
    // The size-1 row has the right count and is still refused, so the size has a lower limit of
    // its own.
    const Case cases[] = {
        {2, 7, "size 2 needs 8 colours, got 7"},
        {2, 9, "size 2 needs 8 colours, got 9"},
        {1, 1, "size 1 needs 1 colours, got 1"},
        {257, 0, "size 257 needs 16974593 colours, got 0"},
    };
    for (const Case& c : cases) {
        const auto lut = Lut3d::from_data(c.n, std::vector<Rgb>(c.colours), std::nullopt);
        ASSERT_FALSE(lut) << c.message;
        EXPECT_EQ(lut.error(), LutError::unsupported(c.message));
    }
    const auto ok = Lut3d::from_data(2, std::vector<Rgb>(8, Rgb{0.5f, 0, 1}), "t");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->size(), 2u);
    EXPECT_EQ(ok->title(), "t");
    EXPECT_EQ(ok->domain_min(), (Rgb{0, 0, 0}));
    EXPECT_EQ(ok->domain_max(), (Rgb{1, 1, 1}));
    EXPECT_EQ(ok->profile(), nullptr);
}

TEST(Lut3d, IdentityLayoutRedFastest) {
    // The index is r + n * g + n * n * b, so with n = 3 a step in red, green or blue moves 1, 3 or
    // 9 entries, and the last is 2 + 6 + 18 = 26.
    const Lut3d lut = Lut3d::identity(3);
    ASSERT_EQ(lut.entries().size(), 27u);
    EXPECT_EQ(lut.entries()[1], (Rgb{0.5f, 0, 0}));
    EXPECT_EQ(lut.entries()[3], (Rgb{0, 0.5f, 0}));
    EXPECT_EQ(lut.entries()[9], (Rgb{0, 0, 0.5f}));
    EXPECT_EQ(lut.entries()[26], (Rgb{1, 1, 1}));
    EXPECT_FALSE(lut.title());
}

TEST(Lut3d, IdentitySamplesItsInputAndClampsOutside) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The sizes place the same input differently: 0.5 falls between two points when n is 2 but
    // exactly on point 8 of 0..16 when n is 17.
    for (std::uint32_t n : {2u, 3u, 17u, 33u}) {
        const Lut3d lut = Lut3d::identity(n);
        for (const Rgb& p : {Rgb{0, 0, 0}, Rgb{0.25f, 0.5f, 0.75f}, Rgb{0.999f, 0.001f, 0.3333f},
                             Rgb{1, 1, 1}})
            expect_near(lut.sample(p), p, 2e-6f);
        expect_near(lut.sample({-3, 1.5f, 0.5f}), {0, 1, 0.5f}, 2e-6f);
        // NaN counts as 0 in its own channel alone. Ordered comparisons with NaN are false, so a
        // plain range test could let it through to the lattice index.
        expect_near(lut.sample({nan, 0.5f, nan}), {0, 0.5f, 0}, 2e-6f);
    }
}

TEST(Lut3d, SamplesAnAffineTableExactly) {
    for (std::uint32_t n : {2u, 5u, 9u}) {
        const Lut3d lut = affine_lut(n);
        for (const Rgb& p : {Rgb{0.1f, 0.7f, 0.3f}, Rgb{0.9f, 0.05f, 0.55f}, Rgb{0.5f, 0.5f, 1.0f}})
            expect_near(lut.sample(p), affine(p), 3e-6f);
    }
}

TEST(Lut3d, TopOfTheDomainReadsTheLastEntry) {
    std::vector<Rgb> e(27, Rgb{0, 0, 0});
    // Only this entry is non-zero, so weight given to a neighbour would lower the exact result. An
    // input of 1 lands on position 2, the last point, and a cell starting there would have no
    // upper neighbour.
    e[26] = {0.25f, 0.5f, 0.75f};
    const Lut3d lut = *Lut3d::from_data(3, std::move(e));
    EXPECT_EQ(lut.sample({1, 1, 1}), (Rgb{0.25f, 0.5f, 0.75f}));
    EXPECT_EQ(lut.sample({5, 5, 5}), (Rgb{0.25f, 0.5f, 0.75f}));
}

TEST(Lut3d, DomainOfAParsedFileMapsToTheLattice) {
    // A size-2 identity over 0..4: an input of 2 sits halfway.
    const auto lut = Lut3d::parse_cube(
        "LUT_3D_SIZE 2\nLUT_3D_INPUT_RANGE 0 4\n"
        "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n");
    ASSERT_TRUE(lut) << lut.error().text();
    // Each channel is divided by the width of the range: 2 / 4 = 0.5, 1 / 4 = 0.25 and 4 / 4 = 1.
    expect_near(lut->sample({2, 1, 4}), {0.5f, 0.25f, 1}, 1e-6f);
}

TEST(Lut3d, FromProfileIsTheTitledSizeTwoIdentity) {
    const Lut3d lut = Lut3d::from_profile(nullptr, "Look");
    EXPECT_EQ(lut.size(), 2u);
    EXPECT_EQ(lut.title(), "Look");
    const Lut3d id = Lut3d::identity(2);
    EXPECT_TRUE(std::equal(lut.entries().begin(), lut.entries().end(), id.entries().begin()));
}

// ---- fitting ----

bool same_entries(const Lut3d& a, const Lut3d& b) {
    // The size is compared first because std::equal is given no end for b and would read past a
    // smaller table.
    return a.size() == b.size() &&
           std::equal(a.entries().begin(), a.entries().end(), b.entries().begin());
}

TEST(LutFit, NoChangeGivesTheIdentity) {
    const Lut3d empty = Lut3d::fit(9, {}, 1, "matched");
    EXPECT_TRUE(same_entries(empty, Lut3d::identity(9)));
    EXPECT_EQ(empty.title(), "matched");

    // Inputs outside 0..1 are measured from their clamped value.
    const std::vector<std::pair<Rgb, Rgb>> unchanged = {
        {{0.2f, 0.4f, 0.6f}, {0.2f, 0.4f, 0.6f}}, {{1, 0, 0.5f}, {1, 0, 0.5f}}, {{-1, 2, 0.5f}, {0, 1, 0.5f}}};
    const Lut3d same = Lut3d::fit(9, unchanged, 1, std::nullopt);
    EXPECT_TRUE(same_entries(same, Lut3d::identity(9)));
    EXPECT_FALSE(same.title());
}

TEST(LutFit, OnePairMovesItsCellMostAndStaysInRange) {
    const std::uint32_t n = 9;
    // 0.5 x 8 = 4, so the before colour sits exactly on lattice point (4, 4, 4). The after colour
    // lies on the limits of the range, so offsets spread to the neighbours could push entries past
    // 0 or 1 unless they are limited.
    const std::vector<std::pair<Rgb, Rgb>> pair = {{{0.5f, 0.5f, 0.5f}, {1, 0, 1}}};
    const Lut3d lut = Lut3d::fit(n, pair, 1, std::nullopt);
    const Lut3d id = Lut3d::identity(n);
    const auto moved = [&](std::uint32_t r, std::uint32_t g, std::uint32_t b) {
        const std::size_t p = r + n * g + n * n * b;
        return std::fabs(lut.entries()[p][0] - id.entries()[p][0]);
    };
    // The points lie 0, 1 and 3 steps from the pair along red, so the offset has to fall with
    // distance.
    EXPECT_GT(moved(4, 4, 4), moved(5, 4, 4));
    EXPECT_GT(moved(5, 4, 4), moved(7, 4, 4));
    EXPECT_GT(moved(4, 4, 4), 0.05f);
    EXPECT_LT(moved(0, 0, 0), 0.01f);
    for (const Rgb& e : lut.entries())
        for (float v : e) EXPECT_TRUE(v >= 0 && v <= 1);
}

TEST(LutFit, BeforeAtOneActsOnTheLastLatticePoint) {
    const std::uint32_t n = 5;
    // 1 x 4 = 4 is the last index on each axis, so the pair's full weight belongs to entry 124,
    // the upper corner of the last cell.
    const std::vector<std::pair<Rgb, Rgb>> pairs = {{{1, 1, 1}, {0.5f, 0.5f, 0.5f}}};
    const Lut3d lut = Lut3d::fit(n, pairs, 1, std::nullopt);
    const Lut3d id = Lut3d::identity(n);
    std::size_t most = 0;
    float biggest = 0;
    for (std::size_t p = 0; p < lut.entries().size(); ++p) {
        const float d = std::fabs(lut.entries()[p][1] - id.entries()[p][1]);
        // The strict comparison keeps the first of equal values, so an earlier entry that moved
        // just as far would fail the test.
        if (d > biggest) biggest = d, most = p;
    }
    EXPECT_EQ(most, lut.entries().size() - 1);
    // The same pair given as 3 (clamped to 1) fits the same table.
    const std::vector<std::pair<Rgb, Rgb>> beyond = {{{3, 3, 3}, {0.5f, 0.5f, 0.5f}}};
    EXPECT_TRUE(same_entries(Lut3d::fit(n, beyond, 1, std::nullopt), lut));
}

TEST(LutFit, SmoothnessGrowsWithThePairsOnlyPastTheLatticeSize) {
    // Beyond u pairs the smoothness scales with their number, so doubling
    // every pair changes nothing; below it, doubling weighs the data more.
    const std::uint32_t n = 2;  // u = 8
    std::vector<std::pair<Rgb, Rgb>> many, fewer;
    // 16 pairs exceed the 8 lattice points, and so do the 32 after doubling.
    for (int i = 0; i < 16; ++i) {
        const float t = static_cast<float>(i) / 15;
        const Rgb before{t, 1 - t, 0.5f * t};
        many.push_back({before, {0.5f * t + 0.2f, 0.9f - 0.3f * t, 0.1f}});
    }
    // Two pairs doubled make four, still under 8, so the smoothness stays put while the weight of
    // the data doubles.
    fewer.assign(many.begin(), many.begin() + 2);
    const auto doubled = [](std::vector<std::pair<Rgb, Rgb>> v) {
        // insert must not be given a range of the vector it is growing, hence the copy.
        const auto copy = v;
        v.insert(v.end(), copy.begin(), copy.end());
        return v;
    };
    const Lut3d a = Lut3d::fit(n, many, 1, std::nullopt), b = Lut3d::fit(n, doubled(many), 1, std::nullopt);
    for (std::size_t p = 0; p < a.entries().size(); ++p) expect_near(a.entries()[p], b.entries()[p], 1e-4f);
    const Lut3d c = Lut3d::fit(n, fewer, 1, std::nullopt), d = Lut3d::fit(n, doubled(fewer), 1, std::nullopt);
    float change = 0;
    for (std::size_t p = 0; p < c.entries().size(); ++p)
        change = std::max(change, std::fabs(c.entries()[p][0] - d.entries()[p][0]));
    EXPECT_GT(change, 1e-3f);
}

TEST(LutFit, ReproducesACurveWhenSmoothnessIsSmall) {
    std::vector<std::pair<Rgb, Rgb>> pairs;
    const auto curve = [](const Rgb& p) { return Rgb{p[0] * p[0], std::sqrt(p[1]), 0.2f + 0.6f * p[2]}; };
    for (int r = 0; r < 16; ++r)
        for (int g = 0; g < 16; ++g)
            for (int b = 0; b < 16; ++b) {
                // The centres run from 0.5 / 16 = 0.03125 to 0.96875. That puts two samples in
                // each of the eight lattice intervals along an axis and stays off 0, where the
                // square root is steepest.
                const Rgb p{(r + 0.5f) / 16, (g + 0.5f) / 16, (b + 0.5f) / 16};
                pairs.push_back({p, curve(p)});
            }
    float worst_sharp = 0, worst_smooth = 0;
    const Lut3d sharp = Lut3d::fit(9, pairs, 0.001f, std::nullopt);
    const Lut3d smooth = Lut3d::fit(9, pairs, 1, std::nullopt);
    for (const auto& [before, after] : pairs)
        for (int c = 0; c < 3; ++c) {
            worst_sharp = std::max(worst_sharp, std::fabs(sharp.sample(before)[c] - after[c]));
            worst_smooth = std::max(worst_smooth, std::fabs(smooth.sample(before)[c] - after[c]));
        }
    // Straight pieces between points 0.125 apart miss a square by at most 0.125 x 0.125 / 4, about
    // 0.0039, so the limit leaves some room for the smoothness term.
    EXPECT_LT(worst_sharp, 0.01f);
    EXPECT_LT(worst_sharp, worst_smooth);
}

}  // namespace
}  // namespace orvan
