// .cube files: reading, writing, loading, and OpenColorIO as a second
// reader and writer of the format.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "interchange/lut.h"
#include "tests/photo_tools.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;
using testing_tools::quoted;
using testing_tools::run;

// The eight colour lines of a size-2 identity.
const std::string IDENTITY_2 = "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";

// The head comes first, so the line numbers in the expected errors count from its first line.
std::string cube(const std::string& head, const std::string& tail = "") {
    return head + IDENTITY_2 + tail;
}

TEST(CubeParse, Refusals) {
    struct Case {
        std::string text;
        LutError error;
    };
    const Case cases[] = {
        {cube("LUT_3D_SIZE 1\n"), LutError::parse(1, "LUT_3D_SIZE 1 out of range 2..=256")},
        {cube("LUT_3D_SIZE 257\n"), LutError::parse(1, "LUT_3D_SIZE 257 out of range 2..=256")},
        {cube("LUT_3D_SIZE 33 33\n"), LutError::parse(1, "bad LUT_3D_SIZE 33 33")},
        {cube("LUT_3D_SIZE -2\n"), LutError::parse(1, "bad LUT_3D_SIZE -2")},
        {cube("LUT_3D_SIZE 99999999999999999999\n"),
         LutError::parse(1, "bad LUT_3D_SIZE 99999999999999999999")},
        {cube("LUT_3D_SIZE\n"), LutError::parse(1, "bad LUT_3D_SIZE ")},
        {"LUT_3D_SIZE 2\n0 0 0 # black\n", LutError::parse(2, "not a number: #")},
        {"LUT_3D_SIZE 2\n-inf 0 0\n", LutError::parse(2, "numbers must be finite")},
        {"LUT_3D_SIZE 2\n1e40 0 0\n", LutError::parse(2, "numbers must be finite")},
        {"LUT_3D_SIZE 2\n0 0\n", LutError::parse(2, "expected 3 numbers, found 2")},
        {"LUT_3D_SIZE 2\n0 0 0 0\n", LutError::parse(2, "expected 3 numbers, found 4")},
        {"LUT_3D_SIZE 2\n0x1 0 0\n", LutError::parse(2, "not a number: 0x1")},
        {"LUT_3D_SIZE 2\n. 0 0\n", LutError::parse(2, "not a number: .")},
        {"LUT_3D_SIZE 2\n1e 0 0\n", LutError::parse(2, "not a number: 1e")},
        {"# c\n\n  # indented\n\nDOMAIN_MIN 0 0 zero\n", LutError::parse(5, "not a number: zero")},
        {"LUT_3D_SIZE 2\r\nDOMAIN_MAX 1 1\r\n", LutError::parse(2, "expected 3 numbers, found 2")},
        {"LUT_3D_INPUT_RANGE 0 1 2\n", LutError::parse(1, "expected 2 numbers, found 3")},
        {cube("LUT_1D_SIZE 4\nLUT_3D_SIZE 2\n"), LutError::unsupported("1D LUTs are not supported")},
        {IDENTITY_2, LutError::unsupported("missing LUT_3D_SIZE")},
        {"LUT_3D_SIZE 3\n" + IDENTITY_2,
         LutError::unsupported("expected 27 colour lines for size 3, found 8")},
        {cube("LUT_3D_SIZE 2\nDOMAIN_MIN 0 0 1\n"),
         LutError::unsupported("DOMAIN_MAX must be above DOMAIN_MIN")},
        {cube("LUT_3D_SIZE 2\nLUT_3D_INPUT_RANGE 2 1\n"),
         LutError::unsupported("DOMAIN_MAX must be above DOMAIN_MIN")},
        {"", LutError::unsupported("missing LUT_3D_SIZE")},
    };
    for (const Case& c : cases) {
        const auto lut = Lut3d::parse_cube(c.text);
        // Has to stop the test here, because error() may not be read from a result that holds a
        // table.
        ASSERT_FALSE(lut) << c.text;
        EXPECT_EQ(lut.error(), c.error) << c.text << "\ngot " << lut.error().debug();
    }
}

// What the reader lets pass. The colours are the same identity throughout, so a case differs from
// the next in title, domain or spelling.
TEST(CubeParse, AcceptedForms) {
    struct Case {
        std::string text;
        std::optional<std::string> title;
        Rgb lo, hi;
    };
    // U+00A0 and U+3000 as UTF-8, white space of two and three bytes that a test on single ASCII
    // characters would miss.
    const std::string nbsp = "\xC2\xA0", ideographic = "\xE3\x80\x80";
    // The outer quotes go, even doubled ones, and an inner quote stays; of two titles the last
    // wins. LUT_3D_INPUT_RANGE sets all three channels at once. Keywords are case-sensitive:
    // lut_3d_size 9 is an unknown word, so the size stays 2. In the white space case substr(6)
    // cuts off the first colour line, "0 0 0" and its line feed, which the text before it
    // replaces.
    const Case cases[] = {
        // The size line may follow the colours; "+" is allowed before it.
        {IDENTITY_2 + "LUT_3D_SIZE +2", std::nullopt, {0, 0, 0}, {1, 1, 1}},
        {cube("TITLE \"\"Film\" look\"\"\nLUT_3D_SIZE 2\n"), "Film\" look", {0, 0, 0}, {1, 1, 1}},
        {cube("TITLE one\nTITLE two\nLUT_3D_SIZE 2\n"), "two", {0, 0, 0}, {1, 1, 1}},
        {cube("LUT_3D_SIZE 2\nLUT_3D_INPUT_RANGE 0 4\n"), std::nullopt, {0, 0, 0}, {4, 4, 4}},
        {cube("LUT_3D_SIZE 2\nDOMAIN_MIN -.5 0. +1e-1\nDOMAIN_MAX 2 2 2\n"), std::nullopt,
         {-0.5f, 0, 0.1f}, {2, 2, 2}},
        // Unknown words are ignored, also those that read as numbers.
        {cube("LUT_3D_SIZE 2\nnan 0 0\ninf\nLUT_1D_INPUT_RANGE 0 1\nlut_3d_size 9\n"), std::nullopt,
         {0, 0, 0}, {1, 1, 1}},
        // Carriage returns, tabs and Unicode white space around and between.
        {"\tLUT_3D_SIZE 2\r\n" + nbsp + "0" + ideographic + "0\t0" + nbsp + "\r\n" +
             IDENTITY_2.substr(6),
         std::nullopt, {0, 0, 0}, {1, 1, 1}},
        // A last line without a line feed still counts.
        {"LUT_3D_SIZE 2\n" + IDENTITY_2.substr(0, IDENTITY_2.size() - 1), std::nullopt,
         {0, 0, 0}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        const auto lut = Lut3d::parse_cube(c.text);
        ASSERT_TRUE(lut) << c.text << "\n" << lut.error().debug();
        EXPECT_EQ(lut->size(), 2u);
        EXPECT_EQ(lut->title(), c.title);
        EXPECT_EQ(lut->domain_min(), c.lo);
        EXPECT_EQ(lut->domain_max(), c.hi);
        // Red runs fastest, then green, then blue: at size 2 an entry is at r + 2g + 4b, so (1, 0,
        // 0) is entry 1 and (0, 1, 1) is entry 6.
        EXPECT_EQ(lut->entries()[1], (Rgb{1, 0, 0}));
        EXPECT_EQ(lut->entries()[6], (Rgb{0, 1, 1}));
    }
}

TEST(CubeParse, NumbersRoundToTheNearestFloat) {
    // 16777217 is 2^24 + 1, halfway between two floats, and goes to the even one, 16777216. 1e-50
    // is too small for a float and becomes 0 without an error, unlike the overflow refused above.
    // The last two are the largest finite float and the smallest normal one.
    const auto lut = Lut3d::parse_cube(
        "LUT_3D_SIZE 2\n0.1 1e-50 -0\n16777217 3.4028235e38 1.17549435e-38\n" +
        IDENTITY_2.substr(12));
    ASSERT_TRUE(lut) << lut.error().text();
    EXPECT_EQ(lut->entries()[0], (Rgb{0.1f, 0, -0.0f}));
    EXPECT_EQ(lut->entries()[1], (Rgb{16777216.0f, 3.4028235e38f, 1.17549435e-38f}));
}

TEST(CubeWrite, ExactTextAndRoundTrip) {
    const Lut3d id = Lut3d::identity(2);
    // The identity's entries are copied so that one can be changed; from_data then builds the
    // table from the copy.
    std::vector<Rgb> e(id.entries().begin(), id.entries().end());
    e[1] = {0.5f, 0.1234567f, 1};
    const Lut3d lut = *Lut3d::from_data(2, e, "My \"best\" look");
    const std::string text = lut.to_cube();
    // Quotes inside the title become apostrophes, so the quotes around it stay the only ones on
    // the line. Colours get six decimals, which rounds 0.1234567 to 0.123457, and that is the
    // value the round trip gives back.
    EXPECT_EQ(text,
              "TITLE \"My 'best' look\"\nLUT_3D_SIZE 2\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 1 1\n"
              "0.000000 0.000000 0.000000\n0.500000 0.123457 1.000000\n"
              "0.000000 1.000000 0.000000\n1.000000 1.000000 0.000000\n"
              "0.000000 0.000000 1.000000\n1.000000 0.000000 1.000000\n"
              "0.000000 1.000000 1.000000\n1.000000 1.000000 1.000000\n");
    const auto back = Lut3d::parse_cube(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->title(), "My 'best' look");
    EXPECT_EQ(back->entries()[1], (Rgb{0.5f, 0.123457f, 1}));

    const auto wide = Lut3d::parse_cube(cube("LUT_3D_SIZE 2\nDOMAIN_MIN -0.25 0 0.1\nDOMAIN_MAX 4 1 1\n"));
    // The domain is written in short form, not with the six decimals of the colours: 0.1 stays
    // 0.1.
    EXPECT_NE(wide->to_cube().find("DOMAIN_MIN -0.25 0 0.1\nDOMAIN_MAX 4 1 1\n"), std::string::npos);
}

class CubeFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test programs that run at the same time out of each other's folder.
        // Tests within one process take turns with the same name, as TearDown removes the folder
        // after each.
        dir_ = fs::temp_directory_path() / ("orvan-cube-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path write(const std::string& name, const std::string& text) {
        // The stream is a temporary, closed at the end of this statement, so the whole text is on
        // disk before the path is returned. Binary mode leaves the line ends as given.
        std::ofstream(dir_ / name, std::ios::binary) << text;
        return dir_ / name;
    }
    fs::path dir_;
};

TEST_F(CubeFiles, LoadChoosesTheReaderByExtension) {
    const std::string good = cube("LUT_3D_SIZE 2\n");
    // Whatever is not .xmp goes to the .cube reader, also a name without an extension.
    for (const char* name : {"a.cube", "a.cube.txt", "noext", "a.CUBE"})
        EXPECT_TRUE(Lut3d::load(write(name, good))) << name;
    // The profile branch reads the file as a Lightroom profile, whatever it holds.
    for (const char* name : {"p.xmp", "p.XMP"})
        EXPECT_EQ(Lut3d::load(write(name, good)).error(),
                  LutError::unsupported("no Lightroom profile in this file"));
}

TEST_F(CubeFiles, LoadErrors) {
    EXPECT_EQ(Lut3d::load(dir_ / "absent.cube").error(),
              LutError::io("No such file or directory (os error 2)"));
    // 0xFF cannot occur in UTF-8. The text is checked before it is parsed, otherwise the complaint
    // would be the missing size.
    EXPECT_EQ(Lut3d::load(write("bad.cube", "TITLE \xff\n")).error(),
              LutError::io("stream did not contain valid UTF-8"));
    // A sparse file past the cap is refused without being read.
    const fs::path huge = write("huge.cube", "");
    // Growing the file this way writes no data, and one byte past the cap is the smallest size
    // that must be refused.
    fs::resize_file(huge, Lut3d::kMaxCubeBytes + 1);
    EXPECT_EQ(Lut3d::load(huge).error(), LutError::unsupported("the file is larger than 1 GiB"));
}

TEST_F(CubeFiles, SaveThenLoad) {
    const Lut3d lut = Lut3d::fit(5, std::vector<std::pair<Rgb, Rgb>>{{{0.2f, 0.3f, 0.4f}, {0.6f, 0.1f, 0.4f}}},
                                 1, "fitted");
    ASSERT_TRUE(lut.save_cube(dir_ / "fitted.cube"));
    const auto back = Lut3d::load(dir_ / "fitted.cube");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->title(), "fitted");
    // Six decimals in the file mean a rounding error of at most half of 1e-6, which is the
    // tolerance here.
    for (std::size_t i = 0; i < lut.entries().size(); ++i)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(back->entries()[i][c], lut.entries()[i][c], 5e-7f);
    // Saving does not create the folder.
    EXPECT_FALSE(lut.save_cube(dir_ / "missing-folder" / "x.cube"));
}

// OpenColorIO bakes a slope and offset into a .cube file that we read; it
// then reads a table we wrote and bakes it again, unchanged.
TEST_F(CubeFiles, OpenColorIOReadsAndWritesTheSameFormat) {
    ASSERT_TRUE(testing_tools::have("ociobakelut")) << "ociobakelut is not installed (scripts/deps)";
    const fs::path baked = dir_ / "baked.cube";
    auto r = run("ociobakelut --slope 0.5 0.25 0.75 --offset 0.1 0.2 0.05 --format iridas_cube "
                 "--cubesize 9 " + quoted(baked), true);
    ASSERT_EQ(r.code, 0) << r.out;
    const auto ours = Lut3d::load(baked);
    ASSERT_TRUE(ours) << ours.error().text();
    EXPECT_EQ(ours->size(), 9u);
    // These points fall between the nodes of the table, which are 1/8 apart: 0.3 lies between 0.25
    // and 0.375. Slope and offset make a straight line, which interpolation reproduces up to
    // rounding, so red should be 0.5 x 0.3 + 0.1 = 0.25.
    for (const Rgb& p : {Rgb{0.3f, 0.6f, 0.9f}, Rgb{0.05f, 1, 0.5f}}) {
        const Rgb got = ours->sample(p);
        EXPECT_NEAR(got[0], 0.5f * p[0] + 0.1f, 1e-5f);
        EXPECT_NEAR(got[1], 0.25f * p[1] + 0.2f, 1e-5f);
        EXPECT_NEAR(got[2], 0.75f * p[2] + 0.05f, 1e-5f);
    }

    std::vector<Rgb> e;
    const Lut3d id = Lut3d::identity(5);
    // Each channel gets a different curve, so swapped channels or a reversed axis order would
    // show. At size 5 the results are multiples of 1/16, such as 0.75 squared = 0.5625, which six
    // decimals hold exactly.
    for (const Rgb& p : id.entries())
        e.push_back({1 - p[0], 0.5f * p[1] + 0.25f, p[2] * p[2]});
    const Lut3d written = *Lut3d::from_data(5, e, "ours");
    ASSERT_TRUE(written.save_cube(dir_ / "ours.cube"));
    const fs::path again = dir_ / "again.cube";
    // Baked at the size of our own table, so OpenColorIO samples it at its nodes and interpolation
    // changes nothing.
    r = run("ociobakelut --lut " + quoted(dir_ / "ours.cube") + " --format iridas_cube --cubesize 5 " +
                quoted(again),
            true);
    ASSERT_EQ(r.code, 0) << r.out;
    const auto back = Lut3d::load(again);
    ASSERT_TRUE(back) << back.error().text();
    for (std::size_t i = 0; i < e.size(); ++i)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(back->entries()[i][c], e[i][c], 2e-6f) << i;

    // A one-dimensional bake is refused as such.
    r = run("ociobakelut --slope 0.5 0.5 0.5 --format resolve_cube --cubesize 2 " +
                quoted(dir_ / "one.cube"),
            true);
    // The tool itself has to succeed, so that the refusal below is our reader's answer to a real
    // one-dimensional table and not to a missing file.
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(Lut3d::load(dir_ / "one.cube").error(), LutError::unsupported("1D LUTs are not supported"));
}

}  // namespace
}  // namespace orvan
