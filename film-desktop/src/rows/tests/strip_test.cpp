// The five values of a strip around the current position, the row's small
// arithmetic, and the previews a focused row shows.

#include "rows/strip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "rows/steps.h"

namespace orvan::rows {
namespace {

using sliders::SliderSpec;

TEST(StripValues, AroundTheCurrentPosition) {
    struct Case {
        const char* name;
        SliderSpec spec;
        float position;
        std::vector<float> values;
    };
    const Case cases[] = {
        {"linear in the middle", SliderSpec::linear(0, 1), 50, {30, 40, 50, 60, 70}},
        // The middle is held at 20; 0 and 10 are equally near 5, and the
        // first of them gives way.
        {"linear near the low end", SliderSpec::linear(0, 1), 5, {5, 10, 20, 30, 40}},
        {"linear at the high end", SliderSpec::linear(0, 1), 100, {60, 70, 80, 90, 100}},
        {"centred at zero", SliderSpec::centred(-1, 0, 1), 0, {-40, -20, 0, 20, 40}},
        {"units with decimals",
         SliderSpec::units(-5, 5, 2, " EV"),
         1.23f,
         {-0.77f, 0.23f, 1.23f, 2.23f, 3.23f}},
        // The step of 0.1 rounds to whole numbers and the duplicates go.
        {"units coarser than the step", SliderSpec::units(0, 1, 0), 0.5f, {0, 1}},
        {"units coarser than the step at an end", SliderSpec::units(0, 1, 0), 0, {0}},
        {"log off", SliderSpec::log(), 0, {0, 10, 20, 30, 40}},
        {"a position between values replaces the nearest",
         SliderSpec::linear(0, 1),
         52.4f,
         {32, 42, 52, 62, 72}},
    };
    for (const Case& c : cases) {
        const std::vector<float> got = strip_values(c.spec, c.position);
        ASSERT_EQ(got.size(), c.values.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.values[i], 1e-5f) << c.name;
    }
}

TEST(RowSteps, AltScrollStepsEveryFiftyPointsTowardsZero) {
    steps::Scroll s = steps::scroll(0, 30);
    EXPECT_EQ(s.steps, 0);
    s = steps::scroll(s.remainder, 30);
    EXPECT_EQ(s.steps, 1);
    EXPECT_FLOAT_EQ(s.remainder, 10);
    s = steps::scroll(0, -120);
    EXPECT_EQ(s.steps, -2);
    EXPECT_FLOAT_EQ(s.remainder, -20);
    // A wheel that reports something absurd saturates instead of overflowing.
    EXPECT_EQ(steps::scroll(0, 1e30f).steps, std::numeric_limits<int>::max());
    EXPECT_EQ(steps::scroll(0, std::numeric_limits<float>::quiet_NaN()).steps, 0);
}

TEST(RowSteps, TheTrackSnapsUnderThePointer) {
    const SliderSpec log = SliderSpec::log(), units = SliderSpec::units(-5, 5, 2);
    EXPECT_EQ(steps::track_position(log, 300, 100, 200), 100);
    EXPECT_EQ(steps::track_position(log, 50, 100, 200), 0);
    EXPECT_FLOAT_EQ(steps::track_position(units, 100 + 200.0f / 3, 100, 200), -1.67f);
    EXPECT_EQ(steps::track_position(SliderSpec::linear(0, 1), 161.3f, 100, 200), 31);
    // A fine drag of a whole track's width moves a fifth of the range.
    EXPECT_FLOAT_EQ(steps::fine_drag(SliderSpec::linear(0, 1), 40, 200, 200), 60);
    EXPECT_FLOAT_EQ(steps::fine_drag(SliderSpec::linear(0, 1), 95, 200, 200), 100);
    EXPECT_FLOAT_EQ(steps::stepped(units, 4.99f, 10), 5);
    EXPECT_FLOAT_EQ(steps::stepped(units, 1, -1), 0.99f);
}

TEST(RowSteps, TheCurrentCellsTolerance) {
    const std::vector<float> apart = {-20, 0, 20}, close = {0.1f, 0.2f, 0.3f}, one = {5};
    EXPECT_FLOAT_EQ(steps::current_tolerance(apart), 0.5f);
    EXPECT_NEAR(steps::current_tolerance(close), 0.05f, 1e-6f);
    EXPECT_FLOAT_EQ(steps::current_tolerance(one), 0.5f);
    const std::vector<float> same = {1, 1};
    EXPECT_FLOAT_EQ(steps::current_tolerance(same), 0.0001f);
    // At 3 no cell is current; at 0.4 the middle one is.
    for (float p : {3.0f, 0.4f}) {
        int current = 0;
        for (float q : apart) current += std::fabs(q - p) <= steps::current_tolerance(apart);
        EXPECT_EQ(current, p == 0.4f ? 1 : 0) << p;
    }
}

TEST(RowSteps, CellsAndTheirPictures) {
    // Five cells across a 344-point strip.
    const float w = steps::cell_width(8, 352, 5);
    EXPECT_FLOAT_EQ(w, (344.0f - 16 - 16) / 5);
    EXPECT_FLOAT_EQ(steps::cell_left(8, w, 0), 16);
    EXPECT_FLOAT_EQ(steps::cell_left(8, w, 2), 16 + 2 * (w + 4));
    EXPECT_FLOAT_EQ(steps::cell_width(0, 100, 0), 84);
    // A wide picture in a narrower cell shows its middle columns.
    const steps::Uv wide = steps::cell_crop(240, 160, 36, 36);
    EXPECT_NEAR(wide.min.x, 0.5f - 1 / 3.0f, 1e-6f);
    EXPECT_NEAR(wide.max.x, 0.5f + 1 / 3.0f, 1e-6f);
    EXPECT_EQ(wide.min.y, 0);
    EXPECT_EQ(wide.max.y, 1);
    // A tall picture in a wide cell shows its middle rows.
    const steps::Uv tall = steps::cell_crop(160, 240, 72, 36);
    EXPECT_EQ(tall.min.x, 0);
    EXPECT_NEAR(tall.min.y, 0.5f - (160.0f / 240) / 4, 1e-6f);
}

TEST(RowStrip, EachPositionIsRenderedAndUploadedUnderItsName) {
    LinearImage small = LinearImage::zeros(24, 16);
    for (std::size_t i = 0; i < small.pixels.size(); i += 4) {
        small.pixels[i] = small.pixels[i + 1] = small.pixels[i + 2] = 0.18f;
        small.pixels[i + 3] = 1;
    }
    const EditParams settings;
    const std::optional<LookB> no_b;
    const CameraControls camera;
    const strip::PhotoLook photo{settings, no_b, 0, camera};
    platform::HeadlessTextures textures;
    const SliderSpec exposure = SliderSpec::units(-5, 5, 2, " EV");
    const std::vector<float> positions = {-1, 0, 1};
    const auto cells = row_strip(positions, 0, exposure, photo, small, nullptr, nullptr, textures);
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0].label, "-1.00 EV");
    EXPECT_EQ(cells[2].position, 1);
    EXPECT_EQ(textures.live(),
              (std::vector<std::string>{"row_strip_0", "row_strip_1", "row_strip_2"}));
    EXPECT_EQ(cells[1].texture->width(), 24u);
}

}  // namespace
}  // namespace orvan::rows
