// `orvan-probe border PHOTO OUT.png STYLE [--size S] [--speed ISO]
// [--frame N]`: opens the photo at its preview size (a long edge of at most
// 2048), draws the border (none, white, black, instant, film_edge) and
// writes an 8-bit sRGB PNG; prints the picture's and the bordered size and
// the border's sides.

#include <cstdio>
#include <filesystem>
#include <string>

#include "edit/geometry/border.h"
#include "photo/photo.h"
#include "probe.h"
#include "probe_output.h"
#include "support/number_text.h"

namespace orvan::probe {
namespace {

using nlohmann::ordered_json;

std::optional<BorderStyle> style_of(std::string_view name) {
    if (name == "none") return BorderStyle::None;
    if (name == "white") return BorderStyle::White;
    if (name == "black") return BorderStyle::Black;
    if (name == "instant") return BorderStyle::Instant;
    if (name == "film_edge") return BorderStyle::FilmEdge;
    return std::nullopt;
}

}  // namespace

int border(std::span<const std::string_view> args) {
    static constexpr const char* usage =
        "usage: orvan-probe border PHOTO OUT.png STYLE [--size S] [--speed ISO] [--frame N]\n";
    if (args.size() < 3 || args.size() % 2 == 0) {
        std::fputs(usage, stderr);
        return 2;
    }
    Border b;
    const auto style = style_of(args[2]);
    if (!style)
        return fail("unknown border style: " + std::string(args[2]) +
                    " (none, white, black, instant, film_edge)");
    b.style = *style;
    for (std::size_t i = 3; i + 1 < args.size(); i += 2) {
        const std::string_view key = args[i], value = args[i + 1];
        bool ok = false;
        if (key == "--size") ok = read_number(value, b.size);
        else if (key == "--speed") ok = read_number(value, b.iso);
        else if (key == "--frame") ok = read_number(value, b.frame);
        else {
            std::fputs(usage, stderr);
            return 2;
        }
        if (!ok) return fail("not a number for " + std::string(key) + ": " + std::string(value));
    }
    // Only PNG is written: any other name would hold a PNG under a false name.
    const std::filesystem::path out_path{std::string(args[1])};
    if (!number_text::equals_lower(out_path.extension().string(), ".png"))
        return fail("unsupported output: " + out_path.string());
    const auto image = load_photo(std::string(args[0]));
    if (!image) return fail(of_file(image.error().text(), std::string(args[0])));
    const LinearImage preview = image->downscale(2048);
    const LinearImage out = Border::apply(b, preview);
    if (const auto written = write_png(out_path, out); !written)
        return fail(written.error());
    const auto sides = Border::sides(b, preview.width, preview.height);
    return emit(ordered_json{{"width", preview.width},
                             {"height", preview.height},
                             {"framed_width", out.width},
                             {"framed_height", out.height},
                             {"sides", sides}},
                0);
}

}  // namespace orvan::probe
