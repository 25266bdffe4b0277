// The probe's `recipe`, `cube` and `export` commands, run as built.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "film/stock_file.h"
#include "interchange/recipe.h"
#include "tests/photo_tools.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing_tools::quoted;

// Exercises the probe's text and picture exchange from outside, then checks what it wrote with a
// second reader: the library's own decoder for recipe codes, exiftool and ImageMagick for exported
// pictures. Each test writes its looks, stocks, cubes or edits as small text files, runs a command
// on them and reads the result from standard output or from the file produced. Failures are
// expected as exit code 1 with an exact `error` text, and where a refusal must leave no trace the
// disk is checked too.
const fs::path PROBE = fs::path(ORVAN_BINARY_DIR) / "tools" / "orvan-probe" / "orvan-probe";

class ProbeInterchange : public testing_tools::ToolTest {
  protected:
    // Hands back the raw text, not JSON, because `recipe encode` prints a bare code; the tests
    // parse where JSON is due.
    testing_tools::ToolRun probe(const std::string& args) {
        return testing_tools::run(quoted(PROBE) + " " + args);
    }
    fs::path text_file(const std::string& name, const std::string& text) {
        // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
        // before the probe opens the file. A folder in `name` must exist already.
        std::ofstream(path(name), std::ios::binary) << text;
        return path(name);
    }
};

TEST_F(ProbeInterchange, RecipeEncodeThenDecodeFromAnywhere) {
    ASSERT_TRUE(fs::exists(PROBE)) << PROBE;
    const fs::path look =
        text_file("look.toml", "format = 2\ndescription = \"x\"\nexposure_ev = 0.5\n");
    const auto enc = probe("recipe encode " + quoted(look));
    ASSERT_EQ(enc.code, 0) << enc.out;
    // Cuts the newline printed after the code, which would otherwise break the comparison with
    // `code` below.
    const std::string code = enc.out.substr(0, enc.out.size() - 1);
    ASSERT_TRUE(recipe::decode(code)) << code;

    // The same code bare, inside a sentence with a full stop right after it, and in a file behind
    // a mail quote mark: decoding has to find where it starts and ends.
    const std::string args[] = {
        "'" + code + "'", "'Here: " + code + ". Enjoy'",
        testing_tools::quoted(text_file("pasted.txt", "mail\n> " + code + "\n"))};
    for (const std::string& arg : args) {
        const auto dec = probe("recipe decode " + arg);
        ASSERT_EQ(dec.code, 0) << dec.out;
        const json j = json::parse(dec.out);
        EXPECT_EQ(j["code"], code);
        // Compared as parsed looks, so the layout of the TOML text doesn't matter. `film` is null
        // because this look names no stock.
        EXPECT_EQ(*Look::from_toml(j["look"].get<std::string>()), recipe::decode(code)->look);
        EXPECT_TRUE(j["film"].is_null());
    }
    const auto bad = probe("recipe decode 'ORVAN2-abcde'");
    EXPECT_EQ(bad.code, 1);
    EXPECT_EQ(json::parse(bad.out)["error"], "the recipe code is damaged");
}

TEST_F(ProbeInterchange, RecipeCarriesTheFilmTheLookNames) {
    fs::create_directories(path("stocks"));
    FilmStock film = FilmStock::built_in_slide();
    // The name ties three things together: the film, its file Chrome.toml and the `stock` line of
    // the look.
    film.name = "Chrome";
    text_file("stocks/Chrome.toml", stock::to_toml(film));
    const fs::path look = text_file("look.toml", "format = 2\nstock = \"Chrome\"\n");
    const auto enc = probe("recipe encode " + quoted(look) + " --stocks " + quoted(path("stocks")));
    ASSERT_EQ(enc.code, 0) << enc.out;
    const auto content = recipe::decode(enc.out.substr(0, enc.out.size() - 1));
    ASSERT_TRUE(content) << content.error();
    // The film passes through TOML, the probe and the recipe code, and must come out equal in
    // full, so a field lost at any of these steps shows here.
    EXPECT_EQ(content->film, film);

    // No such file exists one folder up either; the error has to be about the name, not about a
    // missing file.
    const fs::path away = text_file("away.toml", "format = 2\nstock = \"../Chrome\"\n");
    const auto refused =
        probe("recipe encode " + quoted(away) + " --stocks " + quoted(path("stocks")));
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(json::parse(refused.out)["error"], "the stock name leaves its folder");
}

TEST_F(ProbeInterchange, CubeSizeTitleDomainAndSample) {
    // Eight entries, red changing fastest, each half of its input, so the right answer for any
    // colour is known beforehand.
    const fs::path cube =
        text_file("half.cube",
                  "TITLE \"half\"\nLUT_3D_SIZE 2\n0 0 0\n0.5 0 0\n0 0.5 0\n0.5 0.5 0\n"
                  "0 0 0.5\n0.5 0 0.5\n0 0.5 0.5\n0.5 0.5 0.5\n");
    const auto r = probe("cube " + quoted(cube) + " 1 0.5 0");
    ASSERT_EQ(r.code, 0) << r.out;
    const json j = json::parse(r.out);
    EXPECT_EQ(j["size"], 2);
    EXPECT_EQ(j["title"], "half");
    // The file sets no domain, so this is the default upper end.
    EXPECT_EQ(j["domain_max"], json({1.0, 1.0, 1.0}));
    // Red 1 lands on a grid point and gives 0.5; green 0.5 lies midway between 0 and 0.5 and gives
    // 0.25. These are exact in binary, so plain equality holds.
    EXPECT_EQ(j["sample"], json({0.5, 0.25, 0.0}));
    const fs::path bad_cube = text_file("bad.cube", "LUT_3D_SIZE 1\n");
    const auto bad = probe("cube " + quoted(bad_cube));
    EXPECT_EQ(bad.code, 1);
    // The error names its file.
    EXPECT_EQ(json::parse(bad.out)["error"],
              "line 1: LUT_3D_SIZE 1 out of range 2..=256: " + bad_cube.string());
}

TEST_F(ProbeInterchange, ExportSizesTheJpegAndCarriesTheCode) {
    std::vector<std::uint8_t> rgb(300 * 200 * 3, 90);
    const fs::path photo = make_image("in.jpg", 300, 200, "rgb", 8, rgb);
    exiftool_write(photo, "-Make=Phone -Model=P1");
    const fs::path look = text_file("look.toml", "format = 2\nexposure_ev = 0.5\n");
    const fs::path out = path("out.jpg");
    const auto r = probe("export " + quoted(photo) + " " + quoted(look) + " " + quoted(out) +
                         " --long-edge 250 --quality 80");
    ASSERT_EQ(r.code, 0) << r.out;
    const json j = json::parse(r.out);
    // A long edge below 320 is held to it, as the program's export settings
    // are; 320 is above the photo's 300, which is kept.
    EXPECT_EQ(j["width"], 300);
    EXPECT_EQ(j["height"], 200);
    // Read from the written file by exiftool, so the size and the camera's make are checked apart
    // from the probe's own report.
    const json tags = testing_tools::exiftool_json(out);
    EXPECT_EQ(tags["IFD0:Make"], "Phone");
    EXPECT_EQ(tags["File:ImageWidth"], 300);
    // `recipe decode` is given the JPEG itself and must find the code that exiftool shows in the
    // XMP.
    const auto dec = probe("recipe decode " + quoted(out));
    ASSERT_EQ(dec.code, 0) << dec.out;
    EXPECT_EQ(json::parse(dec.out)["code"], tags["XMP-orvan:Recipe"]);

    // Unlike the long edge, a factor does enlarge: 300 × 2 = 600. The output format follows the
    // file's extension.
    const auto tif = probe("export " + quoted(photo) + " " + quoted(look) + " " +
                           quoted(path("big.tif")) + " --times 2");
    ASSERT_EQ(tif.code, 0) << tif.out;
    EXPECT_EQ(json::parse(tif.out)["width"], 600);
    // Both words are accepted as numbers by C's number parsing, so they need a refusal of their
    // own, made before any file is written.
    for (const char* factor : {"nan", "inf"}) {
        const auto odd = probe("export " + quoted(photo) + " " + quoted(look) + " " +
                               quoted(path("odd.jpg")) + " --times " + factor);
        EXPECT_EQ(odd.code, 1) << odd.out;
        EXPECT_EQ(json::parse(odd.out)["error"],
                  std::string("not a usable number for --times: ") + factor);
        EXPECT_FALSE(fs::exists(path("odd.jpg")));
    }
    const auto bad =
        probe("export " + quoted(photo) + " " + quoted(look) + " " + quoted(path("x.gif")));
    EXPECT_EQ(bad.code, 1);
    EXPECT_EQ(json::parse(bad.out)["error"], "unsupported export format: gif");
    // The photo itself as the output, under another spelling: refused, untouched.
    const std::string before = testing_tools::run("md5sum < " + quoted(photo)).out;
    // The added "." makes the two paths differ as text while they name one file, so comparing
    // strings wouldn't catch it.
    const auto same = probe("export " + quoted(photo) + " " + quoted(look) + " " +
                            quoted(photo.parent_path() / "." / photo.filename()));
    EXPECT_EQ(same.code, 1) << same.out;
    EXPECT_EQ(json::parse(same.out)["error"],
              "That's the original photo: give the export another name");
    EXPECT_EQ(testing_tools::run("md5sum < " + quoted(photo)).out, before);
}

TEST_F(ProbeInterchange, ExportWithAnEditFrameResizesThenBorders) {
    std::vector<std::uint8_t> rgb(800 * 400 * 3, 90);
    const fs::path photo = make_image("in.jpg", 800, 400, "rgb", 8, rgb);
    // The left half cropped, 400 × 400, resized so that with the border
    // drawn around it the long edge is 320.
    const fs::path edit = text_file(
        "edit.toml", "[framing.crop]\nright = 0.5\n[border]\nstyle = \"Black\"\nsize = 0.1\n");
    const fs::path out = path("out.jpg");
    // "-" stands in the look's place, so the export runs without a look file. With a border of 0.1
    // on each side, 320 = 1.2 × the picture, which is then about 267 wide; a border added after
    // resizing to 320 would give 384.
    const auto r = probe("export " + quoted(photo) + " - " + quoted(out) +
                         " --long-edge 320 --edit " + quoted(edit));
    ASSERT_EQ(r.code, 0) << r.out;
    const json tags = testing_tools::exiftool_json(out);
    EXPECT_EQ(tags["File:ImageWidth"], 320);
    EXPECT_EQ(tags["File:ImageHeight"], 320);
    EXPECT_EQ(json::parse(r.out)["width"], 320);
    // The border is black, the photo inside it is not.
    const auto corner = testing_tools::run("convert " + quoted(out) +
                                           " -format '%[fx:p{1,1}.r] %[fx:p{160,160}.r]' info:");
    std::istringstream in(corner.out);
    // Both starting values fail the checks below, so empty output from ImageMagick can't pass.
    double edge = 1, inside = 0;
    in >> edge >> inside;
    EXPECT_LT(edge, 0.05);
    EXPECT_GT(inside, 0.1);
}

}  // namespace
}  // namespace orvan
