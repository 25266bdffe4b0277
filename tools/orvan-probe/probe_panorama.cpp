// `orvan-probe panorama OUT.tif PHOTO PHOTO [PHOTO …] [--projection
// cylindrical|spherical|perspective] [--no-cut] [--pixels N]`: stitches the
// photos as the merge thread does (each decoded when the stitcher asks,
// the first photo's 35 mm focal length when its capture information has
// one), writes the panorama as a 32-bit float TIFF with the first photo's
// capture information, and prints the focal length, every photo's rotation
// (with where it looks) and gain, the projection drawn, the canvas and the size written as JSON.
// The stitcher's progress goes to standard error.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "interchange/export.h"
#include "merge/panorama/stitch.h"
#include "photo/photo.h"
#include "probe.h"
#include "probe_output.h"
#include "support/number_text.h"

namespace orvan::probe {
namespace {

using nlohmann::ordered_json;

constexpr const char* kUsage =
    "usage: orvan-probe panorama OUT.tif PHOTO PHOTO [PHOTO ...]\n"
    "                            [--projection cylindrical|spherical|perspective]\n"
    "                            [--no-cut] [--pixels N]\n";

std::optional<panorama::Projection> projection_of(std::string_view name) {
    if (name == "cylindrical") return panorama::Projection::Cylindrical;
    if (name == "spherical") return panorama::Projection::Spherical;
    if (name == "perspective") return panorama::Projection::Perspective;
    return std::nullopt;
}

const char* name_of(panorama::Projection p) {
    switch (p) {
        case panorama::Projection::Cylindrical:
            return "cylindrical";
        case panorama::Projection::Spherical:
            return "spherical";
        case panorama::Projection::Perspective:
            return "perspective";
    }
    return "";
}

}  // namespace

int panorama_photos(std::span<const std::string_view> args) {
    panorama::PanoramaOptions options;
    std::vector<std::filesystem::path> photos;
    std::optional<std::filesystem::path> out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view a = args[i];
        if (a == "--no-cut") {
            options.cut_to_edges = false;
        } else if (a == "--projection" || a == "--pixels") {
            if (i + 1 == args.size()) {
                std::fputs(kUsage, stderr);
                return 2;
            }
            const std::string_view value = args[++i];
            if (a == "--pixels") {
                if (!read_number(value, options.pixel_budget) || options.pixel_budget == 0)
                    return fail("not a pixel count for --pixels: " + std::string(value));
            } else if (const auto p = projection_of(value)) {
                options.projection = *p;
            } else {
                return fail("unknown projection: " + std::string(value) +
                            " (cylindrical, spherical, perspective)");
            }
        } else if (a.starts_with("--")) {
            std::fputs(kUsage, stderr);
            return 2;
        } else if (!out) {
            out = std::filesystem::path(std::string(a));
        } else {
            photos.emplace_back(std::string(a));
        }
    }
    if (!out) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string ext = out->extension().string();
    if (!number_text::equals_lower(ext, ".tif") && !number_text::equals_lower(ext, ".tiff"))
        return fail("unsupported output: " + out->string() + " (a .tif file)");

    std::vector<std::optional<PhotoInfo>> infos;
    for (const auto& p : photos) infos.push_back(PhotoInfo::read(p));
    const merge::MergeCallbacks callbacks{
        [&](std::size_t i) -> std::expected<LinearImage, std::string> {
            auto image = load_photo(photos[i]);
            if (!image) return std::unexpected(image.error().text());
            return std::move(*image);
        },
        [](std::string text) { std::fprintf(stderr, "%s\n", text.c_str()); }, [] { return false; }};
    const auto result =
        panorama::stitch(photos.size(), callbacks, panorama::focal_lengths_35mm(infos), options);
    if (!result) return fail(result.error().text());

    const PhotoInfo* info = infos.empty() || !infos[0] ? nullptr : &*infos[0];
    if (const auto saved = photo_export::write_float_tiff(result->image, *out, info); !saved)
        return fail(saved.error());

    // Each photo's rotation (row-major, panorama to camera) and, for reading,
    // where it looks: degrees to the right of and above the panorama's
    // forward direction.
    ordered_json rotations = ordered_json::array(), looks = ordered_json::array();
    constexpr double degrees = 180 / 3.14159265358979323846;
    for (const auto& pose : result->poses) {
        rotations.push_back(pose.rotation);
        const auto forward = geometry::row(pose.rotation, 2);
        looks.push_back({{"yaw", std::atan2(forward[0], forward[2]) * degrees},
                         {"pitch", -std::asin(std::clamp(forward[1], -1.0, 1.0)) * degrees}});
    }
    ordered_json cut = nullptr;
    if (result->cut)
        cut = {{"x", result->cut->x},
               {"y", result->cut->y},
               {"width", result->cut->width},
               {"height", result->cut->height}};
    return emit(ordered_json{{"photos", photos.size()},
                             {"focal_length", result->focal_length},
                             {"projection", name_of(result->projection)},
                             {"rotations", rotations},
                             {"looks", looks},
                             {"gains", result->gains},
                             {"canvas",
                              {{"width", result->canvas.width},
                               {"height", result->canvas.height},
                               {"scale", result->canvas.scale}}},
                             {"cut", cut},
                             {"width", result->image.width},
                             {"height", result->image.height}},
                0);
}

}  // namespace orvan::probe
