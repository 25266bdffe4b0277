/*
 * Holds the TOML form of the camera controls to its exact text, in writing and in reading. Records
 * are written, read back and compared, and the same text is given to Python's tomllib as a second
 * opinion on the syntax. A table of small documents then fixes what the reader accepts, what it
 * clamps and the full wording of its errors. Both kinds of reading go through read_camera, which
 * picks the `camera` value out of a parsed document.
 */
#include "controls_toml.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/tomllib_oracle.h"

namespace orvan::controls {
namespace {

toml_form::Result<CameraControls> read_camera(const std::string& doc_text) {
    auto doc = toml_form::parse(doc_text);
    // ASSERT cannot be used in a function that returns a value, so the failure is recorded here
    // and the parse error is passed on by the next line.
    EXPECT_TRUE(doc) << doc.error().text();
    if (!doc) return std::unexpected(doc.error());
    const toml_form::Value* v = doc->root.find("camera");
    // The value is dereferenced next, so each document given to this helper must define `camera`.
    EXPECT_NE(v, nullptr);
    return CameraControls::deserialize_table(*v);
}

TEST(CameraToml, WritesSixLinesInFieldOrder) {
    // Defaults are written out too, and no `[camera]` header: the caller puts the lines under a
    // table of its own choosing.
    EXPECT_EQ(camera_controls_to_toml(CameraControls{}),
              "rating_thirds = 0\nfilter = \"none\"\nprocess = \"normal\"\nexpired = 0\n"
              "effect = \"none\"\ntoner = \"none\"\n");
    CameraControls c;
    c.rating_thirds = -2;
    c.filter = LensFilter::yellow;
    c.expired = 3;
    c.toner = Toner::sepia;
    EXPECT_EQ(camera_controls_to_toml(c),
              "rating_thirds = -2\nfilter = \"yellow\"\nprocess = \"normal\"\nexpired = 3\n"
              "effect = \"none\"\ntoner = \"sepia\"\n");
}

TEST(CameraToml, EveryRecordSurvivesWritingAndReading) {
    CameraControls c;
    std::string all;
    // Each field runs through its values with its own period, the longest being the 16 ratings
    // from -6 to 9, so 40 rounds reach every value of each field, though not every combination.
    // All of them are in range, so the reader's clamps change nothing and the records must come
    // back equal.
    for (int i = 0; i < 40; ++i) {
        c.rating_thirds = -6 + i % 16;
        c.filter = static_cast<LensFilter>(i % 10);
        c.process = static_cast<Process>(i % 4);
        c.expired = static_cast<std::uint8_t>(i % 6);
        c.effect = static_cast<EffectFilter>(i % 6);
        c.toner = static_cast<Toner>(i % 5);
        const std::string text = "[camera]\n" + camera_controls_to_toml(c);
        auto back = read_camera(text);
        ASSERT_TRUE(back) << back.error().text();
        EXPECT_EQ(*back, c) << text;
        // One table to a record, `c0` to `c39`: the same six keys repeat each time, and TOML
        // forbids a key twice in one table.
        all += fmt::format("[c{}]\n", i) + camera_controls_to_toml(c);
    }
    // Every text written, read by tomllib, gives the same values as ours.
    EXPECT_EQ(testing_oracle::tomllib_canonical(all), testing_oracle::own_canonical(all));
}

// One document and its outcome. `expected` starts as the defaults, so a case that should read as
// an untouched record leaves it out.
struct Case {
    const char* name;
    std::string doc;
    std::string error;  // plain text; empty: reads as `expected`
    CameraControls expected{};
};

// GoogleTest finds this by its name and argument type, and prints the case's name instead of its
// raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// This and the two helpers below change one field and leave the rest at their defaults, so a
// comparison also shows that reading one key disturbs no other.
CameraControls with_filter(LensFilter f) {
    CameraControls c;
    c.filter = f;
    return c;
}
CameraControls with_rating(std::int32_t r) {
    CameraControls c;
    c.rating_thirds = r;
    return c;
}
CameraControls with_expired(std::uint8_t e) {
    CameraControls c;
    c.expired = e;
    return c;
}

// Defined above `cases`, which joins it into its messages: objects at namespace scope are
// initialised in the order they stand in the file.
const std::string FILTERS =
    "one of `none`, `yellow`, `orange`, `red`, `green`, `warming`, `blue`, `amber`, `cooling`, "
    "`fluorescent`";

class CameraRead : public ::testing::TestWithParam<Case> {};

TEST_P(CameraRead, Cases) {
    auto c = read_camera(GetParam().doc);
    if (GetParam().error.empty()) {
        ASSERT_TRUE(c) << c.error().text();
        EXPECT_EQ(*c, GetParam().expected);
    } else {
        ASSERT_FALSE(c);
        // The whole text is compared, with its final newline and the `in` line naming the field.
        EXPECT_EQ(c.error().text(), GetParam().error);
    }
}

// Two limits apply to numbers. Outside the integer type is an error, inside it but off the dial is
// clamped: 2147483648 fails where 2147483647 reads as 9, and 256 fails where 255 reads as 5. An
// enumeration may be a string or a table of one entry whose value is empty. A bad known field is
// reported ahead of an unknown one, even when the unknown one is written first. An array fills the
// fields by position, and its element errors carry no `in` line.
const Case cases[] = {
    {"empty_table", "[camera]\n", ""},
    {"empty_array", "camera = []\n", ""},
    {"filter_string", "[camera]\nfilter = \"red\"\n", "", with_filter(LensFilter::red)},
    {"filter_table", "[camera]\nfilter = { red = {} }\n", "", with_filter(LensFilter::red)},
    {"filter_table_array", "[camera]\nfilter = { red = [] }\n", "", with_filter(LensFilter::red)},
    {"filter_case", "[camera]\nfilter = \"Red\"\n",
     "unknown variant `Red`, expected " + FILTERS + "\nin `filter`\n"},
    {"filter_entry_integer", "[camera]\nfilter = { red = 1 }\n",
     "expected table, found integer\nin `filter`\n"},
    {"filter_empty_table", "[camera]\nfilter = {}\n",
     "wanted exactly 1 element, found 0 elements\nin `filter`\n"},
    {"filter_integer", "[camera]\nfilter = 3\n",
     "invalid type: unit variant, expected string only\nin `filter`\n"},
    {"process_unknown", "[camera]\nprocess = \"push\"\n",
     "unknown variant `push`, expected one of `normal`, `bleach_bypass`, `cross_process`, "
     "`redscale`\nin `process`\n"},
    {"toner_unknown", "[camera]\ntoner = \"blue\"\n",
     "unknown variant `blue`, expected one of `none`, `sepia`, `selenium`, `gold`, "
     "`cyanotype`\nin `toner`\n"},
    {"rating_float", "[camera]\nrating_thirds = 1.0\n",
     "invalid type: floating point `1.0`, expected i32\nin `rating_thirds`\n"},
    {"rating_beyond_i32", "[camera]\nrating_thirds = 2147483648\n",
     "invalid value: integer `2147483648`, expected i32\nin `rating_thirds`\n"},
    {"rating_within", "[camera]\nrating_thirds = -6\n", "", with_rating(-6)},
    // Ratings beyond the dials' range are brought back into it.
    {"rating_clamped_high", "[camera]\nrating_thirds = 2147483647\n", "", with_rating(9)},
    {"rating_clamped_low", "[camera]\nrating_thirds = -2147483648\n", "", with_rating(-6)},
    {"expired_negative", "[camera]\nexpired = -1\n",
     "invalid value: integer `-1`, expected u8\nin `expired`\n"},
    {"expired_256", "[camera]\nexpired = 256\n",
     "invalid value: integer `256`, expected u8\nin `expired`\n"},
    {"expired_string", "[camera]\nexpired = \"5\"\n",
     "invalid type: string \"5\", expected u8\nin `expired`\n"},
    {"expired_five", "[camera]\nexpired = 5\n", "", with_expired(5)},
    {"expired_clamped", "[camera]\nexpired = 7\n", "", with_expired(5)},
    {"expired_255_clamped", "[camera]\nexpired = 255\n", "", with_expired(5)},
    {"effect_before_zoom", "[camera]\nzoom = 1\neffect = 5\n",
     "invalid type: unit variant, expected string only\nin `effect`\n"},
    {"zoom_alone", "[camera]\nzoom = 1\n",
     "unknown field `zoom`, expected one of `rating_thirds`, `filter`, `process`, `expired`, "
     "`effect`, `toner`\n"},
    {"positional", "camera = [2, \"red\"]\n", "",
     [] {
         // The two elements fill the first two fields in order; the four not given keep their
         // defaults.
         CameraControls c;
         c.rating_thirds = 2;
         c.filter = LensFilter::red;
         return c;
     }()},
    {"positional_element_error", "camera = [2, \"Red\"]\n",
     "unknown variant `Red`, expected " + FILTERS + "\n"},
    {"positional_seven", "camera = [0, \"none\", \"normal\", 0, \"none\", \"none\", 1]\n",
     "invalid length 7, expected fewer elements in array\n"},
    {"string", "camera = \"none\"\n",
     "invalid type: string \"none\", expected struct CameraControls\n"},
    {"integer", "camera = 3\n", "invalid type: integer `3`, expected struct CameraControls\n"},
    {"datetime", "camera = 1979-05-27\n",
     "invalid type: string \"1979-05-27\", expected struct CameraControls\n"},
};

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(All, CameraRead, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvan::controls
