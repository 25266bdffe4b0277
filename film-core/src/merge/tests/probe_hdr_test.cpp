// `orvan-probe hdr` on a handheld bracket written as 16-bit TIFF files with
// their capture information: the offsets and steps it prints, and the float
// TIFF it writes, read back by tiffinfo and exiftool.

#include <gtest/gtest.h>

#include "interchange/export.h"
#include "merge/tests/bracket.h"
#include "tests/photo_tools.h"

namespace orvan {
namespace {

using namespace testing_tools;

const fs::path PROBE = fs::path(ORVAN_BINARY_DIR) / "tools" / "orvan-probe" / "orvan-probe";

struct ProbeResult {
    int code = -1;
    nlohmann::json json;
};

ProbeResult probe(const std::string& args) {
    const auto r = run(quoted(PROBE) + " " + args);
    return {r.code, nlohmann::json::parse(r.out, nullptr, false)};
}

class ProbeHdr : public ToolTest {
  protected:
    void SetUp() override {
        if (!fs::exists(PROBE)) GTEST_FAIL() << "the probe is not built: " << PROBE;
        ToolTest::SetUp();
    }

    // Frame at `stops`, its crop `dx`, `dy` further into the scene, with an
    // exposure time that says which it is.
    std::string frame(const std::string& name, float stops, std::int64_t dx, std::int64_t dy,
                      std::uint32_t w = 480, std::uint32_t h = 360) {
        const LinearImage f = testing_bracket::frame(w, h, stops, 0, 360 + dx, 40 + dy);
        PhotoInfo info;
        info.exposure_time = std::exp2(stops) / 125;
        info.iso = 100;
        info.make = "Orvan";
        const fs::path p = path(name);
        EXPECT_TRUE(photo_export::write_photo(f, p, std::nullopt, &info, 95));
        return quoted(p);
    }
};

TEST_F(ProbeHdr, MergesAHandheldBracket) {
    // Given brightest first; the middle exposure is the reference.
    const std::string bright = frame("b.tif", 2, -4, 2), mid = frame("m.tif", 0, 0, 0),
                      dark = frame("d.tif", -2, 5, -3);
    const fs::path out = path("merged.tif");
    const auto r =
        probe("hdr " + quoted(out) + " " + bright + " " + mid + " " + dark + " --ghosts 1");
    ASSERT_EQ(r.code, 0) << r.json.dump();
    EXPECT_EQ(r.json["reference"], 1);
    EXPECT_EQ(r.json["offsets"], nlohmann::json::parse("[[-4, 2], [0, 0], [5, -3]]"));
    EXPECT_NEAR(r.json["stops"][0].get<double>(), 2, 0.05);
    EXPECT_EQ(r.json["stops"][1], 0.0);
    EXPECT_NEAR(r.json["stops"][2].get<double>(), -2, 0.05);
    EXPECT_EQ(r.json["width"], 480 - 5 - 4);
    EXPECT_EQ(r.json["height"], 360 - 3 - 2);
    EXPECT_EQ(r.json["ghost_blocks"], 0);

    const auto info = run("tiffinfo " + quoted(out), true);
    EXPECT_NE(info.out.find("Bits/Sample: 32"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Sample Format: IEEE floating point"), std::string::npos);
    const auto j = exiftool_json(out);
    EXPECT_NEAR(j["ExifIFD:ExposureTime"].get<double>(), 1.0 / 125, 1e-6) << j.dump();
    EXPECT_EQ(j["IFD0:Make"], "Orvan");
}

TEST_F(ProbeHdr, FailuresWriteNothing) {
    const std::string a = frame("a.tif", 0, 0, 0), b = frame("b.tif", 2, 0, 0, 360, 480);
    // Two photos of different scenes (Debian wallpapers), the second darker.
    const fs::path scene = path("scene.jpg"), other = path("other.jpg");
    ASSERT_EQ(run("convert /usr/share/backgrounds/mate/nature/RainDrops.jpg -resize 480x300! " +
                  quoted(scene) +
                  " && convert /usr/share/backgrounds/mate/nature/Aqua.jpg -resize 480x300! "
                  "-evaluate multiply 0.5 " +
                  quoted(other))
                  .code,
              0);
    const fs::path out = path("merged.tif");
    struct Case {
        std::string args, error;
    };
    const Case cases[] = {
        {a, "pick two photos or more"},
        {a + " " + b, "the photos aren't the same size (480×360, 360×480)"},
        {a + " " + quoted(path("none.tif")), ""},
        {quoted(other) + " " + quoted(scene), "photo 1 doesn't show the same scene as photo 2"},
        {quoted(scene) + " " + quoted(other) + " --no-line-up",
         "photo 2 doesn't show the same scene as photo 1"},
    };
    for (const Case& c : cases) {
        const auto r = probe("hdr " + quoted(out) + " " + c.args);
        EXPECT_EQ(r.code, 1) << c.args;
        if (!c.error.empty()) {
            EXPECT_EQ(r.json["error"], c.error);
        }
    }
    EXPECT_EQ(probe("hdr " + quoted(path("merged.png")) + " " + a + " " + a).code, 1);
    EXPECT_EQ(probe("hdr " + quoted(out) + " " + a + " " + a + " --ghosts 4").code, 1);
    // Only the photos are left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(out.parent_path()), {}), 4);
}

}  // namespace
}  // namespace orvan
