// `orvan-probe panorama`, run as built, on a real photo (a Debian
// wallpaper): overlapping crops of it, and views of it turned by known
// angles that ImageMagick renders (each a homography K·R·K⁻¹ given by four
// corners). The written TIFF is read back by tiffinfo and ImageMagick.

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "photo_tools.h"

namespace orvan {
namespace {

using namespace testing_tools;

const fs::path PROBE = fs::path(ORVAN_BINARY_DIR) / "tools" / "orvan-probe" / "orvan-probe";
// 1920 × 1200, leaves with rain drops.
const fs::path PHOTO = "/usr/share/backgrounds/mate/nature/RainDrops.jpg";

struct ProbeResult {
    int code = -1;
    nlohmann::json json;
};

class ProbePanorama : public ToolTest {
  protected:
    void SetUp() override {
        if (!fs::exists(PROBE)) GTEST_FAIL() << "the probe is not built: " << PROBE;
        if (!fs::exists(PHOTO)) GTEST_FAIL() << PHOTO << " is missing (scripts/deps installs it)";
        ToolTest::SetUp();
    }

    ProbeResult probe(const std::string& args) {
        const auto r = run(quoted(PROBE) + " panorama " + args);
        return {r.code, nlohmann::json::parse(r.out, nullptr, false)};
    }

    fs::path crop(const std::string& name, int w, int h, int x, int y) {
        const fs::path out = path(name);
        const auto r = run("convert " + quoted(PHOTO) + " -crop " + std::to_string(w) + "x" +
                               std::to_string(h) + "+" + std::to_string(x) + "+" +
                               std::to_string(y) + " +repage -quality 92 " + quoted(out),
                           true);
        EXPECT_EQ(r.code, 0) << r.out;
        return out;
    }

    // The view of a w × h camera of focal length f turned by `yaw` (to the
    // right) from the photo, taken as seen through focal length `photo_f`:
    // ImageMagick's perspective warp through the four corners.
    fs::path view(const std::string& name, int w, int h, double f, double photo_f, double yaw) {
        std::string points;
        for (const auto& [x, y] : {std::pair{0, 0}, {w, 0}, {0, h}, {w, h}}) {
            // The corner's direction, turned by the yaw into the photo's frame.
            const double cx = x - w / 2.0, cy = y - h / 2.0;
            const double dx = cx * std::cos(yaw) + f * std::sin(yaw);
            const double dz = -cx * std::sin(yaw) + f * std::cos(yaw);
            const double px = 960 + photo_f * dx / dz, py = 600 + photo_f * cy / dz;
            points += std::to_string(px) + "," + std::to_string(py) + " " + std::to_string(x) +
                      "," + std::to_string(y) + "  ";
        }
        const fs::path out = path(name);
        const auto r =
            run("convert " + quoted(PHOTO) + " -virtual-pixel black -define distort:viewport=" +
                    std::to_string(w) + "x" + std::to_string(h) + "+0+0 -distort Perspective '" +
                    points + "' +repage -quality 95 " + quoted(out),
                true);
        EXPECT_EQ(r.code, 0) << r.out;
        return out;
    }
};

TEST_F(ProbePanorama, StitchesOverlappingCropsBackIntoThePhoto) {
    const fs::path a = crop("a.jpg", 900, 1000, 0, 120), b = crop("b.jpg", 900, 1000, 500, 80),
                   c = crop("c.jpg", 900, 1000, 1020, 100);
    const fs::path out = path("pano.tif");
    const auto r = probe(quoted(out) + " " + quoted(a) + " " + quoted(b) + " " + quoted(c));
    ASSERT_EQ(r.code, 0) << r.json.dump();
    EXPECT_EQ(r.json["photos"], 3);
    EXPECT_EQ(r.json["projection"], "cylindrical");
    EXPECT_EQ(r.json["rotations"].size(), 3u);
    EXPECT_EQ(r.json["gains"].size(), 3u);
    // Crops are shifts, which a very long lens makes of small turns.
    EXPECT_GT(r.json["focal_length"].get<double>(), 5000);
    // The crops span columns 0 .. 1919 and share rows 120 .. 1079.
    EXPECT_NEAR(r.json["canvas"]["width"].get<double>(), 1920, 3);
    EXPECT_NEAR(r.json["width"].get<double>(), 1920, 4);
    EXPECT_NEAR(r.json["height"].get<double>(), 960, 4);

    // A 32-bit float RGB TIFF of the size printed.
    const auto info = run("tiffinfo " + quoted(out), true);
    EXPECT_NE(info.out.find("Bits/Sample: 32"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("IEEE floating point"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Image Width: " + r.json["width"].dump()), std::string::npos);

    // It shows the photo: against the same rows of the original, ImageMagick
    // finds the two close.
    const auto cut = r.json["cut"];
    const int top = 80 + cut["y"].get<int>();
    const std::string size = r.json["width"].dump() + "x" + r.json["height"].dump();
    const auto cmp =
        run("convert " + quoted(out) + " -set colorspace RGB -colorspace sRGB -depth 8 " +
                quoted(path("pano.png")) + " && convert " + quoted(PHOTO) + " -crop " + size +
                "+0+" + std::to_string(top) + " +repage " + quoted(path("same.png")) +
                " && compare -metric RMSE " + quoted(path("pano.png")) + " " +
                quoted(path("same.png")) + " null:",
            true);
    // "RMSE (share)": the share of the full scale.
    const auto open = cmp.out.find('(');
    ASSERT_NE(open, std::string::npos) << cmp.out;
    EXPECT_LT(std::stod(cmp.out.substr(open + 1)), 0.03) << cmp.out;
}

TEST_F(ProbePanorama, FindsTheTurnsOfViewsOfAPhoto) {
    // Three views 0.25 rad apart, at the photo's own scale.
    const double f = 1500;
    std::string names;
    for (int k = 0; k < 3; ++k)
        names +=
            " " + quoted(view("v" + std::to_string(k) + ".jpg", 900, 900, f, f, (k - 1) * 0.25));
    const fs::path out = path("views.tif");
    const auto r = probe(quoted(out) + names + " --projection spherical --no-cut");
    ASSERT_EQ(r.code, 0) << r.json.dump();
    EXPECT_NEAR(r.json["focal_length"].get<double>(), f, 0.03 * f);
    EXPECT_EQ(r.json["projection"], "spherical");
    EXPECT_TRUE(r.json["cut"].is_null());
    const auto& looks = r.json["looks"];
    const double step = 0.25 * 180 / 3.14159265358979323846;
    EXPECT_NEAR(looks[1]["yaw"].get<double>() - looks[0]["yaw"].get<double>(), step, 0.1);
    EXPECT_NEAR(looks[2]["yaw"].get<double>() - looks[1]["yaw"].get<double>(), step, 0.1);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(looks[k]["pitch"].get<double>(), 0, 0.1) << k;
}

TEST_F(ProbePanorama, LevelsPhotosWhoseRowsRunTheSameWay) {
    // A vertical sweep (crops one above the other) and copies of one photo:
    // their horizontal axes are parallel, and the panorama is levelled by
    // the photos' own vertical, a canvas of about the pictures they show.
    struct Case {
        std::vector<std::array<int, 4>> crops;  // w, h, x, y
        double width, height;                   // of the canvas
    };
    const Case cases[] = {
        {{{512, 384, 700, 100}, {512, 384, 700, 358}, {512, 384, 700, 616}}, 512, 900},
        {{{640, 480, 600, 300}, {640, 480, 600, 300}, {640, 480, 600, 300}}, 640, 480},
    };
    for (const Case& c : cases) {
        std::string names;
        for (std::size_t k = 0; k < c.crops.size(); ++k) {
            const auto& [w, h, x, y] = c.crops[k];
            names += " " + quoted(crop("c" + std::to_string(k) + ".jpg", w, h, x, y));
        }
        const auto r = probe(quoted(path("level.tif")) + names);
        ASSERT_EQ(r.code, 0) << r.json.dump();
        EXPECT_NEAR(r.json["canvas"]["width"].get<double>(), c.width, 8) << c.width;
        EXPECT_NEAR(r.json["canvas"]["height"].get<double>(), c.height, 8) << c.width;
        for (const auto& look : r.json["looks"])
            EXPECT_LT(std::fabs(look["pitch"].get<double>()), 10) << c.width;
    }
}

TEST_F(ProbePanorama, ErrorsInTheSystemsWords) {
    const fs::path a = crop("a.jpg", 900, 1000, 0, 120);
    const fs::path flat = path("flat.png");
    ASSERT_EQ(run("convert -size 600x400 xc:gray50 " + quoted(flat)).code, 0);
    const fs::path out = path("out.tif");
    const auto one = probe(quoted(out) + " " + quoted(a));
    EXPECT_EQ(one.code, 1);
    EXPECT_EQ(one.json["error"], "pick two photos or more");
    const auto apart = probe(quoted(out) + " " + quoted(a) + " " + quoted(flat));
    EXPECT_EQ(apart.code, 1);
    EXPECT_EQ(apart.json["error"], "photos 1 and 2 don't overlap enough");
    const auto missing = probe(quoted(out) + " " + quoted(a) + " " + quoted(path("none.jpg")));
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(missing.json.contains("error"));
    const auto kind = probe(quoted(out) + " " + quoted(a) + " " + quoted(a) + " --projection flat");
    EXPECT_EQ(kind.code, 1);
    EXPECT_EQ(kind.json["error"], "unknown projection: flat (cylindrical, spherical, perspective)");
    const auto png = probe(quoted(path("out.png")) + " " + quoted(a) + " " + quoted(a));
    EXPECT_EQ(png.code, 1);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(path("out.png")));
}

}  // namespace
}  // namespace orvan
