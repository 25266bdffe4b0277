/*
 * Checks the way from a profile table's text to a changed colour: base-85 digits become bytes,
 * bytes become a checked table, and ready(strength) turns the tables and the tone curve into
 * something that can be applied to a pixel. The table texts are fetched by name from a script that
 * runs once, at first use, so python3 has to be present. Damaged tables are told apart by their
 * exact error message. The grid for the early step is cached and shared, which is why some tests
 * compare pointers and others ask from many threads at once.
 */
#include "edit/lightroom/profile.h"

#include <gtest/gtest.h>
#include <tbb/parallel_for.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <thread>

#include "color.h"
#include "edit/lightroom/tests/profile_texts.h"
#include "edit/pipeline/colour.h"
#include "edit/settings/params.h"
#include "edit/stages/scene_light.h"
#include "edit/stages/tests/stages_testing.h"
#include "interchange/lut.h"

namespace orvan::profile {
namespace {

using stages_testing::same_bits;

using profile_texts::text;

// A table that fails to load is reported as a test failure, and an empty Profile is returned so
// that the calling test goes on without reading the value of a failed result.
Profile look_profile(const std::string& name, std::span<const CurvePoint> curve = {}) {
    auto p = Profile::from_tables(text(name), std::nullopt, curve);
    EXPECT_TRUE(p.has_value()) << name << ": " << (p ? "" : p.error());
    return p ? std::move(*p) : Profile{};
}

// The amount here is the one stored with the table. It is separate from the strength later passed
// to ready, and the two are combined there.
Profile rgb_profile(const std::string& name, float amount = 1) {
    auto p = Profile::from_tables(std::nullopt, RgbTableText{text(name), amount}, {});
    EXPECT_TRUE(p.has_value()) << name << ": " << (p ? "" : p.error());
    return p ? std::move(*p) : Profile{};
}

TEST(Base85, DigitsAndGroups) {
    struct Case {
        std::string text;
        std::vector<std::uint8_t> bytes;
    };
    // The first digit of a group is the lowest and the bytes come out lowest first. "00001" is 85
    // to the fourth, 52200625 or 0x031C84B1, which gives B1 84 1C 03. A short group of n digits
    // gives n - 1 bytes: two digits make one byte, and a single digit makes none.
    const Case cases[] = {
        {"00000", {0, 0, 0, 0}},
        {"10000", {1, 0, 0, 0}},
        {"00001", {0xB1, 0x84, 0x1C, 0x03}},
        {"10", {1}},
        {"1", {}},
        {" 1 0\n0\t0\r\f0 ", {1, 0, 0, 0}},
        {"", {}},
    };
    for (const Case& c : cases) {
        const auto digits = base85::decode(c.text);
        // The digits are asserted before they are dereferenced in the next line.
        ASSERT_TRUE(digits) << c.text;
        EXPECT_EQ(base85::to_bytes(*digits), c.bytes) << c.text;
    }
    EXPECT_EQ(*base85::decode("0aA.#"), (std::vector<std::uint8_t>{0, 10, 36, 62, 84}));
    // A vertical tab is refused, unlike the space, tab, line breaks and form feed that are skipped
    // above.
    EXPECT_FALSE(base85::decode("00\v000"));
    EXPECT_FALSE(base85::decode("0000\xc3\xa9"));
    EXPECT_FALSE(base85::decode("0000~"));
    // 85⁵ − 1 does not fit four bytes.
    EXPECT_FALSE(base85::to_bytes(*base85::decode("#####")));
}

TEST(TableText, ErrorsAndLimits) {
    struct Case {
        std::string text;
        std::string error;
    };
    // A wrong digit and a group too large for four bytes give the same message. "0000" decodes
    // without trouble, but four digits are just three bytes, and the text counts as cut short.
    const Case cases[] = {
        {"#####", "a damaged table"},
        {"000~0", "a damaged table"},
        {"", "a table cut short"},
        {"0000", "a table cut short"},
        {text("too_large"), "a table that is too large"},
        {text("one_byte_short"), "a damaged table"},
        {text("one_byte_long"), "a damaged table"},
        {text("one_byte_short").substr(0, 20), "a damaged table"},
    };
    for (const Case& c : cases) {
        const auto r = decode_table_text(c.text);
        ASSERT_FALSE(r) << c.text.substr(0, 20);
        EXPECT_EQ(r.error(), c.error) << c.text.substr(0, 20);
    }
    // The longest text is read (and then found damaged); one more is refused.
    EXPECT_EQ(decode_table_text(std::string(MAX_TEXT, '0')).error(), "a damaged table");
    // The length of the text is checked before its content: the same zeros that were called
    // damaged at the limit are now called too large.
    EXPECT_EQ(decode_table_text(std::string(MAX_TEXT + 1, '0')).error(), "a table that is too large");
    const auto largest = decode_table_text(text("largest"));
    ASSERT_TRUE(largest);
    // The size limit is inclusive, so a table of exactly MAX_TABLE bytes is still accepted.
    EXPECT_EQ(largest->size(), MAX_TABLE);
    // Spaces and line breaks anywhere change nothing.
    std::string spaced;
    // The right side of += is evaluated first, so the size tested is the one before c is added. A
    // break follows the first character, at size 0, and then the characters added at sizes 7, 14
    // and so on.
    for (char c : text("look_identity")) (spaced += c) += (spaced.size() % 7 ? "" : "\n ");
    EXPECT_EQ(decode_table_text(spaced), decode_table_text(text("look_identity")));
}

TEST(TableText, TableErrors) {
    const std::pair<const char*, const char*> look_cases[] = {
        {"look_type", "not a look table this version can read"},
        {"look_version", "not a look table this version can read"},
        {"look_short", "a table cut short"},
        {"look_size", "a look table of an impossible size"},
        {"look_length", "a look table of the wrong length"},
        {"look_values", "a look table with impossible values"},
        {"look_nan", "a look table with impossible values"},
        {"look_amounts", "a look table with impossible amounts"},
    };
    // The exact message is compared, so a table refused for a different reason than the intended
    // one fails the test.
    for (const auto& [name, error] : look_cases) {
        const auto p = Profile::from_tables(text(name), std::nullopt, {});
        ASSERT_FALSE(p) << name;
        EXPECT_EQ(p.error(), error) << name;
    }
    // Where the message holds a number, it is the value found in the table. Both ends of the size
    // range are covered: 1 is too small and 65 too large.
    const std::pair<const char*, const char*> rgb_cases[] = {
        {"rgb_type", "not an RGB table this version can read"},
        {"rgb_dims", "a 2-dimensional RGB table"},
        {"rgb_size", "an RGB table of size 65"},
        {"rgb_size_1", "an RGB table of size 1"},
        {"rgb_length", "an RGB table of the wrong length"},
        {"rgb_space", "an RGB table in colour space 5"},
        {"rgb_encoding", "an RGB table with encoding 7"},
        {"rgb_amounts", "an RGB table with impossible amounts"},
    };
    for (const auto& [name, error] : rgb_cases) {
        const auto p = Profile::from_tables(std::nullopt, RgbTableText{text(name), 1}, {});
        ASSERT_FALSE(p) << name;
        EXPECT_EQ(p.error(), error) << name;
    }
    // The look table's error comes first.
    const auto both = Profile::from_tables(text("look_type"), RgbTableText{text("rgb_type"), 1}, {});
    // Both tables are bad here, which makes the order of the checks visible in the message.
    EXPECT_EQ(both.error(), "not a look table this version can read");
    EXPECT_TRUE(Profile::from_tables(text("look_tail"), std::nullopt, {}));
}

TEST(RgbTable, IdentityInversionAndExtend) {
    const Profile id = rgb_profile("rgb_identity");
    const Ready r = id.ready(1);
    ASSERT_NE(r.rgb, nullptr);
    // The table has 5 points along each axis, so the colours below fall between points and test
    // the interpolation as well.
    EXPECT_EQ(r.rgb->grid.size, 5u);
    for (const Rgb c : {Rgb{0.2f, 0.5f, 0.7f}, Rgb{0.01f, 0.9f, 0.3f}}) {
        const Rgb out = r.apply_rgb(c);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k], c[k], 2e-4f);
    }
    // sRGB space, linear encoding: the table inverts each channel.
    const Profile inv = rgb_profile("rgb_invert");
    // The first channel gives 1 - 0.25 = 0.75. The last one, 1.5, is first limited to 1 and then
    // inverted to 0.
    const Rgb out = inv.ready(1).apply_rgb({0.25f, 0.5f, 1.5f});
    EXPECT_NEAR(out[0], 0.75f, 1e-5f);
    EXPECT_NEAR(out[2], 0.0f, 1e-5f);  // clamped to the table
    const Profile ext = rgb_profile("rgb_identity_extend");
    // With extend, the part above 1 is kept, so the identity returns 1.2 where a clamping table
    // would return 1.
    EXPECT_NEAR(ext.ready(1).apply_rgb({1.2f, 0.5f, 0.5f})[0], 1.2f, 1e-5f);
    EXPECT_NEAR(inv.ready(1).apply_rgb({1.2f, 0.5f, 0.5f})[0], 0.0f, 1e-5f);
    const Profile inv_ext = rgb_profile("rgb_invert_extend");
    // The input is limited to 1, which inverts to 0, and the excess of 0.2 is added back.
    // Continuing the slope of the table would have given -0.2 instead.
    EXPECT_NEAR(inv_ext.ready(1).apply_rgb({1.2f, 0.5f, 0.5f})[0], 0.2f, 1e-5f);
}

TEST(RgbTable, OneDimensionalTables) {
    const Profile big = rgb_profile("rgb_1d_4096");
    ASSERT_TRUE(big.rgb());
    // A table of 4096 points is reduced to 1024, while one of 1024 keeps its size.
    EXPECT_EQ(big.rgb()->grid.size, 1024u);
    // A one-dimensional table holds one entry per point, not the cube of its size.
    EXPECT_EQ(big.rgb()->grid.entries.size(), 1024u);
    const Profile exact = rgb_profile("rgb_1d_1024");
    EXPECT_EQ(exact.rgb()->grid.size, 1024u);
    // The last entry belongs to input 1, which this table inverts to 0.
    EXPECT_NEAR(exact.rgb()->grid.entries[1023][1], 0.0f, 1e-6f);
    EXPECT_NEAR(exact.ready(1).apply_rgb({0.25f, 0.25f, 0.25f})[1], 0.75f, 1e-5f);
}

TEST(RgbTable, Amounts) {
    // Amounts 0..1: lut_strength 2 at file amount 1 gives 1; strength 0 none.
    const Profile p = rgb_profile("rgb_invert");
    EXPECT_EQ(p.ready(2).rgb_amount, 1.0f);
    // With nothing to apply, the table pointer is null, so callers can tell that this step drops
    // out. A strength of NaN is treated the same way.
    EXPECT_EQ(p.ready(0).rgb, nullptr);
    EXPECT_EQ(p.ready(NAN).rgb, nullptr);
    const Profile half = rgb_profile("rgb_invert", 0.5f);
    EXPECT_EQ(half.ready(1).rgb_amount, 0.5f);
    // The table turns 0.2 into 0.8, and an amount of one half lands midway, at 0.5.
    EXPECT_NEAR(half.ready(1).apply_rgb({0.2f, 0.2f, 0.2f})[0], 0.5f, 1e-5f);
    // A NaN amount is replaced by 0 when the profile is built, so it cannot reach the blending.
    EXPECT_EQ(rgb_profile("rgb_invert", NAN).rgb()->amount, 0.0f);
}

TEST(EarlyTable, IdentityHueShiftAndVersionOne) {
    const Profile id = look_profile("look_identity");
    const Ready r = id.ready(1);
    ASSERT_TRUE(r.early);
    // The early grid is built at a fixed size, whatever the size of the table it comes from.
    EXPECT_EQ(r.early->entries.size(), EARLY_SIZE * EARLY_SIZE * EARLY_SIZE);
    for (const Rgb c : {Rgb{0.2f, 0.5f, 0.7f}, Rgb{0.6f, 0.3f, 0.1f}, Rgb{0.18f, 0.18f, 0.18f}}) {
        const Rgb out = r.apply_early(c);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k], c[k], 4e-3f) << k;
    }
    // ProPhoto above 1 keeps its excess; below 0 is lost.
    const Rgb bright = r.apply_early({3, 3, 3});
    // The input of 3 lies outside the grid, and an identity has to bring it back at about its own
    // brightness, not limited to 1.
    EXPECT_NEAR(bright[0], 3.0f, 1e-2f);

    const Profile hue = look_profile("look_hue30");
    // The hue is measured in ProPhoto, where the table turns it. The same turn would read as a
    // different angle in sRGB.
    auto pro_hue = [](const Rgb& c) {
        return color::rgb_to_hsv(scene_light::mul(scene_light::SRGB_TO_PROPHOTO, c)).hue;
    };
    const Rgb red{0.6f, 0.2f, 0.15f};
    // The plain difference of two hues is enough because the red lies near the start of the
    // circle, and a turn of 30 degrees does not cross 360.
    EXPECT_NEAR(pro_hue(hue.ready(1).apply_early(red)) - pro_hue(red), 30.0f, 2.0f);
    // Strength scales the turn itself: one half of 30 degrees is 15.
    EXPECT_NEAR(pro_hue(hue.ready(0.5f).apply_early(red)) - pro_hue(red), 15.0f, 2.0f);

    // A version-1 table acts in full even at strength 0.
    const Profile v1 = look_profile("look_v1_desaturate");
    const Rgb grey = v1.ready(0).apply_early(red);
    // Equal red and blue show that the colour is gone; the starting colour had 0.6 against 0.15.
    EXPECT_NEAR(grey[0], grey[2], 2e-3f);
}

TEST(EarlyTable, CurveAmountsAndCache) {
    const CurvePoint lift[] = {{0, 0.2f}, {1, 1}};
    auto only_curve = Profile::from_tables(std::nullopt, std::nullopt, lift);
    ASSERT_TRUE(only_curve);
    // At strength 0 a profile with nothing but a curve has no work left, so no grid is built.
    EXPECT_FALSE(only_curve->ready(0).early);
    const Ready r = only_curve->ready(1);
    ASSERT_TRUE(r.early);
    // The curve lifts black to 0.2 in its own scale. The check asks just for a clear rise, since
    // the result comes back in linear light.
    EXPECT_GT(r.apply_early({0, 0, 0})[1], 0.02f);
    // A version-1 table at strength 0 leaves its curve out.
    auto v1 = Profile::from_tables(text("look_v1_desaturate"), std::nullopt, lift);
    EXPECT_NEAR(v1->ready(0).apply_early({0, 0, 0})[0], 0.0f, 1e-6f);

    const Profile p = look_profile("look_identity", lift);
    const Ready a = p.ready(0.7f), b = p.ready(0.7f);
    // Equal pointers show that the second call took the cached grid and did not build an equal
    // one.
    EXPECT_EQ(a.early, b.early);
    const Ready c = p.ready(0.3f);
    EXPECT_NE(c.early, a.early);
    // The Ready in a still owns the first grid, so its memory cannot be reused and the pointers
    // are bound to differ after a rebuild. A Ready stays usable after the cache has moved on.
    EXPECT_NE(p.ready(0.7f).early, a.early);  // rebuilt: the cache holds one grid
    EXPECT_EQ(*p.ready(0.7f).early->entries.data(), *a.early->entries.data());
}

TEST(EarlyTable, RepeatedCurveKnotsStayFinite) {
    // Two knots share the position 0.5 with different heights. A slope taken between them would
    // divide 0.2 by zero, and the result would spread through the grid.
    const CurvePoint repeated[] = {{0, 0}, {0.5f, 0.4f}, {0.5f, 0.6f}, {1, 1}};
    auto p = Profile::from_tables(std::nullopt, std::nullopt, repeated);
    ASSERT_TRUE(p);
    for (const Rgb& e : p->ready(1).early->entries)
        for (float v : e) ASSERT_TRUE(std::isfinite(v));
}

TEST(EarlyTable, ConcurrentFirstUseDoesNotDeadlock) {
    // Renders ask from inside their own parallel loops, for two amounts that
    // keep replacing each other in the cache: a builder that stole one of
    // the outer tasks while holding the lock would wait for itself.
    const CurvePoint lift[] = {{0, 0.2f}, {1, 1}};
    const Profile p = *Profile::from_tables(std::nullopt, std::nullopt, lift);
    std::vector<std::thread> threads;
    std::atomic<int> done{0};
    // Neighbouring threads ask for opposite amounts at the same index, because t shifts the
    // parity. The cached grid is thus replaced again and again while others want it.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            tbb::parallel_for(0, 24, [&](int i) {
                const float amount = (i + t) % 2 ? 1.0f : 0.5f;
                const Ready r = p.ready(amount);
                ASSERT_TRUE(r.early);
            });
            ++done;
        });
    // A deadlock would show as a join that does not return, so the test would hang and not fail
    // with a message.
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(done.load(), 8);
    // The grid left after the contest is compared with one built by a fresh profile, which shows
    // that no mixture of the two amounts was kept.
    EXPECT_EQ(p.ready(1).early->entries,
              Profile::from_tables(std::nullopt, std::nullopt, lift)->ready(1).early->entries);
}

TEST(Profiles, FingerprintsAndTheLutStage) {
    const CurvePoint lift[] = {{0, 0.2f}, {1, 1}};
    auto a = Profile::from_tables(text("look_identity"), RgbTableText{text("rgb_identity"), 1}, lift);
    auto b = Profile::from_tables(text("look_identity"), RgbTableText{text("rgb_identity"), 1}, lift);
    auto c = Profile::from_tables(text("look_identity"), RgbTableText{text("rgb_identity"), 0.5f}, lift);
    auto d = Profile::from_tables(text("look_identity"), std::nullopt, lift);
    ASSERT_TRUE(a && b && c && d);
    // a and b are built separately, so equal fingerprints show that they depend on content and not
    // on the object. c differs in the amount alone. These lines must stay before a is moved into
    // the LUT below.
    EXPECT_EQ(a->fingerprint(), b->fingerprint());
    EXPECT_NE(a->fingerprint(), c->fingerprint());
    EXPECT_NE(a->fingerprint(), d->fingerprint());
    // A LUT that carries a profile leaves the LUT stage alone.
    const Lut3d carrying =
        Lut3d::from_profile(std::make_shared<const Profile>(std::move(*a)), std::nullopt);
    const Rgb colour{0.3f, 0.2f, 0.1f};
    // The comparison is bit by bit, since even a tiny rounding would mean that the stage had
    // touched the colour.
    EXPECT_TRUE(same_bits(pipeline::apply_lut(colour, &carrying, 1), colour));
}

TEST(Gammas, RoundTripAndSign) {
    // The inputs cover zero, values close to it where some curves have a straight part, and a
    // negative one, which must keep its sign both ways.
    for (Gamma g : {Gamma::linear, Gamma::srgb, Gamma::gamma18, Gamma::gamma22, Gamma::rec2020})
        for (float x : {0.0f, 0.001f, 0.05f, 0.5f, 1.0f, -0.3f}) {
            EXPECT_NEAR(decode(g, encode(g, x)), x, 1e-5f);
            EXPECT_EQ(std::signbit(encode(g, x)), std::signbit(x));
        }
    EXPECT_NEAR(encode(Gamma::rec2020, 1.0f), 1.0f, 1e-6f);
    // NaN passes through the curve and is not turned into a number that looks valid.
    EXPECT_TRUE(std::isnan(encode(Gamma::srgb, NAN)));
}

}  // namespace
}  // namespace orvan::profile
