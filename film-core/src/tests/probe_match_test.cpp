// The probe's `auto` and `match` commands, run as built on photos made with
// ImageMagick: Auto's look read back by Python's tomllib, the same photo
// edited elsewhere matched with a LUT, a turned photo matched as another.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "edit/analysis/lab.h"
#include "interchange/lut.h"
#include "photo/photo.h"
#include "tests/photo_tools.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing_tools::quoted;

// Makes small photos with ImageMagick, asks the probe to adjust or match them, and checks the
// answer by rendering and measuring again. The looks the probe prints are saved as TOML files and
// either read by Python or handed back to `render`, whose pictures are compared with the reference
// by a colour difference computed here. So the figures `match` reports are held against ones
// gained by another path. The steps build on each other: a reference is made from the photo, and a
// render needs its look file saved first.
class ProbeMatch : public testing_tools::ProbeTest {
  protected:
    fs::path made(const std::string& name, const std::string& convert_args) {
        const auto r = testing_tools::run("convert " + convert_args + " " + quoted(path(name)));
        // EXPECT rather than ASSERT, since a fatal assertion can't be used in a function that
        // returns a value; the path comes back even after a failure.
        EXPECT_EQ(r.code, 0) << convert_args;
        return path(name);
    }
    // Small, to keep the fits short; the LUT needs 200 flat 2 × 2 blocks.
    fs::path photo(const char* size = "48x32") {
        // The swirl bends the gradient so that colour changes in both directions. 48 × 32 gives 24
        // × 16 = 384 blocks and 72 × 48 gives 864, which is why the test that needs a LUT asks for
        // the larger one.
        return made("photo.png", std::string("-size ") + size +
                                     " gradient:'rgb(10,30,60)'-'rgb(120,90,40)' -swirl 90");
    }
    // A TOML value as Python's tomllib reads it.
    std::string toml_value(const fs::path& file, const std::string& key) {
        // File and key are passed as arguments, not pasted into the script. Python prints a number
        // in its shortest form, so 0.3 can be compared as the text "0.3".
        const auto r = testing_tools::run(
            "python3 -c \"import tomllib,sys; print(tomllib.load(open(sys.argv[1],'rb'))"
            "[sys.argv[2]])\" " +
            quoted(file) + " " + key);
        EXPECT_EQ(r.code, 0) << file;
        return r.out.substr(0, r.out.find('\n'));
    }
};

TEST_F(ProbeMatch, AutoPrintsTheLookWithItsChanges) {
    const fs::path src = photo();
    std::ofstream(path("look.toml"))
        << "format = 2\nstock = \"caravan_400\"\nfilm_amount = 1.0\ngrain_amount = 0.3\n";
    const auto r = probe("auto " + quoted(src) + " " + quoted(path("look.toml")));
    ASSERT_EQ(r.code, 0) << r.out;
    // All of the output goes into the file, so anything printed besides TOML makes tomllib fail.
    std::ofstream(path("auto.toml")) << r.out;
    EXPECT_GT(std::stod(toml_value(path("auto.toml"), "exposure_ev")), 0.0)
        << "a dark photo is brightened";
    // Auto changes some settings but must keep the given look's stock and grain.
    EXPECT_EQ(toml_value(path("auto.toml"), "stock"), "caravan_400");
    EXPECT_EQ(toml_value(path("auto.toml"), "grain_amount"), "0.3");

    const auto plain = probe("auto " + quoted(src));
    ASSERT_EQ(plain.code, 0) << plain.out;
    const auto missing = probe("auto " + quoted(path("none.png")));
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(json::parse(missing.out).contains("error"));
}

TEST_F(ProbeMatch, TheSamePhotoEditedGivesSettingsAndALut) {
    const fs::path src = photo("72x48");
    // Brighter by 15 %, 30 % less saturated, hue untouched, then stretched in contrast: changes of
    // colour alone, so every pixel stays in its place and the pair counts as one photo.
    const fs::path edited = made("edited.png", quoted(src) + " -modulate 115,70,100 -level 5%,95%");
    const fs::path cube = path("matched.cube");
    const auto r = probe("match " + quoted(src) + " " + quoted(edited) + " --lut " + quoted(cube));
    ASSERT_EQ(r.code, 0) << r.out;
    const json j = json::parse(r.out);
    EXPECT_EQ(j["mode"], "same photo, edited");
    // Both figures are distances to the reference, so a useful fit has to lower them; the LUT is
    // held to the same rule below.
    EXPECT_LT(j["after"].get<double>(), j["before"].get<double>());
    EXPECT_FALSE(j["changes"].empty());
    EXPECT_NE(j["look"].get<std::string>().find("format = 2"), std::string::npos);
    ASSERT_TRUE(j.contains("lut")) << r.out;
    EXPECT_LT(j["lut"]["after"].get<double>(), j["lut"]["before"].get<double>());
    // Loaded through the library to prove that the cube on disk is complete, not just announced in
    // the JSON.
    const auto lut = Lut3d::load(cube);
    ASSERT_TRUE(lut) << lut.error().text();
    EXPECT_EQ(lut->size(), 33u);
    EXPECT_EQ(lut->title(), "matched to edited.png");
    // The look names the cube by its file name alone, without the scratch folder's path.
    EXPECT_NE(j["lut"]["look"].get<std::string>().find("lut = \"matched.cube\""),
              std::string::npos);
}

// The mean CIEDE2000 over every pixel of two pictures of one size.
double ciede2000(const fs::path& one, const fs::path& other) {
    const auto a = load_photo(one), b = load_photo(other);
    EXPECT_TRUE(a && b);
    // A mean of distances can't be negative, so -1 fails the comparisons in the tests instead of
    // passing for a close match.
    if (!a || !b || a->pixel_count() != b->pixel_count()) return -1;
    const auto shown = [](const LinearImage& im, std::size_t i) {
        lab::Rgb c;
        // Four floats a pixel with the fourth skipped: pixel 2 is read from 8, 9 and 10. Values
        // outside 0 to 1 are clamped before they are turned into Lab.
        for (int k = 0; k < 3; ++k) c[k] = std::clamp(im.pixels[4 * i + k], 0.0f, 1.0f);
        return lab::of(c);
    };
    double sum = 0;
    for (std::size_t i = 0; i < a->pixel_count(); ++i)
        sum += lab::delta_e(shown(*a, i), shown(*b, i));
    return sum / static_cast<double>(a->pixel_count());
}

TEST_F(ProbeMatch, TheMeasuredFiguresAreThoseOfTheLooksRenders) {
    const fs::path src = photo("72x48");
    const fs::path edited = made("edited.png", quoted(src) + " -modulate 115,70,100 -level 5%,95%");
    // The same pair is matched twice, the second time forced to count as different photos;
    // `measured` has to be true to the renders in both modes.
    for (const bool different : {false, true}) {
        const auto r = probe("match " + quoted(src) + " " + quoted(edited) +
                             (different ? " --different" : ""));
        ASSERT_EQ(r.code, 0) << r.out;
        const json j = json::parse(r.out);
        ASSERT_TRUE(j.contains("measured")) << r.out;
        EXPECT_EQ(j["measured"]["metric"],
                  "mean CIEDE2000 over every pixel, on the smaller of the photo's and the "
                  "reference's grids");
        std::ofstream(path("fitted.toml")) << j["look"].get<std::string>();
        // A look with nothing but its format changes nothing, so its render stands for "before",
        // as the fitted look's does for "after".
        std::ofstream(path("plain.toml")) << "format = 2\n";
        for (const char* look : {"fitted", "plain"}) {
            const auto shown =
                probe("render " + quoted(src) + " " + quoted(path(std::string(look) + ".toml")) +
                      " " + quoted(path(std::string(look) + ".png")));
            ASSERT_EQ(shown.code, 0) << shown.out;
        }
        // Within the rounding of the 8-bit renders.
        EXPECT_NEAR(j["measured"]["before"].get<double>(), ciede2000(path("plain.png"), edited),
                    0.3)
            << different;
        EXPECT_NEAR(j["measured"]["after"].get<double>(), ciede2000(path("fitted.png"), edited),
                    0.3)
            << different;
        // For one photo edited, the main figures are the measured ones. With `--different` no such
        // equality is asked for.
        if (!different) {
            EXPECT_EQ(j["before"], j["measured"]["before"]);
            EXPECT_EQ(j["after"], j["measured"]["after"]);
        }
        // Without an improvement the answer must say so and offer no changes.
        if (!j["closer"].get<bool>()) {
            EXPECT_EQ(j["note"], "No closer look found");
            EXPECT_TRUE(j["changes"].empty());
        }
    }
}

// A real photo against references smaller than it, which lack its finest
// detail: its own look rendered at a third of its size, or rendered whole
// and shrunk to two thirds by ImageMagick, reads near 0; a reference made
// with known settings reads "after" what the fitted look's render measures
// once ImageMagick brings it to the reference's grid.
TEST_F(ProbeMatch, AReferenceSmallerThanThePhotoIsMeasuredOnItsOwnGrid) {
    // The picture comes from the system's backgrounds, so a machine without it skips the test.
    const fs::path real = "/usr/share/backgrounds/mate/abstract/Elephants.jpg";
    if (!fs::exists(real)) GTEST_SKIP() << "no " << real;
    // The "!" forces exactly 720 × 405 whatever the picture's shape, so a third is 240 × 135 and
    // two thirds 480 × 270, both whole numbers.
    const fs::path src = made("photo.png", quoted(real) + " -resize 720x405!");
    std::ofstream(path("plain.toml")) << "format = 2\n";
    std::ofstream(path("known.toml")) << "format = 2\nexposure_ev = 0.4\ncontrast = 1.3\n"
                                         "saturation = 0.7\ntemperature = 0.3\nfade = 0.1\n";
    const auto render = [&](const std::string& look, const std::string& out,
                            const std::string& size) {
        // `--size` gives the long edge, and 0 keeps the full size.
        const auto r = probe("render " + quoted(src) + " " + quoted(path(look)) + " " +
                             quoted(path(out)) + " --size " + size);
        EXPECT_EQ(r.code, 0) << r.out;
    };
    // Shrunk in linear light, as the matcher averages.
    const auto shrunk = [&](const std::string& from, const std::string& to,
                            const std::string& size) {
        return made(to,
                    quoted(path(from)) + " -colorspace RGB -scale " + size + "! -colorspace sRGB");
    };
    const auto match = [&](const fs::path& reference) {
        const auto r = probe("match " + quoted(src) + " " + quoted(reference));
        EXPECT_EQ(r.code, 0) << r.out;
        // An empty object after a failed run lets the callers' `contains` checks report it, where
        // parsing might throw.
        return r.code == 0 ? json::parse(r.out) : json::object();
    };

    render("plain.toml", "third.png", "240");
    // Has to come before the loop, whose list shrinks whole.png as it is built.
    render("plain.toml", "whole.png", "0");
    for (const fs::path& own :
         {path("third.png"), shrunk("whole.png", "two_thirds.png", "480x270")}) {
        const json j = match(own);
        ASSERT_TRUE(j.contains("before")) << own;
        // The reference is the photo's own plain render, so what remains is only the difference
        // between two ways of shrinking, plus rounding.
        EXPECT_LE(j["before"].get<double>(), 0.5) << own;
        EXPECT_LE(j["measured"]["before"].get<double>(), 0.5) << own;
    }

    render("known.toml", "known.png", "240");
    const json j = match(path("known.png"));
    ASSERT_TRUE(j.contains("look"));
    // Stops here if nothing closer was found, as the figures below are about a fitted look.
    ASSERT_TRUE(j["closer"].get<bool>()) << j.dump();
    std::ofstream(path("fitted.toml")) << j["look"].get<std::string>();
    render("fitted.toml", "fitted.png", "0");
    // The full render is brought to 240 × 135 first, because the comparison needs as many pixels
    // on both sides, and that is the grid the reference has.
    const double own =
        ciede2000(shrunk("fitted.png", "fitted_small.png", "240x135"), path("known.png"));
    EXPECT_NEAR(j["after"].get<double>(), own, 0.5);
    EXPECT_NEAR(j["measured"]["after"].get<double>(), own, 0.5);
    EXPECT_LT(j["after"].get<double>(), j["before"].get<double>());
}

TEST_F(ProbeMatch, ATurnedPhotoIsMatchedAsAnotherPhotoWithoutALut) {
    const fs::path src = photo();
    // Turning 48 × 32 gives 32 × 48: the pixel count stays the same, so only the framing tells the
    // two apart.
    const fs::path turned = made("turned.png", quoted(src) + " -rotate 90 -modulate 100,140,100");
    const auto r =
        probe("match " + quoted(src) + " " + quoted(turned) + " --lut " + quoted(path("x.cube")));
    ASSERT_EQ(r.code, 0) << r.out;
    const json j = json::parse(r.out);
    EXPECT_EQ(j["mode"], "different photo");
    // A LUT that can't be made doesn't fail the run: the code is still 0, the reason stands beside
    // the match, and no cube is written.
    EXPECT_EQ(j["lut_error"], "not the same framing: a LUT needs the same photo, edited");
    EXPECT_FALSE(fs::exists(path("x.cube")));
}

}  // namespace
}  // namespace orvan
