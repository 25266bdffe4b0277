// `orvan-probe lens --db DIR MAKE MODEL LENS FOCAL_MM [APERTURE]` and
// `orvan-probe lens --db DIR PHOTO`: loads the lens database of a folder,
// matches the camera and lens as a photo's opening does and prints the
// matched camera and lens with their scores and the fitted profile, or
// {"match": null}. A folder that cannot be read or holds no lens data, and a
// file that does not open as a photo, print {"error": "…"}.

#include <fmt/format.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "lens/correction.h"
#include "lens/matching.h"
#include "photo/exif.h"
#include "photo/photo.h"
#include "probe.h"
#include "probe_output.h"
#include "support/utf8.h"

namespace orvan::probe {
namespace {

using nlohmann::ordered_json;

std::optional<float> number(std::string_view text) {
    float v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return v;
}

template <std::size_t N>
ordered_json floats(const std::optional<std::array<float, N>>& values) {
    if (!values) return nullptr;
    return ordered_json(*values);
}

int usage() {
    std::fputs(
        "usage: orvan-probe lens --db DIR MAKE MODEL LENS FOCAL_MM [APERTURE]\n"
        "       orvan-probe lens --db DIR PHOTO\n",
        stderr);
    return 2;
}

}  // namespace

int lens(std::span<const std::string_view> args) {
    if (args.size() < 3 || args[0] != "--db") return usage();
    const std::filesystem::path folder = std::string(args[1]);
    LensQuery query;
    if (args.size() == 3) {
        const std::filesystem::path photo = std::string(args[2]);
        if (!std::filesystem::exists(photo))
            return fail("the photo does not exist: " + photo.string());
        if (auto read = LensQuery::read(photo)) {
            query = std::move(*read);
        } else if (auto opened = load_thumbnail(photo, 16); !opened) {
            // No capture information because the file is no photo at all,
            // not a photo without lens data: that is no match to report.
            return fail(opened.error().text());
        }
    } else if (args.size() == 6 || args.size() == 7) {
        query.make = args[2];
        query.model = args[3];
        query.lens = args[4];
        query.focal_length = number(args[5]);
        if (!query.focal_length) return fail("the focal length is not a number: " + std::string(args[5]));
        if (args.size() == 7) {
            query.f_number = number(args[6]);
            if (!query.f_number) return fail("the aperture is not a number: " + std::string(args[6]));
        }
    } else {
        return usage();
    }

    const auto loaded = LensDatabase::load(folder);
    if (!loaded) return fail(loaded.error().message() + ": " + folder.string());
    const LensDatabase& db = loaded->database;
    // A folder that yields nothing is not a database that matches nothing.
    if (db.cameras.empty() && db.lenses.empty()) {
        if (loaded->failures.empty()) return fail("no lens data in the folder: " + folder.string());
        const auto& first = loaded->failures.front();
        return fail(fmt::format("no lens data in the folder: {} ({} files failed; {}: {})", folder.string(),
                                loaded->failures.size(), first.path.string(), first.message));
    }

    const auto camera = matching::find_camera(db.cameras, query.make, query.model);
    const std::optional<float> crop = camera ? std::optional(camera->crop_factor) : query.crop_factor;
    const auto found = LensDatabase::find_lens(db, query, camera ? &*camera : nullptr, crop);
    if (!found) return emit(ordered_json{{"match", nullptr}}, 0);

    const auto& [lens, set] = *found;
    const auto first = [](const std::vector<std::string>& v) {
        return v.empty() ? std::string{} : v.front();
    };
    ordered_json j;
    if (camera) {
        float score = 0;
        for (const auto& m : camera->model) score = std::max(score, matching::similarity(query.model, m));
        j["camera"] = {{"maker", first(camera->maker)},
                       {"model", first(camera->model)},
                       {"crop_factor", camera->crop_factor},
                       {"score", score}};
    } else {
        j["camera"] = nullptr;
    }
    const auto name = utf8::trimmed(query.lens);
    float score = 0;
    if (name)
        for (const auto& m : lens.model) score = std::max(score, matching::similarity(*name, m));
    j["lens"] = {{"maker", first(lens.maker)},
                 {"model", first(lens.model)},
                 {"score", name ? ordered_json(score) : ordered_json(nullptr)},
                 {"calibration_crop_factor", set.crop_factor}};
    const auto fit = LensCorrection::interpolate(lens, set, query, crop);
    if (fit)
        j["fit"] = {{"name", fit->name},
                    {"distortion", floats(fit->distortion)},
                    {"tca", floats(fit->tca)},
                    {"vignetting", floats(fit->vignetting)},
                    {"radius_scale", fit->radius_scale},
                    {"crop_ratio", fit->crop_ratio}};
    else
        j["fit"] = nullptr;
    j["failures"] = loaded->failures.size();
    return emit(j, 0);
}

}  // namespace orvan::probe
