/*
 * Checks how the settings record is written as TOML and read back, in the look form, with filled
 * arrays spread over lines, and in the compact form, with arrays on one line. Reading takes two
 * steps, toml_form::parse for the syntax and EditParams::deserialize_value for keys and types; the
 * local read joins them. Round trips are compared as raw bytes and as text, and the independent
 * reader tomllib has to agree on what the texts mean. The later tests fix which loose forms are
 * accepted, how odd curves and colors are cleaned, and the exact error messages.
 */
#include "edit/settings/params_toml.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "edit/settings/tests/swatch.h"
#include "tests/tomllib_oracle.h"

namespace orvan {
namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

// Stricter than comparing the floats: it tells -0.0 from 0.0 and lets a NaN equal itself when the
// bits agree.
bool same_bytes(const EditParams& a, const EditParams& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A syntax error and a settings error come back in the same type. A failed parse has no root to
// read, hence the early return.
toml_form::Result<EditParams> read(const std::string& text) {
    auto doc = toml_form::parse(text);
    if (!doc) return std::unexpected(doc.error());
    return EditParams::deserialize_value(doc->root);
}

using testing_swatch::swatch;

// A record with every kind of field away from its default.
EditParams busy() {
    EditParams p;
    // Each value field adds 0.37 before it is stored: the first gets about -4.93, the next about
    // -4.56. Neighbours thus differ, and two fields that were swapped on the way out or in would
    // show.
    float v = -5.3f;
    for (const FieldInfo& f : EditParams::fields())
        if (f.kind == FieldKind::value) p.set_value_at(f.offset, v += 0.37f);
    p.tone_curve = {0.05f, 0.3f, 0.5f, 0.7f, 0.95f};
    p.orange = {1, -0.5f, 0.25f, 12};
    p.magenta = {-3, 0, 0, 0.1f};
    p.curve_red = PointCurve::from_points(std::vector<CurvePoint>{{0, 0.1f}, {0.5f, 0.6f}, {1, 1}});
    p.curve_blue.count = 1;
    p.curve_blue.points[0] = {0.3f, 0.7f};
    // The slots in use start at 0 without a gap. Reading packs them that way, so a gap here would
    // come back closed and fail the byte comparison.
    p.point_colors.slots[0] = swatch(30, 0.5f);
    p.point_colors.slots[1] = swatch(200, -1);
    p.point_colors.slots[1].variance = 0.25f;
    return p;
}

// Tests floating values only; for any other kind the answer comes from its elements and members,
// down through nested arrays and tables.
bool all_finite(const toml_form::Value& v) {
    if (v.kind() == toml_form::Kind::floating) return std::isfinite(v.as_double());
    for (const auto& e : v.elements())
        if (!all_finite(e)) return false;
    for (const auto& m : v.members())
        if (!all_finite(m.value)) return false;
    return true;
}

// ---- writing ----

TEST(EditParamsToml, DefaultLookForm) {
    const std::string text = params::edit_params_to_toml(EditParams::defaults());
    EXPECT_EQ(
        text.substr(0, 79),
        "exposure_ev = 0.0\ntemperature = 0.0\ntint = 0.0\ncontrast = 1.0\nsaturation = 1.0\n");
    EXPECT_NE(text.find("tone_curve = [\n    0.0,\n    0.25,\n    0.5,\n    0.75,\n    1.0,\n]\n"),
              std::string::npos);
    for (const char* curve : {"curve_master", "curve_red", "curve_green", "curve_blue"})
        EXPECT_NE(text.find(std::string(curve) + " = []\n"), std::string::npos) << curve;
    // These two are left out at their defaults: a metered_ev of zero and a list with no slot in
    // use.
    EXPECT_EQ(text.find("metered_ev"), std::string::npos);
    EXPECT_EQ(text.find("point_colors"), std::string::npos);
    // The plain keys end at diffusion_warmth; the bands follow in order.
    const std::size_t last_plain = text.find("diffusion_warmth = 0.0\n");
    const std::size_t red = text.find(
        "\n[red]\nhue = 0.0\nsaturation = 0.0\nluminance = 0.0\n"
        "hue_by_lightness = 0.0\n");
    // npos is the largest size there is, so a missing red table would pass the less-than check
    // below unless it is caught here.
    ASSERT_NE(last_plain, std::string::npos);
    ASSERT_NE(red, std::string::npos);
    // In TOML a plain key after a table header belongs to that table, so the plain settings must
    // be written before the bands.
    EXPECT_LT(last_plain, red);
    EXPECT_EQ(text.find('['), text.find("tone_curve = [") + 13);
    std::size_t at = red;
    for (const char* band : {"orange", "yellow", "green", "aqua", "blue", "purple", "magenta"}) {
        const std::size_t next = text.find(std::string("\n[") + band + "]\n");
        // A missing band gives npos and passes its own check, but then the next band can't lie
        // beyond npos and fails. For the last band the key count below does this.
        EXPECT_GT(next, at) << band;
        at = next;
    }
    EXPECT_EQ(text.back(), '\n');
    EXPECT_NE(text.substr(text.size() - 2), "\n\n");
    // Every one of the 130 keys but metered_ev and point_colors is there.
    std::size_t keys = 0;
    for (const FieldInfo& f : EditParams::fields()) {
        // A key is looked for in three places: at the start of a line, at the start of the text,
        // which has no line feed before it, and as a table header. The leading line feed keeps a
        // key from matching the end of a longer one.
        const bool bare = text.find("\n" + std::string(f.key) + " = ") != std::string::npos ||
                          text.rfind(std::string(f.key) + " = ", 0) == 0 ||
                          text.find("[" + std::string(f.key) + "]") != std::string::npos;
        if (bare) ++keys;
    }
    EXPECT_EQ(keys, EditParams::FIELD_COUNT - 2);
}

TEST(EditParamsToml, DefaultsRoundTripByteForByte) {
    for (auto write : {params::edit_params_to_toml, params::edit_params_to_toml_compact}) {
        const std::string text = write(EditParams::defaults());
        auto back = read(text);
        ASSERT_TRUE(back) << back.error().text();
        EXPECT_TRUE(same_bytes(*back, EditParams::defaults()));
        EXPECT_EQ(write(*back), text);
    }
}

TEST(EditParamsToml, BusyRecordRoundTrips) {
    const EditParams p = busy();
    for (auto write : {params::edit_params_to_toml, params::edit_params_to_toml_compact}) {
        const std::string text = write(p);
        auto back = read(text);
        ASSERT_TRUE(back) << back.error().text();
        EXPECT_TRUE(same_bytes(*back, p));
        EXPECT_EQ(write(*back), text);
    }
}

TEST(EditParamsToml, TextsReadTheSameInTomllib) {
    for (const EditParams& p : {EditParams::defaults(), busy()}) {
        const std::string look = params::edit_params_to_toml(p);
        const std::string compact = params::edit_params_to_toml_compact(p);
        const std::string ours = testing_oracle::own_canonical(look);
        EXPECT_EQ(testing_oracle::own_canonical(compact), ours);
        EXPECT_EQ(testing_oracle::tomllib_canonical(look), ours);
        EXPECT_EQ(testing_oracle::tomllib_canonical(compact), ours);
    }
}

TEST(EditParamsToml, CompactFormKeepsArraysOnOneLine) {
    EditParams p;
    p.curve_master = PointCurve::from_points(std::vector<CurvePoint>{{0, 0}, {0.5f, 0.4f}, {1, 1}});
    const std::string text = params::edit_params_to_toml_compact(p);
    EXPECT_NE(text.find("tone_curve = [0.0, 0.25, 0.5, 0.75, 1.0]\n"), std::string::npos);
    // 0.4f is written as 0.4, the short form that reads back to the same float, and not with the
    // digits of its double value.
    EXPECT_NE(text.find("curve_master = [[0.0, 0.0], [0.5, 0.4], [1.0, 1.0]]\n"),
              std::string::npos);
    const std::string look = params::edit_params_to_toml(p);
    EXPECT_NE(look.find("curve_master = [\n    [\n    0.0,\n    0.0,\n],\n    [\n    0.5,\n"),
              std::string::npos);
}

TEST(EditParamsToml, MeteredEvLeftOutAtZero) {
    EditParams p;
    // -0.0f compares equal to zero, so it is left out as well and comes back as plain 0.0. Here
    // the round trip keeps the value but not the sign bit.
    p.metered_ev = -0.0f;
    const std::string text = params::edit_params_to_toml(p);
    EXPECT_EQ(text.find("metered_ev"), std::string::npos);
    auto back = read(text);
    ASSERT_TRUE(back);
    EXPECT_FALSE(std::signbit(back->metered_ev));
    p.metered_ev = 0.5f;
    EXPECT_NE(params::edit_params_to_toml(p).find("metered_ev = 0.5\n"), std::string::npos);
    auto by_hand = read("metered_ev = 0\n");
    ASSERT_TRUE(by_hand);
    EXPECT_EQ(by_hand->metered_ev, 0);
}

TEST(EditParamsToml, PointCurveCountWritten) {
    struct Case {
        float count;
        std::size_t written;
    } cases[] = {{20, 16}, {2.7f, 2}, {3.7f, 3}, {-1, 0}, {NaN, 0}, {16, 16}};
    for (const Case& c : cases) {
        EditParams p;
        p.curve_master.count = c.count;
        for (std::size_t i = 0; i < 16; ++i)
            p.curve_master.points[i] = {static_cast<float>(i) / 15, 0.5f};
        // The text is parsed without read, because reading cleans curves and could change the
        // number of points. This counts what the writer put out: 2.7 is cut to 2, 20 is held to
        // 16.
        auto doc = toml_form::parse(params::edit_params_to_toml_compact(p));
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->root.find("curve_master")->elements().size(), c.written) << c.count;
    }
}

TEST(EditParamsToml, PointColorsWrittenForSlotsInUse) {
    EditParams p;
    p.point_colors.slots[2] = swatch(10, 1);
    p.point_colors.slots[5] = swatch(50, 0);
    p.point_colors.slots[5].variance = 0.5f;  // variance alone counts as in use
    p.point_colors.slots[6] = swatch(70, 0);  // not in use
    const std::string text = params::edit_params_to_toml(p);
    std::size_t tables = 0;
    for (std::size_t at = text.find("[[point_colors]]"); at != std::string::npos;
         at = text.find("[[point_colors]]", at + 1))
        ++tables;
    EXPECT_EQ(tables, 2u);
    EXPECT_NE(text.find("\n[[point_colors]]\nhue = 10.0\nsaturation = 0.5\nluminance = 0.25\n"
                        "range = 1.0\nhue_shift = 1.0\nsaturation_shift = 0.0\n"
                        "luminance_shift = 0.0\nvariance = 0.0\nhue_range = [\n    0.1,\n"),
              std::string::npos);
    // The tables come after the last band.
    EXPECT_LT(text.find("[magenta]"), text.find("[[point_colors]]"));
    auto back = read(text);
    ASSERT_TRUE(back) << back.error().text();
    // Slots 2 and 5 come back as 0 and 1: the text holds a list without slot numbers, so the gaps
    // are lost.
    EXPECT_EQ(back->point_colors.slots[0], p.point_colors.slots[2]);
    EXPECT_EQ(back->point_colors.slots[1], p.point_colors.slots[5]);
    for (std::size_t i = 2; i < 8; ++i) EXPECT_EQ(back->point_colors.slots[i], PointColor{});
}

// Calls the writers for single fields directly, with keys that the record doesn't have. The
// curve's count of 3.7 lets three of its five points out, and the -0.0 keeps its sign in the text.
TEST(EditParamsToml, FieldLineWriters) {
    toml_form::Writer w(toml_form::Style::compact);
    params::toml_doc_field_f32(w, "a", 0.1f);
    params::toml_doc_field_f32x4(w, "four", {1, 0.25f, -0.0f, 3});
    params::toml_doc_field_f32x5(w, "five", {0, 0.25f, 0.5f, 0.75f, 1});
    PointCurve c;
    c.count = 3.7f;
    for (std::size_t i = 0; i < 5; ++i) c.points[i] = {0.25f * static_cast<float>(i), 1};
    params::toml_doc_field_point_curve(w, "curve", c);
    params::toml_doc_field_color_band(w, "band", {1, 2, 3, 4});
    PointColors pcs;
    pcs.slots[5] = swatch(50, 0);
    pcs.slots[5].variance = 2;  // in use through its variance alone
    params::toml_doc_field_point_colors(w, "pcs", pcs);
    EXPECT_EQ(w.finish(),
              "a = 0.1\nfour = [1.0, 0.25, -0.0, 3.0]\nfive = [0.0, 0.25, 0.5, 0.75, 1.0]\n"
              "curve = [[0.0, 1.0], [0.25, 1.0], [0.5, 1.0]]\n\n[band]\nhue = 1.0\n"
              "saturation = 2.0\nluminance = 3.0\nhue_by_lightness = 4.0\n\n[[pcs]]\n"
              "hue = 50.0\nsaturation = 0.5\nluminance = 0.25\nrange = 1.0\nhue_shift = 0.0\n"
              "saturation_shift = 0.0\nluminance_shift = 0.0\nvariance = 2.0\n"
              "hue_range = [0.1, 0.2, 0.3, 0.4]\nsaturation_range = [1.0, 2.0, 3.0, 4.0]\n"
              "luminance_range = [-1.0, -2.0, -3.0, -4.0]\n");
}

// A non-finite setting would make the saved look unreadable: it is written
// as the field's default instead.
TEST(EditParamsToml, NonFiniteValuesWriteDefaults) {
    // Each group is repaired in its own way. A plain value takes the field's default, 1 for
    // contrast and 20 for halation_radius. In a band the bad number becomes 0 and its neighbour
    // 0.5 stays. A curve loses the bad point, so a count of 3 becomes 2. The first swatch has no
    // other shift once its NaN is replaced, so it is dropped and the second moves up to slot 0.
    EditParams p;
    p.exposure_ev = NaN;
    p.contrast = INF;
    p.halation_radius = -INF;
    p.metered_ev = NaN;
    p.tone_curve[2] = NaN;
    p.red.hue = INF;
    p.red.saturation = 0.5f;
    p.curve_green.count = 3;
    p.curve_green.points[0] = {0, 0};
    p.curve_green.points[1] = {NaN, 0.5f};
    p.curve_green.points[2] = {1, 1};
    p.point_colors.slots[0] = swatch(10, NaN);  // in use only through the NaN
    p.point_colors.slots[1] = swatch(20, 1);
    p.point_colors.slots[1].luminance_range[3] = -INF;  // a range value
    for (auto write : {params::edit_params_to_toml, params::edit_params_to_toml_compact}) {
        const std::string text = write(p);
        auto doc = toml_form::parse(text);
        ASSERT_TRUE(doc);
        // TOML has its own words for nan and inf, so a text that parses may still hold them; the
        // tree has to be searched.
        EXPECT_TRUE(all_finite(doc->root)) << text;
        auto back = read(text);
        ASSERT_TRUE(back) << back.error().text();
        EXPECT_EQ(back->exposure_ev, 0);
        EXPECT_EQ(back->contrast, 1);
        EXPECT_EQ(back->halation_radius, 20);
        EXPECT_EQ(back->metered_ev, 0);
        EXPECT_EQ(back->tone_curve, EditParams::defaults().tone_curve);
        EXPECT_EQ(back->red, (ColorBand{0, 0.5f, 0, 0}));
        EXPECT_EQ(back->curve_green.count, 2);
        EXPECT_EQ(back->curve_green.points[1], (CurvePoint{1, 1}));
        EXPECT_EQ(back->point_colors.slots[0].hue, 20);
        EXPECT_EQ(back->point_colors.slots[0].luminance_range[3], 0);
        EXPECT_EQ(back->point_colors.slots[1], PointColor{});
        EXPECT_EQ(testing_oracle::tomllib_canonical(text), testing_oracle::own_canonical(text));
    }
}

// ---- reading ----

TEST(EditParamsToml, EmptyTableReadsDefaults) {
    auto p = read("");
    ASSERT_TRUE(p);
    EXPECT_TRUE(same_bytes(*p, EditParams::defaults()));
}

TEST(EditParamsToml, AcceptedForms) {
    // Whole numbers are taken for floats. A band may be an array filled from the front, so red
    // gets hue and saturation and zeros for the rest, or a table that names some fields. A point
    // color may be an array of all eleven fields in order, with 8 as the variance, or a table with
    // every field named.
    auto p = read(
        "contrast = 1\nred = [0.1, 0.2]\nblue = { luminance = -1 }\n"
        "tone_curve = [0, 0.2, 0.5, 0.8, 1]\n"
        "point_colors = [[1, 2, 3, 4, 5, 6, 7, 8, [1, 2, 3, 4], [5, 6, 7, 8], [9, 10, 11, 12]], "
        "{ hue = 9, saturation = 0, luminance = 0, range = 0, hue_shift = 0, saturation_shift = 0, "
        "luminance_shift = 0, variance = 0, hue_range = [0, 0, 0, 0], saturation_range = [0, 0, 0, "
        "0], luminance_range = [0, 0, 0, 0] }]\n");
    ASSERT_TRUE(p) << p.error().text();
    EXPECT_EQ(p->contrast, 1.0f);
    EXPECT_EQ(p->red, (ColorBand{0.1f, 0.2f, 0, 0}));
    EXPECT_EQ(p->blue, (ColorBand{0, 0, -1, 0}));
    EXPECT_EQ(p->tone_curve, (std::array<float, 5>{0, 0.2f, 0.5f, 0.8f, 1}));
    EXPECT_EQ(p->point_colors.slots[0].variance, 8);
    EXPECT_EQ(p->point_colors.slots[0].luminance_range[3], 12);
    EXPECT_EQ(p->point_colors.slots[1], PointColor{});  // all shifts 0: no slot
}

TEST(EditParamsToml, TenPointColorsKeepEight) {
    // Each entry needs its shift of 1 to count as in use; without it none would take a slot.
    // Entries 8 and 9 find no slot left and are dropped without an error.
    std::string text;
    for (int i = 0; i < 10; ++i)
        text += fmt::format(
            "[[point_colors]]\nhue = {}\nsaturation = 0\nluminance = 0\nrange = 0\nhue_shift = 1\n"
            "saturation_shift = 0\nluminance_shift = 0\nvariance = 0\nhue_range = [0, 0, 0, 0]\n"
            "saturation_range = [0, 0, 0, 0]\nluminance_range = [0, 0, 0, 0]\n",
            i);
    auto p = read(text);
    ASSERT_TRUE(p) << p.error().text();
    for (int i = 0; i < 8; ++i) EXPECT_EQ(p->point_colors.slots[i].hue, i);
}

TEST(EditParamsToml, PointCurvesCleaned) {
    // Twenty points run from x = 0.1 to 0.1 + 19 * 0.04 = 0.86. They are resampled to sixteen
    // evenly spaced ones between the same ends, not cut off: keeping the first sixteen would end
    // at 0.7.
    std::string twenty = "curve_red = [";
    for (int i = 0; i < 20; ++i) twenty += fmt::format("[{}, {}], ", 0.1 + i * 0.04, 0.5);
    twenty += "]\n";
    // Six points become three. They are sorted by x; 0.2000001 is too close to 0.2, and the
    // earlier one in the text stays; [1.5, -1] is clamped to (1, 0); the points with nan and inf
    // are dropped.
    auto p =
        read(twenty +
             "curve_master = [[0.5, 0.4], [0.2, 0.1], [0.2000001, 0.9], [1.5, -1], [nan, 0.3], "
             "[0.7, inf]]\ncurve_green = []\n");
    ASSERT_TRUE(p) << p.error().text();
    const PointCurve& m = p->curve_master;
    EXPECT_EQ(m.count, 3);
    EXPECT_EQ(m.points[0], (CurvePoint{0.2f, 0.1f}));
    EXPECT_EQ(m.points[1], (CurvePoint{0.5f, 0.4f}));
    EXPECT_EQ(m.points[2], (CurvePoint{1, 0}));
    EXPECT_EQ(m.points[3], CurvePoint{});
    const PointCurve& r = p->curve_red;
    EXPECT_EQ(r.count, 16);
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(r.points[i].x, 0.1f + (0.86f - 0.1f) * static_cast<float>(i) / 15) << i;
        EXPECT_NEAR(r.points[i].y, 0.5f, 1e-6f);
    }
    EXPECT_EQ(p->curve_green, PointCurve{});
}

struct ErrorCase {
    const char* name;
    const char* text;
    const char* error;
};

class EditParamsErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(EditParamsErrors, PlainFormWithKeyPath) {
    auto p = read(GetParam().text);
    ASSERT_FALSE(p);
    EXPECT_EQ(p.error().text(), GetParam().error);
}

// The last line of a message gives the path of keys down to the fault, such as aqua.hue; a
// position inside an array isn't given, so a bad curve point is reported under curve_red. Lengths
// are strict in different ways: a band may be short but not long, while the tone row, a curve
// point and a color's range need their exact length. A point color, unlike a band, must have all
// its fields. In the last case zeta comes first in the text, but blacks is first in byte order.
INSTANTIATE_TEST_SUITE_P(
    EditParamsToml, EditParamsErrors,
    testing::Values(
        ErrorCase{"string_float", "contrast = \"high\"\n",
                  "invalid type: string \"high\", expected f32\nin `contrast`\n"},
        ErrorCase{"boolean_float", "fade = true\n",
                  "invalid type: boolean `true`, expected f32\nin `fade`\n"},
        ErrorCase{"tone_short", "tone_curve = [0, 0.25, 0.5, 1]\n",
                  "invalid length 4, expected an array of length 5\nin `tone_curve`\n"},
        ErrorCase{"tone_long", "tone_curve = [0, 0.2, 0.4, 0.6, 0.8, 1]\n",
                  "invalid length 6, expected fewer elements in array\nin `tone_curve`\n"},
        ErrorCase{"band_long", "red = [1, 2, 3, 4, 5]\n",
                  "invalid length 5, expected fewer elements in array\nin `red`\n"},
        ErrorCase{"band_type", "red = 0.5\n",
                  "invalid type: floating point `0.5`, expected struct ColorBand\nin `red`\n"},
        ErrorCase{"band_key", "[red]\nhue = 1\nchroma = 2\n",
                  "unknown field `chroma`, expected one of `hue`, `saturation`, `luminance`, "
                  "`hue_by_lightness`\nin `red`\n"},
        ErrorCase{"band_value", "[aqua]\nhue = 'x'\n",
                  "invalid type: string \"x\", expected f32\nin `aqua.hue`\n"},
        ErrorCase{"curve_type", "curve_red = 1\n",
                  "invalid type: integer `1`, expected a sequence\nin `curve_red`\n"},
        ErrorCase{"curve_point_short", "curve_red = [[0, 0], [1]]\n",
                  "invalid length 1, expected an array of length 2\nin `curve_red`\n"},
        ErrorCase{"curve_point_long", "curve_red = [[0, 0, 1]]\n",
                  "invalid length 3, expected fewer elements in array\nin `curve_red`\n"},
        ErrorCase{"curve_point_type", "curve_red = [\"a\"]\n",
                  "invalid type: string \"a\", expected an array of length 2\nin `curve_red`\n"},
        ErrorCase{"colors_type", "point_colors = {}\n",
                  "invalid type: map, expected a sequence\nin `point_colors`\n"},
        ErrorCase{"color_type", "point_colors = [1]\n",
                  "invalid type: integer `1`, expected struct PointColor\nin `point_colors`\n"},
        ErrorCase{"color_missing", "[[point_colors]]\nhue = 1\n",
                  "missing field `saturation`\nin `point_colors`\n"},
        ErrorCase{"color_key", "[[point_colors]]\nhue_shfit = 1\n",
                  "unknown field `hue_shfit`, expected one of `hue`, `saturation`, `luminance`, "
                  "`range`, `hue_shift`, `saturation_shift`, `luminance_shift`, `variance`, "
                  "`hue_range`, `saturation_range`, `luminance_range`\nin `point_colors`\n"},
        ErrorCase{"color_range",
                  "[[point_colors]]\nhue = 0\nsaturation = 0\nluminance = 0\nrange = 0\n"
                  "hue_shift = 1\nsaturation_shift = 0\nluminance_shift = 0\nvariance = 0\n"
                  "hue_range = [0, 0, 0]\nsaturation_range = [0, 0, 0, 0]\n"
                  "luminance_range = [0, 0, 0, 0]\n",
                  "invalid length 3, expected an array of length 4\nin `point_colors.hue_range`\n"},
        ErrorCase{"color_positional_short", "point_colors = [[1, 2, 3]]\n",
                  "invalid length 3, expected struct PointColor with 11 elements\nin "
                  "`point_colors`\n"},
        ErrorCase{"first_bad_key_in_byte_order", "zeta = 1\nblacks = 'x'\n",
                  "invalid type: string \"x\", expected f32\nin `blacks`\n"}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

TEST(EditParamsToml, UnknownKeyNamesAllKeys) {
    // Keys are matched by exact case, so the capital E makes this one unknown.
    auto p = read("Exposure_ev = 1\n");
    ASSERT_FALSE(p);
    const std::string& m = p.error().message;
    EXPECT_EQ(
        m.rfind("unknown field `Exposure_ev`, expected one of `exposure_ev`, `temperature`, ", 0),
        0u);
    EXPECT_NE(m.find("`halation_threshold`, `red`, `orange`, "), std::string::npos);
    EXPECT_NE(m.find("`diffusion_warmth`, `point_colors`"), std::string::npos);
    EXPECT_EQ(m.substr(m.size() - 14), "`point_colors`");
    // An unknown key at the top has no path above it, so the text lacks the closing line that
    // names one.
    EXPECT_EQ(p.error().text(), m + "\n");
    auto by_key = EditParams::field_from_str("Exposure_ev");
    ASSERT_FALSE(by_key);
    EXPECT_EQ(by_key.error().message, m);
    EXPECT_EQ(EditParams::field_from_str("point_colors"), 129u);
    EXPECT_EQ(PointColor::field_index("luminance_range"), 10u);
    auto colour_key = PointColor::field_index("hue_shfit");
    ASSERT_FALSE(colour_key);
    EXPECT_EQ(colour_key.error().message,
              "unknown field `hue_shfit`, expected one of `hue`, `saturation`, `luminance`, "
              "`range`, `hue_shift`, `saturation_shift`, `luminance_shift`, `variance`, "
              "`hue_range`, `saturation_range`, `luminance_range`");
}

}  // namespace
}  // namespace orvan
