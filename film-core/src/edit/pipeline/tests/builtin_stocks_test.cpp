// The program's built-in stocks in data/stocks: each one reads and checks,
// writes back to the same stock, and renders a grey ramp in tone order.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include "edit/pipeline/render.h"
#include "edit/settings/params.h"
#include "film/stock_file.h"
#include "linear_image.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> stock_files() {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(fs::path(ORVAN_SOURCE_DIR) / "data" / "stocks"))
        if (e.path().extension() == ".toml") files.push_back(e.path());
    // Directory order is unspecified; sorting makes failures come in the same order on each run.
    std::sort(files.begin(), files.end());
    return files;
}

// The counts at the end also catch an empty stock folder, with which the loops of the other two
// tests would pass without checking anything.
TEST(BuiltInStocks, OneForEveryMeasuredPrintAndSomeOfTheirOwn) {
    std::set<MeasuredPrint> prints;
    int slides_seen_directly = 0, black_and_white = 0;
    for (const fs::path& file : stock_files()) {
        const auto stock = stock::load_stock(file);
        ASSERT_TRUE(stock.has_value()) << file << ": " << stock.error();
        if (stock->print) {
            prints.insert(*stock->print);
            // A stock that names a measured print must name the same one as its light.
            EXPECT_EQ(stock->light, stock->print) << file;
        }
        if (stock->kind == FilmKind::slide && !stock->print) ++slides_seen_directly;
        if (stock->category() == StockCategory::black_and_white) ++black_and_white;
        // Slides for the measured tables without paper variants, cinema
        // stocks for the cinema prints.
        if (stock->print) {
            const auto p = *stock->print;
            const bool clear_film_table =
                p == MeasuredPrint::zenith_100 || p == MeasuredPrint::open_sky_100 ||
                p == MeasuredPrint::summit_50 || p == MeasuredPrint::shoreline_100 ||
                p == MeasuredPrint::expedition_64;
            // Holds both ways: a slide with a print must use one of these five tables, and a stock
            // using one of the five must be a slide.
            EXPECT_EQ(stock->kind == FilmKind::slide, clear_film_table) << file;
        }
    }
    // Prints are gathered in a set, so two stocks sharing one count once: 19 different prints are
    // needed, not 19 stocks.
    EXPECT_EQ(prints.size(), 19u);
    EXPECT_GE(slides_seen_directly, 2);
    EXPECT_GE(black_and_white, 1);
}

TEST(BuiltInStocks, WriteBackToTheSameStock) {
    for (const fs::path& file : stock_files()) {
        const auto stock = stock::load_stock(file);
        ASSERT_TRUE(stock.has_value()) << file;
        const auto again = FilmStock::from_toml(stock::to_toml(*stock));
        ASSERT_TRUE(again.has_value()) << file << ": " << again.error();
        EXPECT_EQ(*again, *stock) << file;
    }
}

TEST(BuiltInStocks, RenderAGreyRampInToneOrder) {
    constexpr std::uint32_t N = 64;
    for (const fs::path& file : stock_files()) {
        const auto stock = stock::load_stock(file);
        ASSERT_TRUE(stock.has_value()) << file;
        LinearImage ramp = LinearImage::zeros(N, N);
        for (std::uint32_t y = 0; y < N; ++y)
            for (std::uint32_t x = 0; x < N; ++x) {
                // Nine stops around middle grey, left to right.
                const float v = 0.18f * std::exp2((static_cast<float>(x) - 32.0f) / 7.0f);
                // Column 0 holds about 0.0076, column 32 exactly 0.18 and column 63 about 3.9, so
                // the ramp also tests light far above 1.
                float* p = ramp.pixels.data() + 4 * (y * N + x);
                p[0] = p[1] = p[2] = v;
                p[3] = 1;
            }
        EditParams p;
        p.film_amount = 1;
        // Renders in place: from here on ramp holds the result, not the input.
        ASSERT_TRUE(pipeline::apply_preview(ramp, p, nullptr, &*stock));
        // Starts below black so that a first pixel of 0 passes.
        float last = -1;
        for (std::uint32_t x = 0; x < N; ++x) {
            // One middle row stands for the picture, as every row was given the same ramp.
            const float* px = ramp.pixels.data() + 4 * (32 * N + x);
            for (int c = 0; c < 3; ++c) ASSERT_TRUE(std::isfinite(px[c])) << file;
            const float luma = 0.2126f * px[0] + 0.7152f * px[1] + 0.0722f * px[2];
            // Equal neighbours pass, so flat ends in deep shadow or full white are allowed; any
            // drop in luma fails, with no tolerance.
            EXPECT_GE(luma, last) << file << " at " << x;
            last = luma;
        }
        // The ramp spans a visible range of tones.
        const float* dark = ramp.pixels.data() + 4 * (32 * N);
        // A render of one flat tone would pass the order check above; this one fails it. Here last
        // is the luma of column 63, compared with the green of column 0.
        EXPECT_GT(last, dark[1] + 0.2f) << file;
    }
}

}  // namespace
}  // namespace orvan
