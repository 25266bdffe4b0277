// The probe's `render` command, run as built: photos of each kind through
// looks on a slide, a negative and a measured print.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/photo_tools.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing_tools::quoted;

class ProbeRender : public testing_tools::ProbeTest {
  protected:
    fs::path look(const std::string& name, const std::string& text) {
        std::ofstream(path(name), std::ios::binary) << "format = 2\n" << text;
        return path(name);
    }
    fs::path photo(const std::string& name) {
        const auto r = testing_tools::run("convert -size 90x60 gradient:'rgb(20,40,90)'-'rgb(250,200,120)' " +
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
        look("measured.toml", "stock = \"caravan_400\"\nfilm_amount = 1.0\nhalation_amount = 1.0\n"),
    };
    for (const char* name : {"in.png", "in.jpg"}) {
        const fs::path src = photo(name);
        for (const fs::path& l : looks) {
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
    const fs::path l = look("busy.toml",
                            "stock = \"lamplight_500\"\nfilm_amount = 1.0\nhalation_amount = 1.0\n"
                            "grain_amount = 0.3\nsharpen_amount = 0.5\ndehaze = 0.3\nscan_sharpness = 0.4\n"
                            "print_diffusion = 0.5\nfilm_softness = 0.5\n");
    const auto all = probe("render " + quoted(src) + " " + quoted(l) + " " + quoted(path("all.pfm")));
    ASSERT_EQ(all.code, 0) << all.out;
    const auto one = probe("render " + quoted(src) + " " + quoted(l) + " " + quoted(path("one.pfm")) +
                           " --threads 1 --size 0");
    ASSERT_EQ(one.code, 0) << one.out;
    const auto a = testing_tools::read_bytes(path("all.pfm"));
    EXPECT_EQ(a, testing_tools::read_bytes(path("one.pfm")));
    const std::string header = "PF\n90 60\n-1.0\n";
    ASSERT_GE(a.size(), header.size());
    EXPECT_EQ(std::string(a.begin(), a.begin() + header.size()), header);
    EXPECT_EQ(a.size(), header.size() + 90 * 60 * 12);
}

// --gpu renders the same picture through the GPU edit context; --compare
// renders on both and says how far apart they are.
TEST_F(ProbeRender, OnTheGpuAndComparedWithTheCpu) {
    const fs::path src = photo("in.png");
    const fs::path l = look("busy.toml",
                            "stock = \"caravan_400\"\nfilm_amount = 1.0\nhalation_amount = 1.0\n"
                            "grain_amount = 0.3\nsharpen_amount = 0.5\ndehaze = 0.3\nscan_sharpness = 0.4\n");
    const auto gpu = probe("render " + quoted(src) + " " + quoted(l) + " " + quoted(path("gpu.png")) + " --gpu");
    ASSERT_EQ(gpu.code, 0) << gpu.out;
    const json g = json::parse(gpu.out);
    EXPECT_EQ(g["width"], 90);
    EXPECT_GE(g["ms"].get<double>(), 0.0);
    EXPECT_EQ(testing_tools::run("pngcheck -q " + quoted(path("gpu.png"))).code, 0);

    const auto both = probe("render " + quoted(src) + " " + quoted(l) + " " + quoted(path("cpu.pfm")) + " --compare");
    ASSERT_EQ(both.code, 0) << both.out;
    const json c = json::parse(both.out);
    EXPECT_LE(c["largest_difference"].get<double>(), 1e-4);
    EXPECT_LE(c["mean_difference"].get<double>(), c["largest_difference"].get<double>());
    EXPECT_LE(c["share_8bit_beyond_1"].get<double>(), 0.001);
    // Without --gpu the CPU's picture is the one written.
    const auto cpu = probe("render " + quoted(src) + " " + quoted(l) + " " + quoted(path("plain.pfm")));
    ASSERT_EQ(cpu.code, 0) << cpu.out;
    EXPECT_EQ(testing_tools::read_bytes(path("cpu.pfm")), testing_tools::read_bytes(path("plain.pfm")));
}

TEST_F(ProbeRender, SizeAndErrors) {
    const fs::path src = photo("in.png");
    const fs::path l = look("plain.toml", "");
    const auto small = probe("render " + quoted(src) + " " + quoted(l) + " " + quoted(path("s.png")) + " --size 30");
    ASSERT_EQ(small.code, 0) << small.out;
    EXPECT_EQ(json::parse(small.out)["width"], 30);
    EXPECT_EQ(json::parse(small.out)["height"], 20);
    struct Case {
        std::string args, error;
    };
    const Case cases[] = {
        {quoted(src) + " " + quoted(l) + " " + quoted(path("x.gif")), "unsupported output: " + path("x.gif").string()},
        {quoted(src) + " " + quoted(look("lut.toml", "lut = \"warm\"\n")) + " " + quoted(path("x.png")),
         "the look names the LUT warm: give --luts DIR"},
        {quoted(src) + " " + quoted(look("far.toml", "stock = \"../x\"\n")) + " " + quoted(path("x.png")),
         "the stock name leaves its folder"},
        {quoted(src) + " " + quoted(l) + " " + quoted(path("x.png")) + " --size many", "not a usable number for --size: many"},
    };
    for (const Case& c : cases) {
        const auto r = probe("render " + c.args);
        EXPECT_EQ(r.code, 1) << c.args;
        EXPECT_EQ(json::parse(r.out)["error"], c.error);
    }
}

}  // namespace
}  // namespace orvan
