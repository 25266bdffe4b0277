// Conformance of the generated tone tables with every value known of them,
// and the lookups built on them.
#include "edit/stages/tone_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "edit/stages/scene_light.h"
#include "edit/stages/tone_ranges.h"

namespace orvan::curves {
namespace {

// One known cell of a table. The level is an 8-bit integer so that it can be matched exactly with
// a column key; the value is an output level, or a change in stops for Exposure.
struct Anchor {
    float slider;
    int level;  // 0..255
    float value;
};

// What one table must look like, plus the two flags that decide which further suites it joins. The
// table is held by pointer, so the tests read the real one and can also tell tables apart by
// address.
struct TableCase {
    std::string name;
    const FittedTable* table;
    std::vector<float> rows;
    std::vector<int> columns;
    bool level_table;
    bool rising;  // rows rise with the slider at every level
    std::vector<Anchor> anchors;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages in
// place of the raw bytes.
void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

// Both ends are included when the step reaches them, and the tail follows unsorted. Since the tail
// is a list too, calls can be nested to join ranges with different steps.
std::vector<int> every(int from, int to, int step, std::vector<int> tail = {}) {
    std::vector<int> v;
    for (int k = from; k <= to; k += step) v.push_back(k);
    v.insert(v.end(), tail.begin(), tail.end());
    return v;
}

// Covers a stretch where a row stays at one value, such as the 0 that Blacks at −1 holds from
// level 0 to 32.
std::vector<Anchor> flat(float slider, int from, int to, int step, float v) {
    std::vector<Anchor> a;
    for (int k = from; k <= to; k += step) a.push_back({slider, k, v});
    return a;
}

// Joins anchor lists inside an initialiser. A bare brace list cannot be an operand, which is why
// the lists below that use it spell out their vector type.
std::vector<Anchor> operator+(std::vector<Anchor> a, const std::vector<Anchor>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The single list behind all the suites: a table added here is picked up by each suite its flags
// select. Every call builds a fresh copy.
std::vector<TableCase> cases() {
    // 64 columns from 0 to 252 and then 255, since steps of 4 would miss white: 65 in all.
    const auto c65 = every(0, 252, 4, {255});
    // Finer near black: 9 columns up to 16, 59 from 20 to 252, and 255, which makes 69.
    const auto c69 = every(0, 16, 2, every(20, 252, 4, {255}));
    // Finer near white: 63 columns up to 248 and then each level from 249 to 255, which makes 70.
    const auto c70 = every(0, 248, 4, every(249, 255, 1));
    return {
        {"Whites",
         &WHITES,
         {-1, -0.75f, -0.5f, -0.25f, 0, 0.1f, 0.2f, 0.25f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.75f,
          0.8f, 0.9f, 1},
         c65,
         true,
         true,
         std::vector<Anchor>{{-1, 32, 0.1255f},
                             {-1, 128, 0.4700f},
                             {-1, 192, 0.6782f},
                             {-1, 248, 0.9111f},
                             {-1, 255, 1},
                             {1, 32, 0.1464f},
                             {1, 128, 0.7438f},
                             {1, 192, 0.9950f}} +
             flat(1, 224, 252, 4, 1) + std::vector<Anchor>{{1, 255, 1}}},
        {"Blacks",
         &BLACKS,
         {-1, -0.9f, -0.8f, -0.7f, -0.6f, -0.5f, -0.4f, -0.3f, -0.2f, -0.1f, 0, 0.25f, 0.5f, 0.75f,
          1},
         c65,
         true,
         true,
         flat(-1, 0, 32, 4, 0) + std::vector<Anchor>{{-1, 64, 0.0235f},
                                                     {-1, 128, 0.3573f},
                                                     {-1, 192, 0.6993f},
                                                     {1, 8, 0.0550f},
                                                     {1, 32, 0.1923f},
                                                     {1, 128, 0.5730f},
                                                     {1, 192, 0.7786f}}},
        {"Contrast",
         &CONTRAST,
         {-1, -0.75f, -0.5f, -0.25f, 0, 0.25f, 0.5f, 0.75f, 1},
         c65,
         true,
         false,
         {{-1, 32, 0.2155f},     {-1, 64, 0.3414f},     {-1, 96, 0.4367f},
          {-1, 128, 0.5105f},    {-1, 160, 0.5804f},    {-1, 192, 0.6745f},
          {-1, 224, 0.8068f},    {-0.5f, 32, 0.1687f},  {-0.5f, 64, 0.298f},
          {-0.5f, 96, 0.4105f},  {-0.5f, 128, 0.5069f}, {-0.5f, 160, 0.6014f},
          {-0.5f, 192, 0.7137f}, {-0.5f, 224, 0.8456f}, {0.5f, 32, 0.0818f},
          {0.5f, 64, 0.2f},      {0.5f, 96, 0.3376f},   {0.5f, 128, 0.4978f},
          {0.5f, 160, 0.661f},   {0.5f, 192, 0.8f},     {0.5f, 224, 0.9137f},
          {1, 32, 0.035f},       {1, 64, 0.1451f},      {1, 96, 0.2977f},
          {1, 128, 0.4926f},     {1, 160, 0.6928f},     {1, 192, 0.844f},
          {1, 224, 0.9479f}}},
        {"Exposure",
         &EXPOSURE,
         {-5, -4, -3, -2, -1.5f, -1, -0.5f, 0, 0.5f, 1, 1.5f, 2, 3, 4, 5},
         c70,
         false,
         true,
         std::vector<Anchor>{{-5, 0, -2.9908f},
                             {-5, 32, -4.4638f},
                             {-5, 128, -5.0072f},
                             {-5, 248, -5.5229f},
                             {-5, 255, -6.7009f},
                             {-1, 128, -0.9940f},
                             {-1, 254, -0.9969f},
                             {-1, 255, -0.0437f},
                             {1, 128, 1.0098f},
                             {1, 248, 1.1115f},
                             {1, 254, 1},
                             {1, 255, 1},
                             {5, 0, 5.0501f},
                             {5, 128, 4.7704f}} +
             flat(5, 192, 248, 4, 5) + flat(5, 249, 255, 1, 5)},
        {"Shadows",
         &SHADOWS,
         {-1, -0.5f, 0, 0.5f, 1},
         c69,
         true,
         true,
         {{-1, 2, 0.0009f},
          {-1, 16, 0.0121f},
          {-1, 64, 0.1738f},
          {-1, 128, 0.4784f},
          {1, 2, 0.0627f},
          {1, 16, 0.2317f},
          {1, 64, 0.3496f},
          {1, 128, 0.5255f},
          {1, 192, 0.7655f}}},
        {"Highlights",
         &HIGHLIGHTS,
         {-1, -0.5f, 0, 0.5f, 1},
         c69,
         true,
         true,
         {{-1, 128, 0.4027f},
          {-1, 192, 0.5394f},
          {-1, 248, 0.7568f},
          {-1, 255, 0.8414f},
          {-0.5f, 255, 0.9424f},
          {1, 128, 0.6131f},
          {1, 192, 0.9224f},
          {1, 248, 1},
          {1, 252, 1},
          {1, 255, 1}}},
    };
}

class FittedTables : public testing::TestWithParam<TableCase> {
  protected:
    // Keys are compared exactly, as both sides come from the same decimal literals. A miss records
    // a failure and returns 0 so the test can carry on, because the fatal assertion macros cannot
    // be used in a function that returns a value.
    std::size_t row_of(float key) const {
        const auto& keys = GetParam().table->row_keys;
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (keys[i] == key) return i;
        ADD_FAILURE() << "no row " << key;
        return 0;
    }
    std::size_t column_of(int level) const {
        const auto& keys = GetParam().table->column_keys;
        for (std::size_t j = 0; j < keys.size(); ++j)
            if (keys[j] == level) return j;
        ADD_FAILURE() << "no column " << level;
        return 0;
    }
};

TEST_P(FittedTables, Shape) {
    const TableCase& c = GetParam();
    const FittedTable& t = *c.table;
    // The size checks are fatal because the loops after them index both lists with one counter.
    ASSERT_EQ(t.row_keys.size(), c.rows.size());
    for (std::size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ(t.row_keys[i], c.rows[i]);
    ASSERT_EQ(t.column_keys.size(), c.columns.size());
    for (std::size_t j = 0; j < c.columns.size(); ++j) EXPECT_EQ(t.column_keys[j], c.columns[j]);
    // Values are stored without gaps, one per row and column pair: Whites needs 17 × 65 = 1105.
    EXPECT_EQ(t.values.size(), c.rows.size() * c.columns.size());
}

// Compared bit for bit, with no tolerance: a known value has to sit in its cell unchanged, even
// where its neighbours were fitted.
TEST_P(FittedTables, EveryStatedValue) {
    const TableCase& c = GetParam();
    for (const Anchor& a : c.anchors)
        EXPECT_EQ(c.table->row(row_of(a.slider))[column_of(a.level)], a.value)
            << "slider " << a.slider << " level " << a.level;
}

// Slider 0 must change nothing. In a level table that row repeats its column key over 255; in
// Exposure it adds 0 stops.
TEST_P(FittedTables, RowForZeroIsNeutral) {
    const TableCase& c = GetParam();
    const auto row = c.table->row(row_of(0));
    for (std::size_t j = 0; j < row.size(); ++j) {
        const float want =
            c.level_table ? static_cast<float>(c.table->column_keys[j]) / 255.0f : 0.0f;
        EXPECT_EQ(row[j], want) << j;
    }
}

// Level tables only: a table of stop changes has no fixed ends.
class LevelTables : public FittedTables {};
// Tables whose rows rise with the slider (contrast rows cross at the middle).
class RisingTables : public FittedTables {};

TEST_P(LevelTables, EndPoints) {
    const TableCase& c = GetParam();
    for (std::size_t i = 0; i < c.table->row_keys.size(); ++i) {
        const auto row = c.table->row(i);
        EXPECT_EQ(row.front(), 0.0f) << i;
        const float key = c.table->row_keys[i];
        // Negative Highlights pull white itself down, so these two rows end below 1 and are left
        // out of the white check.
        if (c.table == &HIGHLIGHTS && key == -1) continue;  // 0.8414, stated above
        if (c.table == &HIGHLIGHTS && key == -0.5f) continue;
        EXPECT_EQ(row.back(), 1.0f) << key;
    }
}

TEST_P(FittedTables, RowsRiseWithTheLevel) {
    const TableCase& c = GetParam();
    for (std::size_t i = 0; i < c.table->row_keys.size(); ++i) {
        const auto row = c.table->row(i);
        const float key = c.table->row_keys[i];
        if (c.level_table) {
            // Equal neighbours are allowed, since rows can run flat at 0 or 1.
            for (std::size_t j = 1; j < row.size(); ++j)
                EXPECT_GE(row[j], row[j - 1]) << "row " << key << " column " << j;
        } else {
            // The level that results rises: checked at every 8-bit level and
            // halfway between, where both the table and the scene table are
            // linear.
            float last = -1;
            // The stored stops need not rise themselves: the row for −5 goes from −4.4638 at level
            // 32 to −5.0072 at 128. What must rise is the level after the change is added.
            // Dividing by 510 steps through half levels, and the start value of −1 lets the first
            // one pass.
            for (int k = 0; k <= 510; ++k) {
                const float v = lightroom_exposure(k / 510.0f, key);
                EXPECT_GE(v, last) << "row " << key << " level " << k / 2.0;
                last = v;
            }
        }
    }
}

// Compares each row with the one before it. Contrast stays out: from slider −1 to 1 its value
// falls from 0.2155 to 0.035 at level 32 but rises from 0.6745 to 0.844 at level 192.
TEST_P(RisingTables, RowsNeverCross) {
    const TableCase& c = GetParam();
    // Stated values are rounded to four decimals, so they may touch the
    // neighbouring row within half a unit of the last decimal.
    for (std::size_t i = 1; i < c.table->row_keys.size(); ++i) {
        const auto lo = c.table->row(i - 1), hi = c.table->row(i);
        for (std::size_t j = 0; j < lo.size(); ++j)
            EXPECT_LE(lo[j], hi[j] + 5e-5f) << "rows " << c.table->row_keys[i - 1] << ", "
                                            << c.table->row_keys[i] << " column " << j;
    }
}

// The flag is a pointer to a bool member, so one function can select by either property.
std::vector<TableCase> cases_where(bool TableCase::*flag) {
    std::vector<TableCase> v;
    for (const TableCase& c : cases())
        if (c.*flag) v.push_back(c);
    return v;
}

// GoogleTest needs these suffixes to be unique and made of letters, digits or underscores, so a
// new table's name must follow that too.
const auto name_of = [](const auto& info) { return info.param.name; };
// Tests written for the base fixture run once per table here. The derived fixtures are suites of
// their own and do not repeat them.
INSTANTIATE_TEST_SUITE_P(All, FittedTables, testing::ValuesIn(cases()), name_of);
INSTANTIATE_TEST_SUITE_P(All, LevelTables, testing::ValuesIn(cases_where(&TableCase::level_table)),
                         name_of);
INSTANTIATE_TEST_SUITE_P(All, RisingTables, testing::ValuesIn(cases_where(&TableCase::rising)),
                         name_of);

TEST(FittedTableAt, BilinearAndClamped) {
    // On a column and a row the stored value comes back.
    EXPECT_EQ(fitted_table_at(128.0f / 255, 1, WHITES), 0.7438f);
    // Beyond the last row key: the last row; below the first: the first.
    EXPECT_EQ(fitted_table_at(128.0f / 255, 7, WHITES), 0.7438f);
    // A slider of −3 is clamped to −1, and the answer is that row's stored value at level 128.
    EXPECT_EQ(fitted_table_at(128.0f / 255, -3, BLACKS), 0.3573f);
    // Halfway between rows and columns.
    const float a = CONTRAST.row(6)[8], b = CONTRAST.row(6)[9];
    const float c = CONTRAST.row(7)[8], d = CONTRAST.row(7)[9];
    // 34 lies midway between columns 32 and 36, at indices 8 and 9, and 0.625 midway between rows
    // 0.5 and 0.75, at indices 6 and 7. All four cells therefore weigh a quarter.
    const float mid = fitted_table_at(34.0f / 255, 0.625f, CONTRAST);
    EXPECT_NEAR(mid, (a + b + c + d) / 4, 1e-6f);
    // Above level 1 the last two columns go on, held at their end.
    EXPECT_EQ(fitted_table_at(1.5f, 1, BLACKS), 1.0f);
    // A negative level is raised to 0 before the lookup, so it reads the first column.
    EXPECT_EQ(fitted_table_at(-0.2f, 1, BLACKS), 0.0f);
}

TEST(LightroomExposure, RowForZeroIsTheTableRoundTrip) {
    for (int k = 1; k <= 255; ++k) {
        const float x = k / 255.0f;
        // Exposure 0 still converts the level to stops and back, hence a tolerance and not
        // equality. Level 0 is left out because it returns before the conversion.
        EXPECT_NEAR(lightroom_exposure(x, 0), x, 2e-6f) << k;
        // basic_level takes the same trip with all sliders at 0, so the two results are identical
        // even where they differ slightly from x.
        EXPECT_EQ(basic_level(x, 0, 0, 0), lightroom_exposure(x, 0));
    }
}

TEST(LightroomExposure, EndsAndClamps) {
    for (float e : {-7.0f, -1.0f, 0.0f, 3.0f, 12.0f}) EXPECT_EQ(lightroom_exposure(0, e), 0.0f);
    EXPECT_EQ(lightroom_exposure(-1, 2), 0.0f);
    for (float x : {0.1f, 0.5f, 0.9f}) {
        // Exposure is clamped to ±5 before rows are chosen, so stronger settings give the very
        // same result.
        EXPECT_EQ(lightroom_exposure(x, 9), lightroom_exposure(x, 5));
        EXPECT_EQ(lightroom_exposure(x, -9), lightroom_exposure(x, -5));
    }
    // Levels whose stops pass the table's top become white.
    EXPECT_EQ(lightroom_exposure(0.7f, 5), 1.0f);
    EXPECT_LT(lightroom_exposure(0.5f, 5), 1.0f);
    // The table adds 1 stop at level 255, which carries white past the top entry, and there the
    // result is held at 1.
    EXPECT_EQ(lightroom_exposure(1.0f, 1), 1.0f);
    // Between rows 4 and 5 the last two rows are used.
    const float x = 0.2f;
    // Interpolating between two rows cannot leave the span between them, so 4.5 has to fall
    // between the results for 4 and 5.
    EXPECT_LE(lightroom_exposure(x, 4.5f), lightroom_exposure(x, 5));
    EXPECT_GE(lightroom_exposure(x, 4.5f), lightroom_exposure(x, 4));
}

TEST(StopsToLevel, TableEntriesAndEnds) {
    // Inputs at or beyond either end of the scene table return exactly 1 or 0 without any
    // interpolation.
    EXPECT_EQ(stops_to_level(3), 1.0f);
    EXPECT_EQ(stops_to_level(2.7269f), 1.0f);
    EXPECT_EQ(stops_to_level(-10.182f), 0.0f);
    EXPECT_EQ(stops_to_level(-20), 0.0f);
    // Every inner entry must map back to its own index over 255. The two end entries are left out
    // because they take the early returns.
    for (int k = 1; k < 255; ++k)
        EXPECT_NEAR(stops_to_level(scene_light::SCENE_LOG2[k]), k / 255.0f, 1e-6f) << k;
}

TEST(ShadowsHighlights, ZeroSliderAndRows) {
    EXPECT_EQ(lightroom_shadows(0.37f, 0), 0.37f);
    // Slider 0 returns the level without a lookup. That matters above white: the table would hold
    // 1.37 at its last column.
    EXPECT_EQ(lightroom_highlights(1.37f, 0), 1.37f);
    // A tiny slider already goes through the table.
    EXPECT_NEAR(lightroom_highlights(0.37f, 1e-7f), 0.37f, 1e-5f);
    EXPECT_EQ(lightroom_shadows(128.0f / 255, 1), 0.5255f);
    EXPECT_EQ(lightroom_shadows(128.0f / 255, 4), 0.5255f);
    EXPECT_EQ(lightroom_highlights(128.0f / 255, -1), 0.4027f);
    EXPECT_EQ(highlights_level(1.0f, -1), 0.8414f);
    EXPECT_EQ(shadows_level(16.0f / 255, -1), 0.0121f);
    // Halfway between the rows for 0.5 and 1.
    const float at = lightroom_highlights(192.0f / 255, 0.75f);
    // 0.9224 is the stored value for slider 1 at level 192, so the right side is the plain average
    // of the two rows.
    const float want = (lightroom_highlights(192.0f / 255, 0.5f) + 0.9224f) / 2;
    EXPECT_NEAR(at, want, 1e-6f);
}

TEST(BasicLevel, OrderOfExposureAndWhitesBlacks) {
    const float x = 0.6f;
    // Brightening exposure first, then Whites.
    const float up = lightroom_exposure(x, 0.5f);
    // With Blacks at 0 its table is skipped entirely, which is why a single Whites lookup matches
    // exactly.
    EXPECT_EQ(basic_level(x, 0.5f, 0.3f, 0), fitted_table_at(up, 0.3f, WHITES));
    // Darkening exposure last.
    EXPECT_EQ(basic_level(x, -0.5f, 0.3f, -0.2f),
              lightroom_exposure(fitted_table_at(fitted_table_at(x, 0.3f, WHITES), -0.2f, BLACKS),
                                 -0.5f));
    // Whites and Blacks leave a level of 1 or more alone.
    EXPECT_EQ(basic_level(1.2f, 0, 1, 1), lightroom_exposure(1.2f, 0));
}

}  // namespace
}  // namespace orvan::curves
