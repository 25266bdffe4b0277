// The probe's `stock-check` and scripts/stock-sheet, run as built: the
// readings of every built-in stock, the pairs of a small folder, a folder
// with a broken stock, and the contact sheet of a photo.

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

class ProbeStockCheck : public testing_tools::ProbeTest {
  protected:
    fs::path photo(const std::string& name) {
        const auto r = testing_tools::run(
            "convert -size 120x80 gradient:'rgb(30,60,120)'-'rgb(250,210,150)' " +
            quoted(path(name)));
        EXPECT_EQ(r.code, 0);
        return path(name);
    }
};

TEST_F(ProbeStockCheck, EveryBuiltInStockMeetsItsAims) {
    const fs::path extra = photo("extra.png");
    const auto r = probe("stock-check " + quoted(extra));
    ASSERT_EQ(r.code, 0) << r.out;
    const json j = json::parse(r.out);
    const std::size_t stocks = j["stocks"].size();
    ASSERT_GE(stocks, 20u);
    for (const json& s : j["stocks"]) {
        const std::string file = s["file"];
        EXPECT_TRUE(s["misses"].empty()) << file << ": " << s["misses"].dump();
        EXPECT_EQ(s["delta_e"].size(), stocks - 1) << file;
        EXPECT_GE(s["nearest"]["delta_e"].get<double>(), 4.0) << file;
        // The two fixture photos and the one given.
        ASSERT_EQ(s["clipped"].size(), 3u) << file;
        EXPECT_TRUE(s["clipped"].contains("extra.png")) << file;
        for (const char* key : {"grey", "white", "black"})
            EXPECT_TRUE(s[key].contains("L")) << file;
    }
}

TEST_F(ProbeStockCheck, PairsAreListedClosestFirstOnEveryPhoto) {
    // Two files of one stock are no pair at all; two different stocks are.
    const fs::path stocks = path("stocks");
    fs::create_directories(stocks);
    const fs::path built_in = fs::path(ORVAN_SOURCE_DIR) / "data" / "stocks";
    fs::copy_file(built_in / "caravan_400.toml", stocks / "caravan_400.toml");
    fs::copy_file(built_in / "caravan_400.toml", stocks / "twin.toml");
    fs::copy_file(built_in / "summit_50.toml", stocks / "summit_50.toml");
    const auto r =
        probe("stock-check --pairs --stocks " + quoted(stocks) + " " + quoted(photo("extra.png")));
    ASSERT_EQ(r.code, 0) << r.out;
    const json pairs = json::parse(r.out)["pairs"];
    ASSERT_EQ(pairs.size(), 3u) << r.out;
    EXPECT_EQ(pairs[0]["stocks"], json({"caravan_400", "twin"}));
    for (const json& p : pairs) {
        ASSERT_EQ(p["delta_e76"].size(), 3u) << p.dump();
        EXPECT_TRUE(p["delta_e76"].contains("extra.png")) << p.dump();
        const bool twins = p == pairs[0];
        for (const auto& [photo, d] : p["delta_e76"].items()) {
            if (twins) {
                EXPECT_EQ(d.get<double>(), 0.0) << photo;
            } else {
                EXPECT_GT(d.get<double>(), 4.0) << p.dump();
            }
        }
        EXPECT_EQ(p["apart"].get<bool>(), !twins) << p.dump();
    }
}

TEST_F(ProbeStockCheck, ABrokenStockOrPhotoIsAnError) {
    fs::create_directories(path("stocks"));
    std::ofstream(path("stocks/bad.toml")) << "name = \"Bad\"\niso = 0\n";
    const auto r = probe("stock-check --stocks " + quoted(path("stocks")));
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(json::parse(r.out)["error"].get<std::string>().find("bad.toml"), std::string::npos)
        << r.out;
    const auto none = probe("stock-check " + quoted(path("missing.png")));
    EXPECT_EQ(none.code, 1);
    EXPECT_NE(json::parse(none.out)["error"].get<std::string>().find("missing.png"),
              std::string::npos);
}

TEST_F(ProbeStockCheck, TheSheetShowsEveryStockOnThePhoto) {
    const fs::path src = photo("in.png");
    const fs::path script = fs::path(ORVAN_SOURCE_DIR) / "scripts" / "stock-sheet";
    const std::string env = "ORVAN_PROBE=" + quoted(probe_path()) + " ";
    const fs::path out = path("sheet.jpg");
    const auto r = testing_tools::run(
        env + quoted(script) + " " + quoted(src) + " " + quoted(out) + " --size 64", true);
    ASSERT_EQ(r.code, 0) << r.out;
    // Six frames a row of 64 pixels and their margins, four rows for the
    // photo without film and the built-in stocks.
    const auto size = testing_tools::run("identify -format '%m %w %h' " + quoted(out));
    int w = 0, h = 0;
    char kind[8] = {};
    ASSERT_EQ(std::sscanf(size.out.c_str(), "%7s %d %d", kind, &w, &h), 3) << size.out;
    EXPECT_STREQ(kind, "JPEG");
    EXPECT_GE(w, 6 * 64);
    EXPECT_GE(h, 4 * 43);
    EXPECT_FALSE(fs::exists(path(".sheet.jpg.part.jpg")));
    // A sheet is a JPEG; another name is refused and nothing is written.
    const auto png = testing_tools::run(env + quoted(script) + " " + quoted(src) + " " +
                                        quoted(path("sheet.png")));
    EXPECT_EQ(png.code, 1);
    EXPECT_FALSE(fs::exists(path("sheet.png")));
}

}  // namespace
}  // namespace orvan
