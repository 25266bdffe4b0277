// The built-in stocks at their defaults, rendered by our own renderer over
// the reference scene and the fixture photos, held to the aims of a stock a
// photographer would choose: exposure, tone range, neutral greys unless the
// stock's file states its cast, no added clipping, every pair distinct, grain
// that is film grain and halation that is a warm fringe.

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "edit/analysis/stock_survey.h"
#include "film/stock_file.h"
#include "support/text_file.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;

struct BuiltIn {
    std::string file;
    std::string text;
    FilmStock stock;
    survey::Character character;
};

// Every stock of data/stocks with its stated character, read once.
const std::vector<BuiltIn>& built_in() {
    static const std::vector<BuiltIn> stocks = [] {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(fs::path(ORVAN_SOURCE_DIR) / "data" / "stocks"))
            if (e.path().extension() == ".toml") files.push_back(e.path());
        std::sort(files.begin(), files.end());
        std::vector<BuiltIn> out;
        for (const fs::path& f : files) {
            const auto text = files::read_text(f);
            const auto stock = text ? FilmStock::from_toml(*text) : std::unexpected(text.error());
            const auto character =
                text ? survey::stated_character(*text) : std::unexpected(text.error());
            if (!stock || !character) {
                ADD_FAILURE() << f << ": " << (stock ? character.error() : stock.error());
                continue;
            }
            out.push_back({f.stem().string(), *text, *stock, *character});
        }
        return out;
    }();
    return stocks;
}

const std::map<std::string, survey::Reading>& readings() {
    static const std::map<std::string, survey::Reading> all = [] {
        const survey::Scene scene = survey::reference_scene();
        std::map<std::string, survey::Reading> out;
        for (const BuiltIn& b : built_in())
            out[b.file] = survey::read(
                scene, survey::rendered(scene.image, survey::stock_defaults(), &b.stock));
        return out;
    }();
    return all;
}

TEST(BuiltInStockAims, EveryStockMeetsTheSceneAimsOrStatesItsException) {
    ASSERT_GE(built_in().size(), 20u);
    for (const BuiltIn& b : built_in()) {
        const survey::Reading& r = readings().at(b.file);
        const auto misses = survey::misses(r, b.character);
        EXPECT_TRUE(misses.empty()) << b.file << ": " << fmt::format("{}", fmt::join(misses, "; "));
        // An exception is the stock's character, so it shows.
        if (b.character.cast == survey::Cast::warm) {
            EXPECT_GT(r.grey.b, survey::CAST_B) << b.file;
        }
        if (b.character.blacks == survey::Blacks::lifted) {
            EXPECT_GT(r.black.l, survey::BLACK_L_HIGH) << b.file;
        }
    }
}

TEST(BuiltInStockAims, TheReadmeTableStatesEachStockAndItsException) {
    const auto readme = files::read_text(fs::path(ORVAN_SOURCE_DIR) / "README.md");
    ASSERT_TRUE(readme.has_value());
    for (const BuiltIn& b : built_in()) {
        const std::string key = "| `" + b.file + "` | " + b.stock.name + " |";
        const std::size_t at = readme->find(key);
        ASSERT_NE(at, std::string::npos) << b.file;
        const std::string row = readme->substr(at, readme->find('\n', at) - at);
        std::vector<std::string> stated;
        if (b.character.cast == survey::Cast::warm) stated.push_back("warm cast");
        if (b.character.blacks == survey::Blacks::lifted) stated.push_back("lifted blacks");
        const std::string exception =
            stated.empty() ? "—" : fmt::format("{}", fmt::join(stated, ", "));
        EXPECT_TRUE(row.ends_with("| " + exception + " |")) << row;
    }
}

TEST(BuiltInStockAims, NoStockClipsMoreOfAPhotoThanTheNeutralRender) {
    for (const survey::Photo& p : survey::fixture_photos()) {
        const double neutral =
            survey::clipped_share(survey::rendered(p.image, survey::stock_defaults(), nullptr));
        for (const BuiltIn& b : built_in()) {
            const double share = survey::clipped_share(
                survey::rendered(p.image, survey::stock_defaults(), &b.stock));
            EXPECT_LE(share, neutral + survey::MORE_CLIPPED) << b.file << " on the " << p.name;
        }
    }
}

TEST(BuiltInStockAims, EveryPairDiffersOverTheChart) {
    const auto& all = built_in();
    for (std::size_t i = 0; i < all.size(); ++i)
        for (std::size_t j = i + 1; j < all.size(); ++j)
            EXPECT_GE(
                survey::chart_difference(readings().at(all[i].file), readings().at(all[j].file)),
                survey::DISTINCT)
                << all[i].file << " and " << all[j].file;
}

TEST(BuiltInStockAims, EveryPairDiffersOnEachFixturePhoto) {
    // Apart over the chart is not enough: on a dark wood or a sunny lawn two
    // stocks must still look different, not just measure so.
    const auto& all = built_in();
    std::vector<std::string> near;
    for (const survey::Photo& p : survey::fixture_photos()) {
        std::vector<LinearImage> renders;
        for (const BuiltIn& b : all)
            renders.push_back(survey::rendered(p.image, survey::stock_defaults(), &b.stock));
        for (std::size_t i = 0; i < all.size(); ++i)
            for (std::size_t j = i + 1; j < all.size(); ++j) {
                const double d = survey::photo_difference(renders[i], renders[j]);
                if (d < survey::DISTINCT_ON_PHOTO)
                    near.push_back(fmt::format("{} and {} on the {}: ΔE76 {:.2f}", all[i].file,
                                               all[j].file, p.name, d));
            }
    }
    EXPECT_TRUE(near.empty()) << fmt::format("{}", fmt::join(near, "\n"));
}

TEST(BuiltInStockAims, GrainIsFilmGrain) {
    for (const BuiltIn& b : built_in()) {
        // Grains whose clumps follow the film, not the value noise of the
        // conventional grain.
        EXPECT_GT(b.stock.grain_cloud, 0) << b.file;
        const survey::GrainReading own = survey::grain_reading(b.stock, 0.5f);
        const survey::GrainReading full = survey::grain_reading(b.stock, 1.0f);
        // Seen at 100 % on a smooth sky: there, and no more than a film's.
        EXPECT_GT(own.lightness_deviation, 0.4) << b.file;
        EXPECT_LT(own.lightness_deviation, 4.0) << b.file;
        EXPECT_GT(full.lightness_deviation, 1.6 * own.lightness_deviation) << b.file;
        EXPECT_LT(full.lightness_deviation, 8.0) << b.file;
        // Its colour is the stock's grain colour at most.
        for (const survey::GrainReading& g : {own, full})
            EXPECT_LE(g.colour_share, b.stock.grain_color + 0.02) << b.file;
    }
}

TEST(BuiltInStockAims, HalationIsAWarmFringeAroundBrightLight) {
    for (const BuiltIn& b : built_in()) {
        if (b.stock.category() == StockCategory::black_and_white) continue;
        const survey::HalationReading h = survey::halation_reading(b.stock, 1.0f, 64.0f);
        EXPECT_GT(h.fringe[0], h.fringe[1]) << b.file;
        EXPECT_GT(h.fringe[1], h.fringe[2]) << b.file;
        EXPECT_GT(h.fringe_difference, 1.5) << b.file;
        EXPECT_LT(h.far_difference, 0.2) << b.file;
        // Light below the threshold of the glow makes none; the halo of a
        // film whose base is known follows its light and stays faint.
        const survey::HalationReading dim = survey::halation_reading(b.stock, 1.0f, 4.0f);
        EXPECT_LT(dim.fringe_difference, b.stock.base > 0 ? 1.5 : 0.05) << b.file;
    }
}

TEST(BuiltInStockAims, TungstenStocksShowTheirBlueInDaylight) {
    // The film light, not the stock, says what light the scene had: at the
    // defaults every stock prints greys neutral, and a stock balanced for
    // tungsten shows its blue when the light is set to daylight.
    const survey::Scene scene = survey::reference_scene();
    EditParams daylight = survey::stock_defaults();
    daylight.film_light = 5500;
    int tungsten = 0;
    for (const BuiltIn& b : built_in()) {
        const survey::Reading r =
            survey::read(scene, survey::rendered(scene.image, daylight, &b.stock));
        const survey::Reading own = readings().at(b.file);
        if (b.stock.balance_kelvin() < 5000) {
            ++tungsten;
            EXPECT_LT(r.grey.b, own.grey.b - survey::CAST_B) << b.file;
        } else {
            EXPECT_NEAR(r.grey.b, own.grey.b, 1.0) << b.file;
        }
    }
    EXPECT_GE(tungsten, 1);
}

}  // namespace
}  // namespace orvan
