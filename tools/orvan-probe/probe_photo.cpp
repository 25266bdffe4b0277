// `orvan-probe photo FILE [--preview OUT.png | --thumbnail OUT.png [--size N]]`:
// opens a photo as the program does and prints its size (upright) and
// capture information as one JSON object, or {"error": "<text>"} with exit
// code 1. With --preview it also writes the photo box-downscaled to a long
// edge of at most 2048 in the format its name says (.png an 8-bit sRGB PNG,
// .jpg or .jpeg a JPEG, .tif or .tiff a 16-bit TIFF) and adds its size as
// "preview": {"width", "height"}. With --thumbnail it opens the
// photo's thumbnail instead (load_thumbnail: a RAW file's embedded preview
// when it has a usable one, else the whole photo reduced) fitting N × N
// (default 160, the recent list's), prints its size and writes it as an
// 8-bit sRGB PNG.

#include <fmt/format.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "interchange/export.h"
#include "persist/recent.h"
#include "photo/exif.h"
#include "photo/photo.h"
#include "probe.h"
#include "probe_output.h"

namespace orvan::probe {
namespace {

using nlohmann::ordered_json;

ordered_json info_json(const PhotoInfo& info) {
    ordered_json j = ordered_json::object();
    const auto put = [&](const char* name, const auto& field) {
        if (field) j[name] = *field;
    };
    put("exposure_time", info.exposure_time);
    put("f_number", info.f_number);
    put("focal_length", info.focal_length);
    put("focal_length_35mm", info.focal_length_35mm);
    put("subject_distance", info.subject_distance);
    if (info.gps) {
        ordered_json g = {{"latitude", info.gps->latitude}, {"longitude", info.gps->longitude}};
        if (info.gps->altitude) g["altitude"] = *info.gps->altitude;
        j["gps"] = g;
    }
    put("make", info.make);
    put("model", info.model);
    put("lens", info.lens);
    put("artist", info.artist);
    put("copyright", info.copyright);
    put("date_time", info.date_time);
    put("offset_time", info.offset_time);
    put("iso", info.iso);
    return j;
}

std::string lower_extension(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

}  // namespace

int photo(std::span<const std::string_view> args) {
    // An empty name is still a name: it fails as the file it is.
    std::optional<std::filesystem::path> given, preview, thumbnail;
    std::optional<std::uint32_t> size;
    bool usage = false;
    for (std::size_t i = 0; i < args.size() && !usage; ++i) {
        const bool valued = i + 1 < args.size();
        if (args[i] == "--preview" && valued && !preview) {
            preview = std::string(args[++i]);
        } else if (args[i] == "--thumbnail" && valued && !thumbnail) {
            thumbnail = std::string(args[++i]);
        } else if (args[i] == "--size" && valued && !size) {
            std::uint32_t n = 0;
            if (!read_number(args[++i], n) || n == 0) usage = true;
            size = n;
        } else if (!given && !args[i].starts_with("--")) {
            given = std::string(args[i]);
        } else {
            usage = true;
        }
    }
    // The thumbnail is a road of its own, not beside the whole photo's.
    if (usage || !given || (preview && thumbnail) || (size && !thumbnail)) {
        std::fputs(
            "usage: orvan-probe photo FILE [--preview OUT.{png,jpg,tif} | --thumbnail OUT.png "
            "[--size N]]\n",
            stderr);
        return 2;
    }
    const std::filesystem::path& file = *given;
    const auto image =
        thumbnail ? load_thumbnail(file, size.value_or(recent::THUMBNAIL_SIDE)) : load_photo(file);
    if (!image) return fail(of_file(image.error().text(), file));
    ordered_json j = {{"width", image->width}, {"height", image->height}};
    if (thumbnail) {
        if (const auto written = write_png(*thumbnail, *image); !written)
            return fail(written.error());
    } else if (preview) {
        const LinearImage shrunk = image->downscale(2048);
        const std::string ext = lower_extension(*preview);
        const auto written = ext == ".png" ? write_png(*preview, shrunk)
                             : ext == ".jpg" || ext == ".jpeg" || ext == ".tif" || ext == ".tiff"
                                 ? photo_export::write_photo_default(shrunk, *preview)
                                 : std::expected<void, std::string>(std::unexpected(fmt::format(
                                       "unsupported preview format: {}", preview->string())));
        if (!written) return fail(written.error());
        j["preview"] = {{"width", shrunk.width}, {"height", shrunk.height}};
    }
    const auto info = PhotoInfo::read(file);
    j["info"] = info ? info_json(*info) : ordered_json::object();
    return emit(j, 0);
}

}  // namespace orvan::probe
