/*
 * Checks that a Look reads from and writes to TOML text, that its stock and lut names turn into
 * the right paths, and that it saves to and loads from disk. The text tests go through
 * Look::from_toml, or through to_toml and back, and compare the results with an expected Look or
 * message. from_toml yields a Look or an error string, so success is checked before the value is
 * used. The disk tests work in a temporary folder that their fixture makes and removes.
 */
#include "edit/settings/look.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "edit/settings/params_toml.h"
#include "edit/settings/upgrade.h"
#include "tests/tomllib_oracle.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;

// Gives the error of a text that must not read. The check is EXPECT because ASSERT needs a void
// function; if the text reads after all, an empty string comes back.
std::string error_of(const std::string& text) {
    auto look = Look::from_toml(text);
    EXPECT_FALSE(look) << text;
    return look ? std::string() : look.error();
}

Look sample_look() {
    Look look;
    look.description = "Warm evening, \"soft\" light";
    look.group = "Street";
    look.stock = "Street 400";
    look.lut = "warm";
    look.params.exposure_ev = 0.35f;
    look.params.contrast = 1.2f;
    look.params.vibrance = -0.1f;
    look.params.red.hue = 5;
    look.params.tone_curve = {0, 0.2f, 0.5f, 0.8f, 1};
    const CurvePoint pts[] = {{0, 0}, {0.5f, 0.6f}, {1, 1}};
    look.params.curve_master = PointCurve::from_points(pts);
    CameraControls c;
    c.rating_thirds = 3;
    c.filter = LensFilter::orange;
    c.process = Process::cross_process;
    c.expired = 2;
    c.effect = EffectFilter::mist_1;
    c.toner = Toner::selenium;
    look.camera = c;
    return look;
}

TEST(LookFile, EmptyTextIsTheDefaultLook) {
    auto look = Look::from_toml("");
    ASSERT_TRUE(look) << look.error();
    EXPECT_EQ(*look, Look{});
    auto only_format = Look::from_toml("format = 2\n");
    ASSERT_TRUE(only_format) << only_format.error();
    EXPECT_EQ(*only_format, Look{});
}

// The body is read once as format 2, which leaves the numbers as written, and is then upgraded by
// hand. Each case must match one of those two records.
TEST(LookFile, FormatDecidesTheUpgrade) {
    const std::string body = "exposure_ev = 1.5\ncontrast = 1.3\nshadows = 0.4\n";
    const std::string camera = "[camera]\nfilter = \"yellow\"\n";
    auto now = Look::from_toml("format = 2\n" + body + camera);
    ASSERT_TRUE(now) << now.error();
    EXPECT_EQ(now->params.exposure_ev, 1.5f);
    const EditParams upgraded = upgrade::from_format_1(now->params, now->camera);
    // If the upgrade changed nothing, both expected records would be equal and the table below
    // would prove nothing.
    ASSERT_NE(upgraded, now->params);

    struct Case {
        const char* name;
        std::string text;
        bool upgraded;
    };
    // Without a format line, a text counts as format 2 once it holds one of the keys tried here,
    // whatever the value: a vibrance of 0.0 or an empty curve_master is enough. A written format
    // wins over such a key. The extra keys stand before the camera part, since a key after its
    // header would belong to that table.
    const Case cases[] = {
        {"explicit_1", "format = 1\n" + body + camera, true},
        {"no_format", body + camera, true},
        {"vibrance_means_2", "vibrance = 0.0\n" + body + camera, false},
        {"curve_master_means_2", "curve_master = []\n" + body + camera, false},
        {"roundness_means_2", "vignette_roundness = 0.0\n" + body + camera, false},
        {"mixer_means_2", "lightroom_mixer = 0.0\n" + body + camera, false},
        {"explicit_1_wins", "format = 1\nvibrance = 0.0\n" + body + camera, true},
    };
    for (const Case& c : cases) {
        auto look = Look::from_toml(c.text);
        ASSERT_TRUE(look) << c.name << ": " << look.error();
        EXPECT_EQ(look->params, c.upgraded ? upgraded : now->params) << c.name;
        EXPECT_EQ(look->camera, now->camera) << c.name;
    }
}

TEST(LookFile, DefaultLookRoundTripsByteForByte) {
    auto text = Look{}.to_toml();
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(text->rfind("format = 2\n", 0), 0u);
    EXPECT_EQ(*text, "format = 2\n" + params::edit_params_to_toml(EditParams{}));
    EXPECT_EQ(text->find("[camera]"), std::string::npos);
    auto back = Look::from_toml(*text);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, Look{});
    EXPECT_EQ(back->to_toml(), text);
}

TEST(LookFile, WrittenFormAndRoundTrip) {
    const Look look = sample_look();
    auto text = look.to_toml();
    ASSERT_TRUE(text) << text.error();
    const std::string head =
        "format = 2\n"
        "description = 'Warm evening, \"soft\" light'\n"
        "group = \"Street\"\n"
        "stock = \"Street 400\"\n"
        "lut = \"warm\"\n";
    EXPECT_EQ(text->rfind(head, 0), 0u) << *text;
    // The camera comes last because in TOML a table header takes in the keys that follow it; a
    // plain setting after it would be read as a camera key.
    const std::string tail =
        "\n[camera]\nrating_thirds = 3\nfilter = \"orange\"\nprocess = \"cross_process\"\n"
        "expired = 2\neffect = \"mist_1\"\ntoner = \"selenium\"\n";
    // With a text shorter than the tail, the unsigned subtraction below would wrap and substr
    // would throw.
    ASSERT_GE(text->size(), tail.size());
    EXPECT_EQ(text->substr(text->size() - tail.size()), tail) << *text;

    auto back = Look::from_toml(*text);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, look);
    EXPECT_EQ(back->to_toml(), text);
}

TEST(LookFile, WrittenTextsParseWithTomllib) {
    Look odd = sample_look();
    // A line break, both kinds of quote and a backslash can't be copied unchanged into a one-line
    // string, so the writer has to do more than add quotes.
    odd.description = "line one\nline 'two' \\ \"three\"";
    odd.group = "tab\there";
    odd.camera.reset();
    for (const Look& look : {Look{}, sample_look(), odd}) {
        auto text = look.to_toml();
        ASSERT_TRUE(text);
        const std::string ours = testing_oracle::own_canonical(*text);
        EXPECT_EQ(ours.rfind("error", 0), std::string::npos) << ours;
        EXPECT_EQ(testing_oracle::tomllib_canonical(*text), ours) << *text;
        auto back = Look::from_toml(*text);
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(*back, look);
    }
}

// The reader refuses nan and inf as settings, so writing them as they are would give a look that
// can't be opened again. A finite number is written instead, and the rest of the look survives.
TEST(LookFile, NonFiniteSettingDoesNotEraseTheLook) {
    Look look = sample_look();
    look.params.exposure_ev = std::numeric_limits<float>::quiet_NaN();
    look.params.red.saturation = std::numeric_limits<float>::infinity();
    auto text = look.to_toml();
    ASSERT_TRUE(text) << text.error();
    auto back = Look::from_toml(*text);
    ASSERT_TRUE(back) << back.error() << "\n" << *text;
    EXPECT_EQ(back->description, look.description);
    EXPECT_EQ(back->camera, look.camera);
    EXPECT_TRUE(std::isfinite(back->params.exposure_ev));
    EXPECT_TRUE(std::isfinite(back->params.red.saturation));
    EXPECT_EQ(back->params.contrast, look.params.contrast);
}

// The name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
struct ErrorCase {
    const char* name;
    std::string text;
    std::string error;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class LookErrors : public ::testing::TestWithParam<ErrorCase> {};

// Texts with more than one fault fix the order of the checks. The case format_newer has a bad
// stock and an infinite exposure as well, yet only the version is reported; stock_integer has a
// bad lut, yet the stock is named.
TEST_P(LookErrors, FirstFailureInOrder) { EXPECT_EQ(error_of(GetParam().text), GetParam().error); }

// This must stay above error_cases: objects in one file are set up in the order they are written,
// and the camera case builds its message from this string.
const std::string FILTERS =
    "one of `none`, `yellow`, `orange`, `red`, `green`, `warming`, `blue`, `amber`, `cooling`, "
    "`fluorescent`";

// Formats 0 and -1 are refused as not 1 or 2, while 3 and the largest 64-bit integer count as a
// newer version. The refused value is repeated in its TOML form, so 2.0 keeps its point and "2"
// its quotes. 1e39 fits a double but exceeds the float range of about 3.4e38. In first_by_bytes
// the text has exposure_ev first, yet blacks is named because it sorts first by bytes. A bad
// number inside a band or curve is reported under its top-level key.
const ErrorCase error_cases[] = {
    {"format_newer", "format = 3\nstock = 5\nexposure_ev = inf\n",
     "this look was made with a newer version of Orvan"},
    {"format_huge", "format = 9223372036854775807\n",
     "this look was made with a newer version of Orvan"},
    {"format_zero", "format = 0\n", "`format` must be 1 or 2, not 0"},
    {"format_negative", "format = -1\n", "`format` must be 1 or 2, not -1"},
    {"format_float", "format = 2.0\n", "`format` must be 1 or 2, not 2.0"},
    {"format_string", "format = \"2\"\n", "`format` must be 1 or 2, not \"2\""},
    {"format_bool", "format = true\n", "`format` must be 1 or 2, not true"},
    {"stock_integer", "stock = 5\nlut = 6\n", "`stock` must be a name in quotes, not 5"},
    {"lut_after_stock", "stock = \"a\"\nlut = 6\n", "`lut` must be a name in quotes, not 6"},
    {"description_array", "description = [1, 2]\n",
     "`description` must be a name in quotes, not [1, 2]"},
    {"group_datetime", "group = 1979-05-27\n", "`group` must be a name in quotes, not 1979-05-27"},
    {"camera", "format = 2\n[camera]\nfilter = \"Red\"\n",
     "[camera]: unknown variant `Red`, expected " + FILTERS + "\nin `filter`\n"},
    {"camera_not_table", "format = 2\ncamera = 1\n",
     "[camera]: invalid type: integer `1`, expected struct CameraControls\n"},
    {"exposure_inf", "format = 2\nexposure_ev = inf\n",
     "`exposure_ev` isn't a number that can be used"},
    {"exposure_nan", "format = 2\nexposure_ev = nan\n",
     "`exposure_ev` isn't a number that can be used"},
    {"exposure_beyond_f32", "format = 2\nexposure_ev = 1e39\n",
     "`exposure_ev` isn't a number that can be used"},
    {"first_by_bytes", "format = 2\nexposure_ev = inf\nblacks = nan\n",
     "`blacks` isn't a number that can be used"},
    {"inside_band", "format = 2\n[red]\nhue = -inf\n", "`red` isn't a number that can be used"},
    {"inside_curve", "format = 2\ncurve_master = [[0, 0], [0.5, nan]]\n",
     "`curve_master` isn't a number that can be used"},
};

INSTANTIATE_TEST_SUITE_P(Cases, LookErrors, ::testing::ValuesIn(error_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LookFile, SyntaxAndSettingsErrorsComeFromTheirReaders) {
    // The parser's message follows the caret line; only its start is fixed here.
    const std::string syntax = error_of("format = 2\nexposure_ev = \n");
    // The key, the equals sign and the spaces around it take 14 columns, so the missing value is
    // reported at column 15.
    EXPECT_EQ(syntax.rfind("TOML parse error at line 2, column 15\n", 0), 0u) << syntax;

    // A misspelt look key reaches the settings reader as an unknown key.
    const std::string unknown = error_of("format = 2\nstok = \"x\"\n");
    EXPECT_EQ(unknown.rfind("unknown field `stok`, expected one of `exposure_ev`, ", 0), 0u)
        << unknown;
    // A wrong type is the settings reader's message, unchanged.
    EXPECT_EQ(error_of("format = 2\nexposure_ev = \"1\"\n"),
              "invalid type: string \"1\", expected f32\nin `exposure_ev`\n");
}

// 3.4e38 lies just under the largest float, about 3.4028e38; together with the 1e39 error case it
// brackets the limit.
TEST(LookFile, LargestUsableNumberIsAccepted) {
    auto look = Look::from_toml("format = 2\nexposure_ev = 3.4e38\n");
    ASSERT_TRUE(look) << look.error();
    EXPECT_EQ(look->params.exposure_ev, 3.4e38f);
}

TEST(LookFile, TextsAndCameraAreRead) {
    auto look = Look::from_toml(
        "format = 2\nstock = \"Portra\"\ngroup = \"G\"\n[camera]\nrating_thirds = -2\n");
    ASSERT_TRUE(look) << look.error();
    EXPECT_EQ(look->stock, "Portra");
    EXPECT_EQ(look->group, "G");
    EXPECT_FALSE(look->lut);
    EXPECT_FALSE(look->description);
    ASSERT_TRUE(look->camera);
    EXPECT_EQ(look->camera->rating_thirds, -2);
}

// One name, tried both as a stock and as a lut. The file names are compared only where the kind is
// file, so the other rows leave them empty.
struct PathCase {
    const char* name;
    std::optional<std::string> given;
    LookFile::Kind stock_kind;
    const char* stock_file;  // inside the folder
    LookFile::Kind lut_kind;
    const char* lut_file;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class LookPaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(LookPaths, OnlyPlainNamesBecomeFiles) {
    const PathCase& c = GetParam();
    const fs::path stocks = "/data/stocks";
    const fs::path luts = "/data/luts";
    Look look;
    look.stock = c.given;
    look.lut = c.given;
    const LookFile s = look.stock_path(stocks);
    const LookFile l = look.lut_path(luts);
    EXPECT_EQ(s.kind, c.stock_kind);
    EXPECT_EQ(l.kind, c.lut_kind);
    if (c.stock_kind == LookFile::Kind::file) {
        EXPECT_EQ(s.path, stocks / c.stock_file);
    }
    if (c.lut_kind == LookFile::Kind::file) {
        EXPECT_EQ(l.path, luts / c.lut_file);
    }
}

using K = LookFile::Kind;
// A name without an extension gets .toml as a stock and .cube as a lut; film.old already has one
// and stays as it is. The dot that starts .hidden doesn't count as an extension. BuiltIn and
// builtin are special for stocks but ordinary file names for luts. Separators, drive letters, dot
// names and control characters are refused: joined as it stands, ../film would point to a place
// above the stocks folder.
const PathCase path_cases[] = {
    {"none", std::nullopt, K::none, "", K::none, ""},
    {"builtin_any_case", "BuiltIn", K::built_in, "", K::file, "BuiltIn.cube"},
    {"builtin_lower", "builtin", K::built_in, "", K::file, "builtin.cube"},
    {"plain", "film", K::file, "film.toml", K::file, "film.cube"},
    {"spaces", "Street 400", K::file, "Street 400.toml", K::file, "Street 400.cube"},
    {"leading_dot", ".hidden", K::file, ".hidden.toml", K::file, ".hidden.cube"},
    {"has_extension", "film.old", K::file, "film.old", K::file, "film.old"},
    {"cube_kept", "warm.cube", K::file, "warm.cube", K::file, "warm.cube"},
    {"parent", "../film", K::refused, "", K::refused, ""},
    {"dot_dot", "..", K::refused, "", K::refused, ""},
    {"dot", ".", K::refused, "", K::refused, ""},
    {"slash", "sub/film", K::refused, "", K::refused, ""},
    {"backslash", "sub\\film", K::refused, "", K::refused, ""},
    {"drive", "C:film", K::refused, "", K::refused, ""},
    {"absolute", "/etc/passwd", K::refused, "", K::refused, ""},
    {"empty", "", K::refused, "", K::refused, ""},
    {"control", "fi\x01lm", K::refused, "", K::refused, ""},
    {"line_feed", "film\n", K::refused, "", K::refused, ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, LookPaths, ::testing::ValuesIn(path_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Gives each test an empty folder of its own. The process id and the test name in the path keep
// tests apart when several run at once.
class LookFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("orvan-look-test-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Counts what lies directly in the folder, so a temporary file left behind by a save shows up.
    static std::size_t entries(const fs::path& d) {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(d), {}));
    }
    fs::path dir_;
};

TEST_F(LookFiles, SaveWritesBesideAndRenamesOver) {
    const fs::path path = dir_ / "look.toml";
    { std::ofstream(path) << "old contents\n"; }
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    const Look look = sample_look();
    auto saved = look.save(path);
    ASSERT_TRUE(saved) << saved.error();

    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    // A new file took the old one's name: the old one was never rewritten.
    EXPECT_NE(before.st_ino, after.st_ino);
    // The look file alone is left: whatever the save wrote beside it no longer has a name of its
    // own.
    EXPECT_EQ(entries(dir_), 1u);

    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, *look.to_toml());
    auto loaded = Look::load(path);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(*loaded, look);
}

// The parent folder doesn't exist, and save must not create it. The count of zero shows that
// neither a folder nor a partial file was left behind.
TEST_F(LookFiles, FailedSaveLeavesNothing) {
    auto saved = sample_look().save(dir_ / "missing" / "look.toml");
    ASSERT_FALSE(saved);
    EXPECT_FALSE(saved.error().empty());
    EXPECT_EQ(entries(dir_), 0u);
}

TEST_F(LookFiles, LoadErrors) {
    auto missing = Look::load(dir_ / "none.toml");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
    { std::ofstream(dir_ / "bad.toml", std::ios::binary) << "description = \"\xff\"\n"; }
    auto bad = Look::load(dir_ / "bad.toml");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "stream did not contain valid UTF-8");
}

// A look file or text from outside is read only up to 1 MiB: its TOML tree
// takes many times the text's size, so a larger one is refused before it
// is read or parsed. A look of exactly 1 MiB (padded with a comment) reads.
TEST_F(LookFiles, LooksAreReadUpToOneMebibyte) {
    // The closing # opens a comment, so the padding after it changes the size and not the meaning.
    const std::string head = "format = 2\nexposure_ev = 0.5\n#";
    // Fills the string to one byte less than asked, and the line feed makes up the last. The size
    // must exceed the head, or resize would cut into it.
    const auto padded = [&](std::size_t bytes) {
        std::string text = head;
        text.resize(bytes - 1, 'x');
        return text + "\n";
    };
    const struct {
        std::size_t bytes;
        bool reads;
    } cases[] = {{kMaxLookBytes, true}, {kMaxLookBytes + 1, false}, {16 * kMaxLookBytes, false}};
    for (const auto& c : cases) {
        const std::string text = padded(c.bytes);
        { std::ofstream(dir_ / "look.toml", std::ios::binary) << text; }
        const auto loaded = Look::load(dir_ / "look.toml");
        const auto parsed = Look::from_toml(text);
        EXPECT_EQ(loaded.has_value(), c.reads) << c.bytes;
        EXPECT_EQ(parsed.has_value(), c.reads) << c.bytes;
        if (c.reads) {
            EXPECT_FLOAT_EQ(loaded->params.exposure_ev, 0.5f);
        } else {
            EXPECT_EQ(loaded.error(), "the file is larger than 1 MiB") << c.bytes;
            EXPECT_EQ(parsed.error(), "the text is larger than 1 MiB") << c.bytes;
        }
    }
}

}  // namespace
}  // namespace orvan
