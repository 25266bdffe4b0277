// The slider spec's two conversions and its value text, for the four kinds,
// and the track's accent bar and colour bands.

#include "sliders/spec.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/headless.h"
#include "sliders/colours.h"
#include "sliders/track.h"

namespace orvan::sliders {
namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

constexpr SliderSpec LINEAR = SliderSpec::linear(0, 1);
constexpr SliderSpec CENTRED = SliderSpec::centred(-1, 0, 1);
// Here and in CONTRAST the two sides of the centre differ in length (0.5 and 2 here), so a
// conversion that used one scale for both sides would fail on these specs while still passing on
// CENTRED.
constexpr SliderSpec ASYMMETRIC = SliderSpec::centred(-0.5f, 0, 2);
constexpr SliderSpec CONTRAST = SliderSpec::centred(0.25f, 1, 2.5f);
constexpr SliderSpec LOG = SliderSpec::log();
constexpr SliderSpec EXPOSURE = SliderSpec::units(-5, 5, 2, " EV");
constexpr SliderSpec WHOLE = SliderSpec::units(0, 100, 0);

// Serves both directions: one test feeds the value and expects the position, the other feeds the
// position and expects the value.
struct Conversion {
    const char* name;
    SliderSpec spec;
    float value;
    float position;
};

// Values beyond the range clamp to its ends. A centred position measures the distance from the
// centre against the side it lies on: for ASYMMETRIC, -0.25 is half of the lower 0.5 and gives
// -50. The log scale runs downwards from 16 at position 1 to 1 at position 100, so 4, halfway
// between them in powers, lies at 1 + 99 / 2 = 50.5. Zero and negative values take position 0,
// which means off.
TEST(SliderSpec, PositionOfAValue) {
    const Conversion cases[] = {
        {"linear low end", LINEAR, 0, 0},
        {"linear middle", LINEAR, 0.5f, 50},
        {"linear beyond max", LINEAR, 3, 100},
        {"linear below min", LINEAR, -1, 0},
        {"centred half up", CENTRED, 0.5f, 50},
        {"centred quarter down", CENTRED, -0.25f, -25},
        {"centred beyond max", CENTRED, 7, 100},
        {"asymmetric top", ASYMMETRIC, 2, 100},
        {"asymmetric bottom", ASYMMETRIC, -0.5f, -100},
        {"asymmetric below", ASYMMETRIC, -0.25f, -50},
        {"contrast at its centre", CONTRAST, 1, 0},
        {"contrast at its max", CONTRAST, 2.5f, 100},
        {"log of zero is off", LOG, 0, 0},
        {"log of a negative is off", LOG, -3, 0},
        {"log of 16", LOG, 16, 1},
        {"log of 32", LOG, 32, 1},
        {"log of 1", LOG, 1, 100},
        {"log of 0.5", LOG, 0.5f, 100},
        {"log of 4", LOG, 4, 50.5f},
        {"units inside", EXPOSURE, 1.25f, 1.25f},
        {"units beyond", EXPOSURE, 9, 5},
        {"units below", EXPOSURE, -9, -5},
        // Values no conversion may turn into NaN.
        {"linear NaN", LINEAR, NaN, 0},
        {"centred NaN", CENTRED, NaN, 0},
        {"log NaN", LOG, NaN, 0},
        {"units NaN", EXPOSURE, NaN, 0},
        {"units NaN outside 0", WHOLE, NaN, 0},
        {"linear infinity", LINEAR, INF, 100},
        {"centred minus infinity", CENTRED, -INF, -100},
        {"log infinity", LOG, INF, 1},
        {"units huge", EXPOSURE, 3e38f, 5},
    };
    for (const Conversion& c : cases)
        EXPECT_NEAR(c.spec.position_of(c.value), c.position, 1e-4f) << c.name;
}

// CONTRAST at -50 goes half of its lower 0.75 down from 1, giving 0.625. On the log scale 0.49 is
// still off, while 0.5 and 1 both give 16, so a handle close to the low end settles on one of the
// two.
TEST(SliderSpec, ValueAtAPosition) {
    const Conversion cases[] = {
        {"linear middle", LINEAR, 0.5f, 50},
        {"linear end", LINEAR, 1, 100},
        {"centred half up", CENTRED, 0.5f, 50},
        {"centred quarter down", CENTRED, -0.25f, -25},
        {"asymmetric top", ASYMMETRIC, 2, 100},
        {"asymmetric bottom", ASYMMETRIC, -0.5f, -100},
        {"contrast half down", CONTRAST, 0.625f, -50},
        {"log off", LOG, 0, 0},
        {"log just below half", LOG, 0, 0.49f},
        {"log at half", LOG, 16, 0.5f},
        {"log at 1", LOG, 16, 1},
        {"log at 100", LOG, 1, 100},
        {"log at 50.5", LOG, 4, 50.5f},
        {"units", EXPOSURE, -1.67f, -1.67f},
        {"linear NaN position", LINEAR, 0, NaN},
        {"log NaN position", LOG, 0, NaN},
    };
    for (const Conversion& c : cases)
        EXPECT_NEAR(c.spec.value_at(c.position), c.value, 1e-5f) << c.name;
}

// Only positions inside the range can make the round trip, because clamping maps everything beyond
// an end to that end.
TEST(SliderSpec, TheConversionsAreInverseInsideTheRange) {
    for (const SliderSpec& spec : {LINEAR, CENTRED, ASYMMETRIC, CONTRAST, LOG, EXPOSURE}) {
        const PositionRange r = spec.position_range();
        for (int i = 0; i <= 20; ++i) {
            float p = r.lo + (r.hi - r.lo) * static_cast<float>(i) / 20;
            // Log positions between 0 and 1 have no inverse: value_at turns them into 0 or 16,
            // which go back to exactly 0 or 1, so only those two are tried.
            if (spec.kind == SliderKind::logarithmic && p < 1) p = i == 0 ? 0 : 1;
            EXPECT_NEAR(spec.position_of(spec.value_at(p)), p, 2e-4f)
                << static_cast<int>(spec.kind) << " at " << p;
        }
    }
}

TEST(SliderSpec, RangeAndStepByKind) {
    EXPECT_EQ(LINEAR.position_range(), (PositionRange{0, 100}));
    EXPECT_EQ(LOG.position_range(), (PositionRange{0, 100}));
    EXPECT_EQ(CENTRED.position_range(), (PositionRange{-100, 100}));
    EXPECT_EQ(EXPOSURE.position_range(), (PositionRange{-5, 5}));
    EXPECT_EQ(LINEAR.step(), 1);
    EXPECT_EQ(CENTRED.step(), 1);
    // The step is one unit of the last decimal, 1 / 100 here; 0.01 has no exact binary form, hence
    // the float comparison.
    EXPECT_FLOAT_EQ(EXPOSURE.step(), 0.01f);
    EXPECT_EQ(WHOLE.step(), 1);
    EXPECT_EQ(EXPOSURE.rounding_scale(), 100);
}

// Ten to the power 65535 is infinite even as a double, which would make rounding divide infinity
// by infinity and the step collapse to zero. The scale stops at 1e15 instead, fine enough that
// 0.123456 comes back unchanged.
TEST(SliderSpec, HugeDecimalsSaturateInsteadOfOverflowing) {
    const SliderSpec fine = SliderSpec::units(-1, 1, 65535, "");
    EXPECT_EQ(fine.rounding_scale(), 1e15);
    EXPECT_TRUE(std::isfinite(fine.rounded(0.123456f)));
    EXPECT_FLOAT_EQ(fine.rounded(0.123456f), 0.123456f);
    EXPECT_GT(fine.step(), 0);
}

// The input is a position on the track, not a value: for the centred kind 100 stands for the top
// of the range, whatever value that is.
struct Text {
    const char* name;
    SliderSpec spec;
    float position;
    const char* text;
};

// Ties go to the even number, so 12.5 reads "+12" and 2.5 reads "2". The centred kind puts a plus
// before positive numbers, but the sign must follow the rounded number: 0.4 and -0.4 both read
// "0", never "+0" or "-0".
TEST(SliderSpec, ValueText) {
    const Text cases[] = {
        {"centred rounds to zero", CENTRED, 0.4f, "0"},
        {"centred minus a little", CENTRED, -0.4f, "0"},
        {"centred zero", CENTRED, 0, "0"},
        {"centred negative zero", CENTRED, -0.0f, "0"},
        {"centred half, never a signed zero", CENTRED, 0.5f, "0"},
        {"centred minus half", CENTRED, -0.5f, "0"},
        {"centred up", CENTRED, 12.6f, "+13"},
        {"centred down", CENTRED, -3, "-3"},
        {"centred tie to even", CENTRED, 12.5f, "+12"},
        {"centred full", CENTRED, 100, "+100"},
        {"units two decimals", EXPOSURE, 1.25f, "1.25 EV"},
        {"units negative", EXPOSURE, -0.5f, "-0.50 EV"},
        {"units whole, no unit", WHOLE, 12, "12"},
        {"units degree", SliderSpec::units(0, 360, 0, "°"), 35, "35°"},
        {"linear", LINEAR, 50, "50"},
        {"linear rounds", LINEAR, 49.6f, "50"},
        {"linear tie to even", LINEAR, 2.5f, "2"},
        {"log", LOG, 100, "100"},
        {"log off", LOG, 0, "0"},
        {"linear NaN", LINEAR, NaN, "0"},
        {"centred NaN", CENTRED, NaN, "0"},
    };
    for (const Text& c : cases) EXPECT_EQ(value_text(c.spec, c.position), c.text) << c.name;
    // number_text leaves the unit out, where value_text gives "1.25 EV" for the same position.
    EXPECT_EQ(number_text(EXPOSURE, 1.25f), "1.25");
}

TEST(SliderSpec, AUnitTextIsCutAtACharacterBoundary) {
    EXPECT_EQ(UnitText(" EV").view(), " EV");
    // 14 bytes, then a two-byte character that does not fit.
    EXPECT_EQ(UnitText("abcdefghijklmn°").view(), "abcdefghijklmn");
    // Thirteen bytes and the two of the degree sign make fifteen, the longest text that still fits
    // whole.
    EXPECT_EQ(UnitText("abcdefghijklm°").view(), "abcdefghijklm°");
}

// The zero end of the bar is clamped into the range as the handle is. For 2 to 6 zero moves to 2,
// the left end, and 4 lies at (4 - 2) / 4 = 0.5; for -6 to -2 zero moves to the right end, so the
// bar runs from 0.5 to 1.
TEST(Track, TheAccentBarRunsFromZeroToTheHandle) {
    struct Case {
        const char* name;
        SliderSpec spec;
        float position;
        Span span;
    };
    const Case cases[] = {
        {"linear fills from the left", LINEAR, 30, {0, 0.3f}},
        {"log fills from the left", LOG, 80, {0, 0.8f}},
        {"centred fills from the middle up", CENTRED, 50, {0.5f, 0.75f}},
        {"centred fills from the middle down", CENTRED, -50, {0.25f, 0.5f}},
        {"centred at zero has no bar", CENTRED, 0, {0.5f, 0.5f}},
        {"units from zero", EXPOSURE, 2.5f, {0.5f, 0.75f}},
        {"units whose range misses zero start at the near end",
         SliderSpec::units(2, 6, 0),
         4,
         {0, 0.5f}},
        {"units below zero start at the near end", SliderSpec::units(-6, -2, 0), -4, {0.5f, 1}},
    };
    for (const Case& c : cases) {
        const Span s = accent_span(c.spec, c.position);
        EXPECT_NEAR(s.from, c.span.from, 1e-6f) << c.name;
        EXPECT_NEAR(s.to, c.span.to, 1e-6f) << c.name;
    }
}

// The colour quads a track paints: one per pair of stops that moves forward.
TEST(Track, ARepeatedStopIsAHardEdgeWithoutAGap) {
    platform::HeadlessGui gui(400, 200);
    const ImU32 dark = IM_COL32(10, 10, 10, 255), light = IM_COL32(240, 240, 240, 255);
    // Three pairs of neighbours, but the middle one spans no width and is skipped, which leaves
    // two quads meeting at 0.5.
    const ColourStop stops[] = {{0, dark}, {0.5f, dark}, {0.5f, light}, {1, light}};
    std::vector<ImDrawVert> vertices;
    gui.frame([&] {
        ImDrawList* d = ImGui::GetForegroundDrawList();
        // Remembers where the list stood, so that only the vertices added by track are examined.
        const int first = d->VtxBuffer.Size;
        track(d, ImVec2(100, 50), ImVec2(300, 72), stops, LINEAR, 20);
        // Copied inside the frame, since the draw list's buffer belongs to the GUI and is reused
        // for later frames.
        vertices.assign(d->VtxBuffer.Data + first, d->VtxBuffer.Data + d->VtxBuffer.Size);
    });
    // Two colour quads (eight vertices) before the handle.
    ASSERT_GE(vertices.size(), 8u);
    // Each quad writes its corners clockwise from the top left, so 0 and 4 are left edges, 1 and 5
    // right edges and 2 a bottom corner. The track is 200 wide from 100, which puts 0.5 at 200.
    EXPECT_FLOAT_EQ(vertices[0].pos.x, 100);
    EXPECT_FLOAT_EQ(vertices[1].pos.x, 200);  // the first ends at the middle
    EXPECT_FLOAT_EQ(vertices[4].pos.x, 200);  // the second begins there
    EXPECT_FLOAT_EQ(vertices[5].pos.x, 300);
    EXPECT_EQ(vertices[1].col, dark);
    EXPECT_EQ(vertices[4].col, light);
    // The band is 6 points high about the middle.
    EXPECT_FLOAT_EQ(vertices[0].pos.y, 58);
    // The middle of 50 and 72 is 61, and the band reaches 3 to either side.
    EXPECT_FLOAT_EQ(vertices[2].pos.y, 64);
}

// With straight alpha, scaling all four premultiplied channels leaves red, green and blue as they
// are and changes the alpha alone: 255 * 0.8 = 204.
TEST(Colours, FadingScalesThePremultipliedColourThatIsTheAlpha) {
    EXPECT_EQ(faded(IM_COL32(232, 220, 200, 255), 0.8f), IM_COL32(232, 220, 200, 204));
    EXPECT_EQ(faded(IM_COL32(10, 20, 30, 100), 0.5f), IM_COL32(10, 20, 30, 50));
    // Undoes the premultiplication by 255 / alpha: 99 * 255 / 110 = 229.5, rounded to 230.
    EXPECT_EQ(from_premultiplied(99, 30, 26, 110), IM_COL32(230, 70, 60, 110));
    // Red is read from the highest byte and alpha from the lowest, so the constant reads like a
    // web colour.
    EXPECT_EQ(rgba(0xd2733aff), IM_COL32(210, 115, 58, 255));
}

}  // namespace
}  // namespace orvan::sliders
