// Tone-curve lists, curve stacking, Point Color entries and the key groups.

#include <gtest/gtest.h>

#include <cmath>

#include "edit/lightroom/lightroom.h"
#include "edit/stages/curves.h"

namespace orvan {
namespace {

using Items = std::vector<std::string>;

// Puts the items in as a list under the main curve's key and reads them back as points, scaled
// from levels 0..255 to 0..1.
std::vector<CurvePoint> tone_points(Items items) {
    LightroomSettings s;
    s.insert("ToneCurvePV2012", LightroomList(std::move(items)));
    return s.tone_curve_points();
}

// The size check ends this helper early on a mismatch, so the loop cannot run past the shorter
// list. It returns void because gtest's ASSERT macros need that.
void expect_points(const std::vector<CurvePoint>& got, const std::vector<CurvePoint>& want,
                   const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-5) << what << " point " << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-5) << what << " point " << i;
    }
}

// A point stays in levels here, neither scaled nor held to 0..255, so "+1, -2" is accepted. The
// whole item has to match: one sign at most, one comma and two numbers, with spaces allowed around
// them.
TEST(LightroomOps, ParsePoint) {
    const std::pair<const char*, std::optional<CurvePoint>> cases[] = {
        {"128, 140", CurvePoint{128, 140}}, {"128,140", CurvePoint{128, 140}},
        {"  128 ,  140  ", CurvePoint{128, 140}}, {"+1, -2", CurvePoint{1, -2}},
        {"++1, 2", std::nullopt}, {"128; 140", std::nullopt}, {"128", std::nullopt},
        {"1, 2, 3", std::nullopt}, {"a, 2", std::nullopt}, {"1, ", std::nullopt},
    };
    for (const auto& [item, want] : cases) EXPECT_EQ(lightroom::parse_point(item), want) << item;
}

TEST(LightroomOps, ToneCurvePoints) {
    // Level 128 raised to 150, the middle point shared by several cases.
    const CurvePoint mid{128 / 255.0f, 150 / 255.0f};
    struct Case {
        const char* what;
        Items items;
        std::vector<CurvePoint> want;
    };
    // Unreadable items are dropped, the rest are sorted by x, held to 0..1 and freed of repeated
    // x. An identity, or fewer than two points, gives an empty list. Sorting comes before the
    // clamp: 300 and 400 both become 1, and the 20 of the smaller x is kept although 400 stood
    // first in the list.
    const Case cases[] = {
        {"identity", {"0, 0", "255, 255"}, {}},
        {"three", {"0, 0", "128, 150", "255, 255"}, {{0, 0}, mid, {1, 1}}},
        {"out of order", {"255, 255", "0, 0", "128, 150"}, {{0, 0}, mid, {1, 1}}},
        {"clamped", {"0, 0", "300, -5"}, {{0, 0}, {1, 0}}},
        {"spaced alike", {"0,0", " 128 , 150 ", "255,255"}, {{0, 0}, mid, {1, 1}}},
        {"semicolon dropped", {"0, 0", "128; 150", "255, 200"}, {{0, 0}, {1, 200 / 255.0f}}},
        {"same x keeps the first", {"0, 0", "128, 150", "128, 10", "255, 255"}, {{0, 0}, mid, {1, 1}}},
        {"one point", {"0, 0", "x, 1"}, {}},
        {"nan dropped", {"0, 0", "nan, 4", "255, 100"}, {{0, 0}, {1, 100 / 255.0f}}},
        {"beyond 255 sorted first", {"400, 10", "300, 20", "0, 0"}, {{0, 0}, {1, 20 / 255.0f}}},
    };
    for (const Case& c : cases) expect_points(tone_points(c.items), c.want, c.what);

    // A text under the curve's key is not taken for a list of one item; it gives no points.
    LightroomSettings text;
    text.insert("ToneCurvePV2012", std::string("0, 0"));
    EXPECT_TRUE(text.tone_curve_points().empty());
}

// Writing multiplies by 255 and keeps the given order, so 0.1, 0.25 becomes "25.5, 63.75" at the
// end of the list. Fractions of a level must be kept or the points would move.
TEST(LightroomOps, CurveItemsInLevels) {
    const std::vector<CurvePoint> points = {{0, 0}, {0.5f, 0.5f}, {1, 1}, {0.1f, 0.25f}};
    EXPECT_EQ(lightroom::curve_items(points), (Items{"0, 0", "127.5, 127.5", "255, 255", "25.5, 63.75"}));
    // Read back through the tone conversion's reading, the same points.
    const PointCurve back = lightroom::curve_from_items(lightroom::curve_items(points));
    // The reader sorts, so the point written last comes back second, at index 1.
    ASSERT_EQ(back.used(), 4u);
    EXPECT_NEAR(back.points[1].x, 0.1f, 1e-7);
    EXPECT_NEAR(back.points[1].y, 0.25f, 1e-7);
}

// The amount bends the identity towards the look's curve: 0 leaves the identity, 1 gives the
// curve, and 2 applies it twice instead of stretching it.
TEST(LightroomOps, StackingTheLooksCurve) {
    const std::vector<CurvePoint> look_points = {{0, 0}, {0.5f, 0.7f}, {1, 1}};
    const Spline look = Spline::through_points(std::span<const CurvePoint>(look_points));
    // A spline can overshoot between its points. Values are held to 0..1 after each curve, so the
    // second one is read inside its range.
    const auto clamp = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    const auto zero = lightroom::stack_tone_curves(nullptr, look, 0);
    const auto one = lightroom::stack_tone_curves(nullptr, look, 1);
    const auto two = lightroom::stack_tone_curves(nullptr, look, 2);
    const auto half = lightroom::stack_tone_curves(nullptr, look, 0.5f);
    for (int i = 0; i < 16; ++i) {
        const float x = static_cast<float>(i) / 15.0f;
        EXPECT_EQ(zero[i].x, x);
        EXPECT_FLOAT_EQ(zero[i].y, x);
        EXPECT_FLOAT_EQ(one[i].y, clamp(look.at(x)));
        // At amount 2 the curve is read at its own clamped result, so both clamps are needed to
        // match.
        EXPECT_FLOAT_EQ(two[i].y, clamp(look.at(clamp(look.at(x)))));
        EXPECT_FLOAT_EQ(half[i].y, x + (clamp(look.at(x)) - x) * 0.5f);
    }
    // With the preset's curve, the look's curve comes after it.
    const std::vector<CurvePoint> preset_points = {{0, 0.2f}, {1, 0.8f}};
    // A preset curve from 0.2 to 0.8 makes the order visible: at x 0 the result is the look's
    // curve at 0.2, while the other order would give 0.2 itself.
    const Spline preset = Spline::through_points(std::span<const CurvePoint>(preset_points));
    const auto stacked = lightroom::stack_tone_curves(&preset, look, 1);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(stacked[i].y, clamp(look.at(clamp(preset.at(stacked[i].x)))));
}

// Joins the numbers with ", " as in a Point Color item. std::to_string writes six decimals, and it
// turns NAN and INFINITY into words, which the rejected cases below rely on.
std::string entry(std::vector<float> v) {
    std::string out;
    for (float x : v) out += (out.empty() ? "" : ", ") + std::to_string(x);
    return out;
}

// An entry is 19 numbers: hue, saturation, luminance, their three shifts, the range, and three
// groups of four for the hue, saturation and luminance ranges. The variance comes as a separate
// text.
TEST(LightroomOps, PointColorEntries) {
    std::vector<float> good = {2.5f, 0.4f, 0.6f, 0.1f, -0.2f, 0.3f, 0.5f, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const auto c = lightroom::parse_point_color(entry(good), " 0.25 ");
    ASSERT_TRUE(c);
    // The hue is stored in sixths of the circle, so 2.5 × 60 = 150 degrees.
    EXPECT_FLOAT_EQ(c->hue, 150);
    EXPECT_FLOAT_EQ(c->saturation, 0.4f);
    EXPECT_FLOAT_EQ(c->luminance, 0.6f);
    EXPECT_FLOAT_EQ(c->hue_shift, 0.1f);
    EXPECT_FLOAT_EQ(c->saturation_shift, -0.2f);
    EXPECT_FLOAT_EQ(c->luminance_shift, 0.3f);
    EXPECT_FLOAT_EQ(c->range, 0.5f);
    EXPECT_FLOAT_EQ(c->variance, 0.25f);
    EXPECT_EQ(c->hue_range, (std::array<float, 4>{1, 2, 3, 4}));
    EXPECT_EQ(c->saturation_range, (std::array<float, 4>{5, 6, 7, 8}));
    EXPECT_EQ(c->luminance_range, (std::array<float, 4>{9, 10, 11, 12}));

    // Clamps, the variance's absence and the rejections.
    std::vector<float> wild = good;
    // Shifts, range and variance are held to their limits rather than refused: 1.7 becomes 1, a
    // range of -0.2 becomes 0 and a variance of -3 becomes -1.
    wild[3] = 1.7f;
    wild[6] = -0.2f;
    const auto w = lightroom::parse_point_color(entry(wild), "-3");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->hue_shift, 1);
    EXPECT_EQ(w->range, 0);
    EXPECT_EQ(w->variance, -1);
    // A variance that is no number counts as 0, the same as none at all, and does not cost the
    // entry.
    EXPECT_EQ(lightroom::parse_point_color(entry(good), "much")->variance, 0);
    EXPECT_EQ(lightroom::parse_point_color(entry(good), std::nullopt)->variance, 0);
    struct Reject {
        std::size_t at;
        float value;
    };
    // The colour itself is not clamped: a hue outside 0..6 or a saturation or luminance outside
    // 0..1 makes the entry invalid. So does a value that is not finite at any place tried here,
    // even among the shifts, which are otherwise clamped.
    for (const Reject r : {Reject{0, 6.5f}, Reject{0, -0.1f}, Reject{1, 1.01f}, Reject{2, -1}, Reject{4, NAN},
                           Reject{9, INFINITY}}) {
        std::vector<float> bad = good;
        bad[r.at] = r.value;
        EXPECT_FALSE(lightroom::parse_point_color(entry(bad), std::nullopt)) << r.at << " " << r.value;
    }
    // The count must be exactly 19. Eighteen numbers, twenty, and nineteen with a trailing comma
    // are all refused.
    std::vector<float> short_entry(good.begin(), good.end() - 1);
    EXPECT_FALSE(lightroom::parse_point_color(entry(short_entry), std::nullopt));
    EXPECT_FALSE(lightroom::parse_point_color(entry(good) + ", 1", std::nullopt));
    EXPECT_FALSE(lightroom::parse_point_color(entry(good) + ",", std::nullopt));
}

// Swatches and variances are two lists matched by position in the file, so a swatch that is
// skipped must not move the variances of those after it.
TEST(LightroomOps, PointColorListsKeepPositionsOfSkippedSwatches) {
    // Nineteen times -1 marks a swatch that is not in use. It is left out, whereas an entry that
    // cannot be read keeps an empty place.
    const std::string unused = entry(std::vector<float>(19, -1));
    // A valid colour with all three shifts at 0. Its range of 0.5 alone changes nothing.
    std::vector<float> still = {1, 0.5f, 0.5f, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<float> moved = still;
    moved[3] = 0.4f;
    const Items items = {unused, entry(still), "garbage", entry(moved), entry(still)};
    const Items variances = {"0.9", "0", "0", "0.1"};  // one short: the last entry has none
    const auto entries = lightroom::point_colors(items, variances);
    ASSERT_EQ(entries.size(), 4u);  // the unused swatch gives none
    EXPECT_TRUE(entries[0] && entries[0]->variance == 0);
    // This is "garbage": present but empty, so a caller can tell that an entry could not be read.
    EXPECT_FALSE(entries[1]);
    ASSERT_TRUE(entries[2]);
    // This entry stood fourth among the items and gets the fourth variance. Counted by its place
    // in the result, third, it would get "0".
    EXPECT_FLOAT_EQ(entries[2]->variance, 0.1f);  // the variance of its own position
    EXPECT_TRUE(entries[3] && entries[3]->variance == 0);
    const auto used = lightroom::used_point_colors(entries);
    ASSERT_EQ(used.size(), 1u);  // all shifts and the variance 0: not used
    EXPECT_FLOAT_EQ(used[0].hue_shift, 0.4f);
    // A variance alone makes an entry used.
    const auto varied = lightroom::point_colors(Items{entry(still)}, Items{"0.5"});
    // The same colour that was left out above now counts, because its variance of 0.5 changes the
    // picture without any shift.
    EXPECT_EQ(lightroom::used_point_colors(varied).size(), 1u);
}

// Both groups are found by the start of the key. The bare "ColorGrade" and "SplitToning" go as
// well, while "Saturation" and "VignetteAmount" stay because they merely resemble the group's
// keys.
TEST(LightroomOps, KeyGroups) {
    LightroomSettings s;
    for (const char* k : {"SplitToningBalance", "ColorGradeBlending", "ColorGrade", "Saturation",
                          "PostCropVignetteAmount", "PostCropVignetteStyle", "VignetteAmount", "SplitToning"})
        s.insert(k, std::string("1"));
    lightroom::drop_split_toning_keys(s);
    std::vector<std::string> left;
    for (const auto& [k, v] : s) left.push_back(k);
    // The settings are walked in the order of their keys, not of insertion, which is why the
    // expected list is alphabetical.
    EXPECT_EQ(left, (Items{"PostCropVignetteAmount", "PostCropVignetteStyle", "Saturation", "VignetteAmount"}));
    lightroom::drop_post_crop_vignette_keys(s);
    // Saturation and VignetteAmount are left; the second is another vignette than the post-crop
    // one.
    EXPECT_EQ(s.size(), 2u);

    // The order of the four keys is fixed: hue, saturation, luminance, grey mixer. Code that picks
    // one by its index depends on it.
    EXPECT_EQ(lightroom::band_keys("Aqua"),
              (std::array<std::string, 4>{"HueAdjustmentAqua", "SaturationAdjustmentAqua", "LuminanceAdjustmentAqua",
                                          "GrayMixerAqua"}));
    std::vector<std::string> notes;
    // A note that is already in the list is not added again, and the first one keeps its place.
    for (const char* n : {"Masks", "Point Color", "Masks"}) lightroom::push_note_once(notes, n);
    EXPECT_EQ(notes, (Items{"Masks", "Point Color"}));
}

}  // namespace
}  // namespace orvan
