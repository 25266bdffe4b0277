// The probe's `render` command, run as built: photos of each kind through
// looks on a slide, a negative and a measured print.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "edit/geometry/border.h"
#include "tests/photo_tools.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing_tools::quoted;

// Renders small generated photos through looks and edit files with the built probe, then checks
// the JSON it prints and the pictures it writes. look() and photo() put the inputs in the
// fixture's directory, probe() runs the command, and the output is examined by pngcheck, byte for
// byte, or by ImageMagick through shown(). No reference pictures are stored: the tests compare one
// render with another, or with sizes worked out from the input. The printed text is parsed with
// exceptions on, so output that isn't JSON fails the test by throwing.
class ProbeRender : public testing_tools::ProbeTest {
  protected:
    fs::path look(const std::string& name, const std::string& text) {
        // The format line is put before every look, so the texts in the tests hold settings only
        // and an empty text is a look of defaults. The stream closes within the statement, before
        // the path is used.
        std::ofstream(path(name), std::ios::binary) << "format = 2\n" << text;
        return path(name);
    }
    fs::path photo(const std::string& name) {
        const auto r =
            testing_tools::run("convert -size 90x60 gradient:'rgb(20,40,90)'-'rgb(250,200,120)' " +
                               quoted(path(name)));
        EXPECT_EQ(r.code, 0);
        return path(name);
    }
};

TEST_F(ProbeRender, PhotosThroughSlideNegativeAndMeasuredPrint) {
    ASSERT_TRUE(fs::exists(probe_path())) << probe_path();
    const fs::path looks[] = {
        look("slide.toml", "film_amount = 1.0\n"),
        look("negative.toml", "stock = \"street_bw_400\"\nfilm_amount = 1.0\ngrain_amount = 0.5\n"),
        look("measured.toml",
             "stock = \"caravan_400\"\nfilm_amount = 1.0\nhalation_amount = 1.0\n"),
    };
    for (const char* name : {"in.png", "in.jpg"}) {
        const fs::path src = photo(name);
        for (const fs::path& l : looks) {
            // Both the look and the photo go into the name (slide-in.jpg.png), so the six renders
            // don't overwrite one another.
            const fs::path out = path(l.stem().string() + "-" + name + ".png");
            const auto r = probe("render " + quoted(src) + " " + quoted(l) + " " + quoted(out));
            ASSERT_EQ(r.code, 0) << r.out;
            const json j = json::parse(r.out);
            EXPECT_EQ(j["width"], 90);
            EXPECT_EQ(j["height"], 60);
            EXPECT_GE(j["ms"].get<double>(), 0.0);
            EXPECT_EQ(testing_tools::run("pngcheck -q " + quoted(out)).code, 0) << out;
        }
    }
}

TEST_F(ProbeRender, FloatMapsAreTheSameOnOneThreadAndOnAll) {
    const fs::path src = photo("in.png");
    const fs::path l =
        look("busy.toml",
             "stock = \"lamplight_500\"\nfilm_amount = 1.0\nhalation_amount = 1.0\n"
             "grain_amount = 0.3\nsharpen_amount = 0.5\ndehaze = 0.3\nscan_sharpness = 0.4\n"
             "print_diffusion = 0.5\nfilm_softness = 0.5\n");
    const auto all =
        probe("render " + quoted(src) + " " + quoted(l) + " " + quoted(path("all.pfm")));
    ASSERT_EQ(all.code, 0) << all.out;
    // --size 0 has to mean the full size, as leaving it out does, or the two files could not be
    // equal.
    const auto one = probe("render " + quoted(src) + " " + quoted(l) + " " +
                           quoted(path("one.pfm")) + " --threads 1 --size 0");
    ASSERT_EQ(one.code, 0) << one.out;
    const auto a = testing_tools::read_bytes(path("all.pfm"));
    // Equality is to the last bit of each float, so a sum whose order depends on how the work is
    // shared out among threads would fail here.
    EXPECT_EQ(a, testing_tools::read_bytes(path("one.pfm")));
    // "PF" is a colour map, and the negative scale says that the floats are little-endian.
    const std::string header = "PF\n90 60\n-1.0\n";
    // Must stop the test when the file is too short, since the next line takes header.size() bytes
    // from it.
    ASSERT_GE(a.size(), header.size());
    EXPECT_EQ(std::string(a.begin(), a.begin() + header.size()), header);
    // Three 4-byte floats a pixel: 90 × 60 × 12 = 64800 bytes after the 14 of the header.
    EXPECT_EQ(a.size(), header.size() + 90 * 60 * 12);
}

// --gpu renders the same picture through the GPU edit context; --compare
// renders on both and says how far apart they are.
TEST_F(ProbeRender, OnTheGpuAndComparedWithTheCpu) {
    const fs::path src = photo("in.png");
    const fs::path l =
        look("busy.toml",
             "stock = \"caravan_400\"\nfilm_amount = 1.0\nhalation_amount = 1.0\n"
             "grain_amount = 0.3\nsharpen_amount = 0.5\ndehaze = 0.3\nscan_sharpness = 0.4\n");
    const auto gpu =
        probe("render " + quoted(src) + " " + quoted(l) + " " + quoted(path("gpu.png")) + " --gpu");
    ASSERT_EQ(gpu.code, 0) << gpu.out;
    const json g = json::parse(gpu.out);
    EXPECT_EQ(g["width"], 90);
    EXPECT_GE(g["ms"].get<double>(), 0.0);
    EXPECT_EQ(testing_tools::run("pngcheck -q " + quoted(path("gpu.png"))).code, 0);

    const auto both = probe("render " + quoted(src) + " " + quoted(l) + " " +
                            quoted(path("cpu.pfm")) + " --compare");
    ASSERT_EQ(both.code, 0) << both.out;
    const json c = json::parse(both.out);
    // The two renders may differ in rounding, so this is a tolerance and not the bit-for-bit
    // equality asked between thread counts.
    EXPECT_LE(c["largest_difference"].get<double>(), 1e-4);
    EXPECT_LE(c["mean_difference"].get<double>(), c["largest_difference"].get<double>());
    // A tiny difference can still tip a value over an 8-bit rounding edge, so a share of up to one
    // in a thousand is let through.
    EXPECT_LE(c["share_8bit_beyond_1"].get<double>(), 0.001);
    // Without --gpu the CPU's picture is the one written.
    const auto cpu =
        probe("render " + quoted(src) + " " + quoted(l) + " " + quoted(path("plain.pfm")));
    ASSERT_EQ(cpu.code, 0) << cpu.out;
    EXPECT_EQ(testing_tools::read_bytes(path("cpu.pfm")),
              testing_tools::read_bytes(path("plain.pfm")));
}

TEST_F(ProbeRender, SizeAndErrors) {
    const fs::path src = photo("in.png");
    const fs::path l = look("plain.toml", "");
    const auto small = probe("render " + quoted(src) + " " + quoted(l) + " " +
                             quoted(path("s.png")) + " --size 30");
    ASSERT_EQ(small.code, 0) << small.out;
    // --size bounds the longer side: 90 becomes 30, and 60 shrinks by the same factor of 3 to 20.
    EXPECT_EQ(json::parse(small.out)["width"], 30);
    EXPECT_EQ(json::parse(small.out)["height"], 20);
    struct Case {
        std::string args, error;
    };
    // The look() calls inside the table write their files while it is built, before any case runs.
    const Case cases[] = {
        {quoted(src) + " " + quoted(l) + " " + quoted(path("x.gif")),
         "unsupported output: " + path("x.gif").string()},
        {quoted(src) + " " + quoted(look("lut.toml", "lut = \"warm\"\n")) + " " +
             quoted(path("x.png")),
         "the look names the LUT warm: give --luts DIR"},
        {quoted(src) + " " + quoted(look("far.toml", "stock = \"../x\"\n")) + " " +
             quoted(path("x.png")),
         "the stock name leaves its folder"},
        {quoted(src) + " " + quoted(l) + " " + quoted(path("x.png")) + " --size many",
         "not a usable number for --size: many"},
    };
    for (const Case& c : cases) {
        const auto r = probe("render " + c.args);
        // A bad --size gives an error object and code 1 here, while `photo` answers --size 0 with
        // the usage code 2.
        EXPECT_EQ(r.code, 1) << c.args;
        EXPECT_EQ(json::parse(r.out)["error"], c.error);
    }
}

// The mean of a rendered PNG's red, green and blue codes (0..1), read by
// ImageMagick, and its size.
struct Shown {
    double mean = 0;
    std::string size;
    double corner = 0;  // the blue of the top-left pixel
};
Shown shown(const fs::path& png) {
    const auto r =
        testing_tools::run("identify -format '%[fx:mean] %wx%h %[fx:p{0,0}.b]' " + quoted(png));
    EXPECT_EQ(r.code, 0) << r.out;
    std::istringstream in(r.out);
    Shown s;
    in >> s.mean >> s.size >> s.corner;
    return s;
}

TEST_F(ProbeRender, AnEditFileFramesMasksAndBordersTheRender) {
    const fs::path src = photo("in.png");  // 90 × 60
    const auto edit = [&](const std::string& name, const std::string& text) {
        std::ofstream(path(name), std::ios::binary) << text;
        return path(name);
    };
    // A quarter turn makes it 60 × 90 and the crop keeps its left half.
    const std::string framing = "[framing]\nquarter_turns = 1\n[framing.crop]\nright = 0.5\n";
    const fs::path plain = edit("plain.toml", framing);
    // The mask grades along the height instead of covering the frame evenly, so the check below
    // asks only for a clear rise of the mean, not for two full stops.
    const fs::path masked =
        edit("masked.toml", framing +
                                "[[masks]]\nshape = { kind = \"linear\", from = [0, 0], "
                                "to = [0, 1] }\nsettings = { exposure = 2 }\n");
    const fs::path bordered =
        edit("bordered.toml", framing + "[border]\nstyle = \"White\"\nsize = 0.1\n");
    // `look` goes into the command as it stands, so callers quote a path themselves and pass "-"
    // bare. Inside this lambda the name hides the fixture's look().
    const auto render = [&](const fs::path& e, const std::string& look, const std::string& out) {
        const auto r = probe("render " + quoted(src) + " " + look + " " + quoted(path(out)) +
                             " --edit " + quoted(e));
        EXPECT_EQ(r.code, 0) << r.out;
        return shown(path(out));
    };
    const Shown a = render(plain, "-", "plain.png");
    EXPECT_EQ(a.size, "30x90");
    const Shown b = render(masked, "-", "masked.png");
    EXPECT_EQ(b.size, "30x90");
    EXPECT_GT(b.mean, a.mean + 0.05) << "the mask's +2 stops";
    const Shown c = render(bordered, "-", "bordered.png");
    // The border is added around the picture already turned and cropped, hence 30 × 90 and not the
    // photo's 90 × 60.
    const auto [w, h] = Border::framed_size(Border{BorderStyle::White, 0.1f}, 30, 90);
    EXPECT_EQ(c.size, fmt::format("{}x{}", w, h));
    // The photo's blue ends at 120 of 255, about 0.47, so a corner above 0.9 must belong to the
    // border; the render without one is the control.
    EXPECT_GT(c.corner, 0.9) << "a white border";
    EXPECT_LT(a.corner, 0.9);
    // A look file given beside the edit replaces the edit's look.
    const Shown d = render(plain, quoted(look("dark.toml", "exposure_ev = -2.0\n")), "dark.png");
    EXPECT_LT(d.mean, a.mean - 0.05);

    // The edit's look is its own text, and "-" needs an edit file.
    const fs::path own =
        edit("own.toml", "look = \"format = 2\\nexposure_ev = -2.0\\n\"\n" + framing);
    // The same exposure given as a separate file or inside the edit must produce the same picture.
    EXPECT_NEAR(render(own, "-", "own.png").mean, d.mean, 1e-9);
    const auto none = probe("render " + quoted(src) + " - " + quoted(path("x.png")));
    EXPECT_EQ(none.code, 1);
    EXPECT_EQ(json::parse(none.out)["error"],
              "LOOK \"-\" takes the look of --edit EDIT.toml: give one");
    // This is well-formed TOML, so the refusal comes from what the mask entry holds and not from
    // the syntax.
    const fs::path broken = edit("broken.toml", "[[masks]]\nname = 1\n");
    const auto bad = probe("render " + quoted(src) + " - " + quoted(path("x.png")) + " --edit " +
                           quoted(broken));
    EXPECT_EQ(bad.code, 1);
    const std::string error = json::parse(bad.out)["error"];
    // Only the start and the file name at the end are fixed; the reason between them is left open.
    EXPECT_TRUE(error.starts_with("the edit file does not read: ")) << error;
    EXPECT_TRUE(error.ends_with(broken.string())) << error;
    // Both refused renders named this target, so neither may have created it.
    EXPECT_FALSE(fs::exists(path("x.png")));
}

}  // namespace
}  // namespace orvan
