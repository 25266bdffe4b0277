// `orvan-probe stock-check [--stocks DIR] [--grain] [--pairs] [--fixtures DIR] [PHOTO...]`: renders
// every stock of the folder (default the built-in stocks) at its defaults
// over the reference scene and prints, per stock, the L* of the 18 % grey,
// the 0.9 white and the 0.003 black, the a* and b* of the grey and the
// largest over the greys, the white's largest 8-bit code, the mean CIEDE2000
// over the colour chart to every other stock and the nearest of them, the
// share of clipped pixels of each fixture photo (and of each PHOTO given,
// shrunk to 1024 pixels) beside the neutral render's, and the aims the stock
// misses under the exceptions its file states. --grain adds the grain at the
// stock's own amount and at 1, and the halation fringe around a bright spot;
// --pairs adds every pair of stocks with the mean ΔE76 between their renders
// of each photo, the closest pair (on its closer photo) first;
// --fixtures writes the fixture photos into DIR as PNG files first.

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>

#include "edit/analysis/stock_survey.h"
#include "film/stock_file.h"
#include "photo/photo.h"
#include "probe.h"
#include "probe_output.h"
#include "probe_render.h"
#include "support/text_file.h"

namespace orvan::probe {

namespace {

namespace fs = std::filesystem;

struct Surveyed {
    std::string file;
    FilmStock stock;
    survey::Character character;
    survey::Reading reading;
};

double rounded(double v, double step = 0.01) { return std::round(v / step) * step; }

nlohmann::ordered_json lab_json(const lab::Lab& c) {
    return {{"L", rounded(c.l)}, {"a", rounded(c.a)}, {"b", rounded(c.b)}};
}

}  // namespace

int stock_check(std::span<const std::string_view> args) {
    static constexpr const char* usage =
        "usage: orvan-probe stock-check [--stocks DIR] [--grain] [--pairs] [--fixtures DIR] "
        "[PHOTO...]\n";
    fs::path folder = builtin_stocks();
    bool grain = false, pairs = false;
    std::optional<fs::path> fixtures;
    std::vector<fs::path> photo_paths;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--stocks" && i + 1 < args.size())
            folder = std::string(args[++i]);
        else if (args[i] == "--grain")
            grain = true;
        else if (args[i] == "--pairs")
            pairs = true;
        else if (args[i] == "--fixtures" && i + 1 < args.size())
            fixtures = std::string(args[++i]);
        else if (args[i].starts_with("--")) {
            std::fputs(usage, stderr);
            return 2;
        } else
            photo_paths.emplace_back(std::string(args[i]));
    }
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path().extension() == ".toml") files.push_back(e.path());
    if (ec) return fail(fmt::format("the stocks folder cannot be read: {}", ec.message()));
    std::sort(files.begin(), files.end());

    std::vector<survey::Photo> photos = survey::fixture_photos();
    if (fixtures)
        for (const survey::Photo& p : photos) {
            std::string name = p.name;
            std::replace(name.begin(), name.end(), ' ', '_');
            const auto written = write_png(*fixtures / (name + ".png"), p.image);
            if (!written) return fail(written.error());
        }
    for (const fs::path& p : photo_paths) {
        auto photo = load_photo(p);
        if (!photo) return fail(fmt::format("{}: {}", p.string(), photo.error().text()));
        photos.push_back({p.filename().string(), photo->downscale(1024)});
    }
    std::vector<double> neutral;
    for (const survey::Photo& p : photos)
        neutral.push_back(
            survey::clipped_share(survey::rendered(p.image, survey::stock_defaults(), nullptr)));

    const survey::Scene scene = survey::reference_scene();
    std::vector<Surveyed> stocks;
    for (const fs::path& file : files) {
        auto text = files::read_text(file);
        if (!text) return fail(fmt::format("{}: {}", file.string(), text.error()));
        auto stock = FilmStock::from_toml(*text);
        if (!stock) return fail(fmt::format("{}: {}", file.string(), stock.error()));
        auto character = survey::stated_character(*text);
        if (!character) return fail(fmt::format("{}: {}", file.string(), character.error()));
        const LinearImage render = survey::rendered(scene.image, survey::stock_defaults(), &*stock);
        stocks.push_back(
            {file.stem().string(), std::move(*stock), *character, survey::read(scene, render)});
    }

    // The renders of the photos, per stock, kept for the pairs.
    std::vector<std::vector<LinearImage>> renders(pairs ? stocks.size() : 0);
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Surveyed& s : stocks) {
        const survey::Reading& r = s.reading;
        nlohmann::ordered_json j{{"file", s.file},
                                 {"name", s.stock.name},
                                 {"kind", s.stock.kind == FilmKind::slide ? "slide" : "negative"},
                                 {"iso", s.stock.iso},
                                 {"grey", lab_json(r.grey)},
                                 {"white", lab_json(r.white)},
                                 {"white_code", r.white_code},
                                 {"black", lab_json(r.black)},
                                 {"greys_a", rounded(r.greys_a)},
                                 {"greys_b", rounded(r.greys_b)}};
        nlohmann::ordered_json differences = nlohmann::ordered_json::object();
        std::string nearest;
        double least = 1e9;
        for (const Surveyed& other : stocks) {
            if (&other == &s) continue;
            const double d = survey::chart_difference(r, other.reading);
            differences[other.file] = rounded(d);
            if (d < least) least = d, nearest = other.file;
        }
        j["nearest"] = {{"file", nearest}, {"delta_e", rounded(least)}};
        j["delta_e"] = differences;
        std::vector<std::string> misses = survey::misses(r, s.character);
        nlohmann::ordered_json clipped = nlohmann::ordered_json::object();
        for (std::size_t i = 0; i < photos.size(); ++i) {
            LinearImage render =
                survey::rendered(photos[i].image, survey::stock_defaults(), &s.stock);
            const double share = survey::clipped_share(render);
            if (pairs)
                renders[static_cast<std::size_t>(&s - stocks.data())].push_back(std::move(render));
            clipped[photos[i].name] = {{"share", rounded(share, 0.0001)},
                                       {"neutral", rounded(neutral[i], 0.0001)}};
            if (share > neutral[i] + survey::MORE_CLIPPED)
                misses.push_back(fmt::format("clips {:.1f}% of {} ({:.1f}% neutral)", 100 * share,
                                             photos[i].name, 100 * neutral[i]));
        }
        j["clipped"] = clipped;
        if (least < survey::DISTINCT) misses.push_back(fmt::format("near twin of {}", nearest));
        if (grain) {
            const survey::GrainReading own = survey::grain_reading(s.stock, 0.5f);
            const survey::GrainReading full = survey::grain_reading(s.stock, 1.0f);
            j["grain"] = {{"own_l_deviation", rounded(own.lightness_deviation)},
                          {"own_colour_share", rounded(own.colour_share, 0.001)},
                          {"full_l_deviation", rounded(full.lightness_deviation)},
                          {"full_colour_share", rounded(full.colour_share, 0.001)}};
            const survey::HalationReading h = survey::halation_reading(s.stock, 1.0f, 64.0f);
            j["halation"] = {{"fringe",
                              {rounded(h.fringe[0], 0.0001), rounded(h.fringe[1], 0.0001),
                               rounded(h.fringe[2], 0.0001)}},
                             {"fringe_delta_e", rounded(h.fringe_difference)},
                             {"far_delta_e", rounded(h.far_difference)}};
        }
        j["misses"] = misses;
        list.push_back(std::move(j));
    }
    nlohmann::ordered_json out{{"stocks", list}};
    if (pairs) {
        struct Pair {
            std::size_t one, other;
            std::vector<double> differences;  // per photo
            double least;
        };
        std::vector<Pair> found;
        for (std::size_t i = 0; i < stocks.size(); ++i)
            for (std::size_t j = i + 1; j < stocks.size(); ++j) {
                Pair p{i, j, {}, 1e9};
                for (std::size_t k = 0; k < photos.size(); ++k) {
                    p.differences.push_back(survey::photo_difference(renders[i][k], renders[j][k]));
                    p.least = std::min(p.least, p.differences.back());
                }
                found.push_back(std::move(p));
            }
        std::stable_sort(found.begin(), found.end(),
                         [](const Pair& a, const Pair& b) { return a.least < b.least; });
        nlohmann::ordered_json list_of_pairs = nlohmann::ordered_json::array();
        for (const Pair& p : found) {
            nlohmann::ordered_json on = nlohmann::ordered_json::object();
            for (std::size_t k = 0; k < photos.size(); ++k)
                on[photos[k].name] = rounded(p.differences[k]);
            list_of_pairs.push_back({{"stocks", {stocks[p.one].file, stocks[p.other].file}},
                                     {"delta_e76", on},
                                     {"apart", p.least >= survey::DISTINCT_ON_PHOTO}});
        }
        out["pairs"] = list_of_pairs;
    }
    return emit(out, 0);
}

}  // namespace orvan::probe
