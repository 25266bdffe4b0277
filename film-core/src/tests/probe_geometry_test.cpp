// `orvan-probe lens` against Debian's lensfun database, by names and by a
// photo whose EXIF exiftool writes; `orvan-probe border` on a small photo,
// its PNG read back by pngcheck.

#include <gtest/gtest.h>

#include <fstream>

#include "photo_tools.h"

namespace orvan {
namespace {

using namespace testing_tools;

// Starts the built probe as a child process and judges it by its exit code and the JSON it prints.
// A test first lays out files in its scratch folder, then passes a command line to the helper
// below, which hands back code and parsed output together. The fixture checks for the binary and
// the lens database before any test body runs. Exit code 0 means an answer, even "no match"; 1 is
// a failure told in the JSON; 2 is a command line that can't be read.
const fs::path PROBE = fs::path(ORVAN_BINARY_DIR) / "tools" / "orvan-probe" / "orvan-probe";
// The installed database itself, not a copy: the exact camera and lens names expected below are
// the ones it holds.
const fs::path REAL_DB = "/usr/share/lensfun/version_1";

// When the output isn't JSON, `json` holds nlohmann's discarded value: `contains` is false on it,
// while indexing it by key throws, so tests check `code` before they read keys.
struct ProbeResult {
    int code = -1;
    nlohmann::json json;
};

ProbeResult probe(const std::string& args) {
    // Standard error is dropped here, so only what the probe prints on standard output reaches the
    // parser.
    const auto r = run(quoted(PROBE) + " " + args);
    return {r.code, nlohmann::json::parse(r.out, nullptr, false)};
}

class ProbeGeometry : public ToolTest {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running. TearDown still runs, and
        // finds `dir_` empty because the base SetUp that fills it comes last.
        if (!fs::exists(PROBE)) GTEST_FAIL() << "the probe is not built: " << PROBE;
        if (!fs::is_directory(REAL_DB)) GTEST_FAIL() << "scripts/deps installs liblensfun-data-v1";
        ToolTest::SetUp();
    }

    fs::path photo(const std::string& name, std::uint32_t w, std::uint32_t h) {
        // Three bytes a pixel, all 120: 8 × 6 needs 144. The width is widened first so the product
        // is taken in size_t.
        std::vector<std::uint8_t> samples(std::size_t{w} * h * 3, 120);
        return make_image(name, w, h, "rgb", 8, samples);
    }
};

TEST_F(ProbeGeometry, LensByNames) {
    // Names go in as a camera would write them and come back in the database's spelling: "NIKON
    // D750" becomes "Nikon D750", and the lens gains its maker in front.
    const auto r = probe("lens --db " + quoted(REAL_DB) +
                         " 'NIKON CORPORATION' 'NIKON D750' 'AF-S Zoom-Nikkor 24-70mm f/2.8G ED' 35 4");
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.json["camera"]["model"], "Nikon D750");
    EXPECT_EQ(r.json["camera"]["crop_factor"], 1.0);
    EXPECT_EQ(r.json["lens"]["model"], "Nikon AF-S Zoom-Nikkor 24-70mm f/2.8G ED");
    EXPECT_GT(r.json["lens"]["score"].get<double>(), 0.9);
    EXPECT_TRUE(r.json["fit"]["distortion"].is_array());
    EXPECT_TRUE(r.json["fit"]["vignetting"].is_array());

    // Finding nothing is an answer, so the code is 0. The whole object is compared, which rules
    // out any further key beside `match`.
    const auto none = probe("lens --db " + quoted(REAL_DB) + " Nobody Nothing 'Unknown 50mm' 50");
    EXPECT_EQ(none.code, 0);
    EXPECT_EQ(none.json, nlohmann::json::parse(R"({"match": null})"));
}

TEST_F(ProbeGeometry, LensFromAPhoto) {
    const fs::path p = photo("shot.jpg", 8, 6);
    // The tag values with spaces need their own single quotes, as the string goes through a shell.
    // The lens tag has neither the maker nor the space after "EF", so the match must bridge both.
    exiftool_write(p,
                   "-Make=Canon '-Model=Canon EOS 5D Mark III' "
                   "'-LensModel=EF24-105mm f/4L IS USM' -FocalLength=50 -FNumber=8");
    const auto r = probe("lens --db " + quoted(REAL_DB) + " " + quoted(p));
    ASSERT_EQ(r.code, 0) << r.json.dump();
    EXPECT_EQ(r.json["lens"]["model"], "Canon EF 24-105mm f/4L IS USM");
    EXPECT_EQ(r.json["fit"]["name"], "Canon EF 24-105mm f/4L IS USM");
}

TEST_F(ProbeGeometry, LensErrors) {
    const auto missing = probe("lens --db " + quoted(path("nowhere")) + " a b c 50");
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(missing.json.contains("error"));
    const auto focal = probe("lens --db " + quoted(REAL_DB) + " a b c fifty");
    EXPECT_EQ(focal.code, 1);
    EXPECT_TRUE(focal.json.contains("error"));
    // Run directly because only the code matters: `--db` without its value is a usage error, 2,
    // unlike the bad values above, which give 1.
    EXPECT_EQ(run(quoted(PROBE) + " lens --db").code, 2);

    // Folders that hold no lens data, and a file that is no photo, are errors,
    // not a database or a photo that matches nothing.
    fs::create_directories(path("empty"));
    fs::create_directories(path("broken"));
    // Cut off in the middle of an element, so the file is found but can't be parsed, and the error
    // counts it.
    std::ofstream(path("broken/a.xml")) << "<lensdatabase><camera><model>x";
    std::ofstream(path("not-a-photo.jpg")) << "plain text";
    const struct {
        std::string args, error_part;
    } folds[] = {
        {"--db " + quoted(path("empty")) + " a b c 50", "no lens data in the folder"},
        {"--db " + quoted(path("broken")) + " a b c 50", "1 files failed"},
        {"--db " + quoted(REAL_DB) + " " + quoted(path("not-a-photo.jpg")), "Not a JPEG file"},
    };
    for (const auto& f : folds) {
        const auto r = probe("lens " + f.args);
        EXPECT_EQ(r.code, 1) << f.args;
        // The default "" turns a missing `error` key into a failed search. Only part of the
        // message is looked for.
        EXPECT_NE(r.json.value("error", "").find(f.error_part), std::string::npos) << r.json.dump();
    }
    // A photo without lens data still reads as no match.
    const auto plain = probe("lens --db " + quoted(REAL_DB) + " " + quoted(photo("plain.png", 4, 3)));
    EXPECT_EQ(plain.code, 0);
    EXPECT_EQ(plain.json, nlohmann::json::parse(R"({"match": null})"));
}

TEST_F(ProbeGeometry, BorderWritesAPng) {
    if (!have("pngcheck")) GTEST_FAIL() << "pngcheck is not installed (scripts/deps installs it)";
    const fs::path in = photo("in.png", 300, 200);
    const fs::path out = path("out.png");
    const auto r = probe("border " + quoted(in) + " " + quoted(out) + " film_edge --speed 200 --frame 7");
    ASSERT_EQ(r.code, 0) << r.json.dump();
    // 316 is 300 + 8 + 8 and 292 is 200 + 46 + 46: the first and third of `sides` widen the
    // picture, the second and fourth make it taller.
    EXPECT_EQ(r.json["framed_width"], 316);
    EXPECT_EQ(r.json["framed_height"], 292);
    EXPECT_EQ(r.json["sides"], nlohmann::json::parse("[8, 46, 8, 46]"));
    // A second opinion from outside the program: pngcheck walks the chunks of the written file and
    // prints its real size, so the reported figures can't merely agree with themselves.
    const auto check = run("pngcheck " + quoted(out));
    EXPECT_EQ(check.code, 0) << check.out;
    EXPECT_NE(check.out.find("316x292"), std::string::npos) << check.out;

    const auto white = probe("border " + quoted(in) + " " + quoted(out) + " white --size 0.1");
    // 340 is 300 + 2 × 20, and 20 is 0.1 of the shorter side, 200. Taken from the longer side it
    // would be 360.
    EXPECT_EQ(white.json["framed_width"], 340);
    const auto bad = probe("border " + quoted(in) + " " + quoted(out) + " polaroid");
    EXPECT_EQ(bad.code, 1);
    const auto missing = probe("border " + quoted(path("none.png")) + " " + quoted(out) + " white");
    EXPECT_EQ(missing.code, 1);
    // The picture is a PNG whatever the name says: another name is refused, no file written.
    const auto named = probe("border " + quoted(in) + " " + quoted(path("out.jpg")) + " white");
    EXPECT_EQ(named.code, 1);
    EXPECT_EQ(named.json["error"], "unsupported output: " + path("out.jpg").string());
    EXPECT_FALSE(fs::exists(path("out.jpg")));
}

}  // namespace
}  // namespace orvan
