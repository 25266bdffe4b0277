/*
 * Checks the settings record itself: its defaults, the table that describes its fields, and the
 * small types for curves and picked colors. The table gives a key, an offset and a kind for each
 * field, and values can be reached through those offsets, so the tests hold it against the layout
 * of the record. The curve and color tests feed in NaN, infinite and overlong input, and follow
 * one blend through several weights.
 */
#include "edit/settings/params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>

#include "edit/settings/tests/swatch.h"

namespace orvan {
namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

TEST(EditParamsDefaults, AreNeutral) {
    const EditParams& d = EditParams::defaults();
    EXPECT_EQ(d.tone_curve, (std::array<float, 5>{0, 0.25f, 0.5f, 0.75f, 1}));
    for (const PointCurve* c : {&d.curve_master, &d.curve_red, &d.curve_green, &d.curve_blue})
        EXPECT_EQ(*c, PointCurve{});
    EXPECT_TRUE(d.point_colors.is_empty());
    EXPECT_EQ(d.film_amount, 0);
    EXPECT_EQ(d.contrast, 1);
    EXPECT_EQ(d.shadow_hue, 200);
    EXPECT_EQ(d.halation_threshold, 2.5f);
    EXPECT_EQ(d.vignette_style, 1);
    EXPECT_EQ(d.film_frame, 36);
    EXPECT_EQ(d.reserved, (std::array<float, 3>{}));
    // The shared copy and a value-built record are the same bytes.
    const EditParams v{};
    EXPECT_EQ(std::memcmp(&d, &v, sizeof v), 0);
    EXPECT_EQ(&EditParams::defaults(), &d);
}

// The variable end holds the byte where the next field must start. As each offset has to equal it,
// a gap, an overlap or a swap in the table fails at the field concerned, and the total at the end
// must fill the whole record.
TEST(EditParamsFields, CoverTheRecordInOrder) {
    const auto fields = EditParams::fields();
    std::set<std::string_view> keys;
    std::size_t values = 0;
    std::size_t end = 0;  // the byte after the previous field
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const FieldInfo& f = fields[i];
        EXPECT_TRUE(keys.insert(f.key).second) << f.key;
        EXPECT_EQ(EditParams::field_index(f.key), i);
        // The reserved array has three floats, 3 * 4 = 12 bytes, that lie in the record but have
        // no entry in the table.
        if (f.key == "point_colors") end += 12;  // the reserved floats
        EXPECT_EQ(f.offset, end) << f.key;
        switch (f.kind) {
            case FieldKind::value:
                end += 4, ++values;
                break;
            case FieldKind::band:
                end += sizeof(ColorBand);
                break;
            case FieldKind::tone_row:
                end += 20;
                break;
            case FieldKind::point_curve:
                end += sizeof(PointCurve);
                break;
            case FieldKind::point_colors:
                end += sizeof(PointColors);
                break;
        }
    }
    EXPECT_EQ(end, sizeof(EditParams));
    // With 8 bands, 1 tone row, 4 point curves and the point colors this makes 130 fields.
    EXPECT_EQ(values, 116u);
    EXPECT_EQ(fields.front().key, "exposure_ev");
    EXPECT_EQ(fields.back().key, "point_colors");
    EXPECT_EQ(EditParams::field_index("Exposure_ev"), std::nullopt);
    EXPECT_EQ(EditParams::field_index(""), std::nullopt);
}

TEST(EditParamsFields, ValueAccessByOffset) {
    EditParams p;
    p.set_value_at(offsetof(EditParams, whites), 0.75f);
    EXPECT_EQ(p.whites, 0.75f);
    EXPECT_EQ(p.value_at(offsetof(EditParams, grain_size)), 1);
    EditParams q = EditParams::from_floats(p.as_floats());
    EXPECT_EQ(std::memcmp(&p, &q, sizeof p), 0);
}

// The count is a float and may hold anything. It has to be bounded before it becomes an integer,
// as converting NaN, infinity or -1 to an unsigned type is undefined in C++.
TEST(PointCurveUsed, TruncatesAndBounds) {
    struct Case {
        float count;
        std::size_t used;
    } cases[] = {{0, 0},
                 {2.7f, 2},
                 {16, 16},
                 {20, 16},
                 {-1, 0},
                 {NaN, 0},
                 {std::numeric_limits<float>::infinity(), 16}};
    for (const Case& c : cases) {
        PointCurve pc;
        pc.count = c.count;
        EXPECT_EQ(pc.used(), c.used) << c.count;
    }
}

using testing_swatch::swatch;

TEST(PointColorsList, PacksEntriesInUse) {
    std::vector<PointColor> list;
    // Entries 0, 3, 6 and 9 have no shift and are left out, which leaves six from this loop.
    for (int i = 0; i < 10; ++i) list.push_back(swatch(float(i), i % 3 == 0 ? 0.0f : 1.0f));
    list.push_back(swatch(99, 0, NaN));  // a NaN shift counts as in use
    const PointColors pcs = PointColors::from_list(list);
    // In use: 1 2 4 5 7 8 and the NaN one; slots hold them in order.
    const float hues[] = {1, 2, 4, 5, 7, 8, 99};
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(pcs.slots[i].hue, hues[i]);
    EXPECT_EQ(pcs.slots[7], PointColor{});
    EXPECT_FALSE(pcs.is_empty());

    std::vector<PointColor> many(12, swatch(5, 1));
    many[8].hue = 77;
    const PointColors full = PointColors::from_list(many);
    for (const PointColor& c : full.slots) EXPECT_EQ(c.hue, 5);  // the ninth is dropped

    EXPECT_TRUE(PointColors::from_list({}).is_empty());
    EXPECT_FALSE(PointColors::from_list({}).toml_kind());
    EXPECT_TRUE(full.toml_kind());
    PointColors with_nan;
    // Only the last slot is in use, and only through its NaN, so a check that stopped early would
    // miss it.
    with_nan.slots[7].saturation_shift = NaN;
    EXPECT_FALSE(with_nan.is_empty());
}

TEST(PointColorsBlend, PairsSlotsByNumber) {
    PointColors a, b;
    a.slots[0] = swatch(10, 1);                              // first side only
    b.slots[1] = swatch(20, 1);                              // second side only
    a.slots[2] = swatch(30, 1), b.slots[2] = swatch(30, 3);  // same pick
    b.slots[2].range = 3;
    a.slots[3] = swatch(40, 1), b.slots[3] = swatch(50, 1);  // different picks

    // At weight 0.25 a pick on one side alone scales its shift: 1 * 0.75 for the first side, 1 *
    // 0.25 for the second. The same pick on both sides interpolates, 1 + 0.25 * (3 - 1) = 1.5.
    // Different picks aren't mixed: the first fades out by one half, 1 - 2 * 0.25 = 0.5, and then
    // the second fades in.
    const PointColors r = PointColors::blend(a, b, 0.25f);
    EXPECT_EQ(r.slots[0].hue, 10);
    EXPECT_EQ(r.slots[0].hue_shift, 0.75f);
    EXPECT_EQ(r.slots[0].hue_range, a.slots[0].hue_range);
    EXPECT_EQ(r.slots[1].hue, 20);
    EXPECT_EQ(r.slots[1].hue_shift, 0.25f);
    EXPECT_EQ(r.slots[2].hue_shift, 1.5f);
    EXPECT_EQ(r.slots[2].range, 1.5f);
    EXPECT_EQ(r.slots[3].hue, 40);
    EXPECT_EQ(r.slots[3].hue_shift, 0.5f);
    EXPECT_EQ(r.slots[4], PointColor{});

    // At one half the different picks fade to nothing and the slots close up.
    const PointColors h = PointColors::blend(a, b, 0.5f);
    EXPECT_EQ(h.slots[2].hue, 30);
    EXPECT_EQ(h.slots[3], PointColor{});
    const PointColors late = PointColors::blend(a, b, 0.75f);
    EXPECT_EQ(late.slots[3].hue, 50);
    EXPECT_EQ(late.slots[3].hue_shift, 0.5f);
}

TEST(PointColorsBlend, SamePickKeptAsItIs) {
    // A hue beyond the float range reads as infinity; two equal infinite
    // picks must not interpolate into NaN.
    const float inf = std::numeric_limits<float>::infinity();
    PointColors a, b;
    a.slots[0] = swatch(inf, 1), b.slots[0] = swatch(inf, 3);
    const PointColors r = PointColors::blend(a, b, 0.5f);
    EXPECT_EQ(r.slots[0].hue, inf);
    EXPECT_EQ(r.slots[0].saturation, a.slots[0].saturation);
    // The pick stays fixed while its shift still blends, halfway from 1 to 3.
    EXPECT_EQ(r.slots[0].hue_shift, 2);
}

}  // namespace
}  // namespace orvan
