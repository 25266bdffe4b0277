// `orvan-probe export PHOTO LOOK|- OUT.{jpg,png,tif} [--quality Q]
// [--long-edge N | --times F] [--edit EDIT.toml] [--stocks DIR] [--luts DIR]
// [--lensfun DIR]`: opens the photo at full size, frames it and renders it
// under the look with the edit file's masks and spots, resizes it to the
// chosen output size (N held to 320..20000 and F to 1..4, as the program's
// export settings are), draws the edit's border and exports it with its
// capture information and, in a JPEG, the look's recipe code (with the film
// stock the look names, from DIR or the built-in stocks), as the program's
// export does; prints
// {"path", "width", "height"} or {"error": "<text>"} with exit code 1.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>

#include "edit/geometry/border.h"
#include "edit/pipeline/render.h"
#include "interchange/export.h"
#include "interchange/recipe.h"
#include "persist/session.h"
#include "photo/exif.h"
#include "photo/photo.h"
#include "probe.h"
#include "probe_output.h"
#include "probe_render.h"
#include "support/atomic_file.h"

namespace orvan::probe {
int export_photo(std::span<const std::string_view> args) {
    static constexpr const char* usage =
        "usage: orvan-probe export PHOTO LOOK OUT.{jpg,png,tif} [--quality Q] "
        "[--long-edge N | --times F] [--edit EDIT.toml] [--stocks DIR] [--luts DIR] [--lensfun "
        "DIR]\n";
    if (!photo_look_out(args, usage)) return 2;
    unsigned quality = 95;
    photo_export::OutputSize size = photo_export::Full{};
    RenderFolders folders;
    folders.stocks = builtin_stocks();
    for (std::size_t i = 3; i + 1 < args.size(); i += 2) {
        const std::string_view key = args[i], value = args[i + 1];
        bool ok = true;
        if (key == "--quality") {
            ok = read_number(value, quality) && quality <= 100;
        } else if (key == "--long-edge") {
            // Within the bounds the export settings are applied with, as the
            // program exports: 0 is no 16 × 12 picture.
            ExportSettings e;
            ok = read_number(value, e.long_edge);
            size = photo_export::LongEdge{e.clamped().long_edge};
        } else if (key == "--times") {
            ExportSettings e;
            // The size rule passes a NaN factor over in favour of its caps: a
            // typed "nan" would export the largest picture allowed.
            ok = read_number(value, e.times) && std::isfinite(e.times);
            size = photo_export::Times{e.clamped().times};
        } else if (!folder_option(key, value, folders)) {
            std::fputs(usage, stderr);
            return 2;
        }
        if (!ok)
            return fail("not a usable number for " + std::string(key) + ": " + std::string(value));
    }
    const std::filesystem::path photo_path{std::string(args[0])}, out{std::string(args[2])};
    if (files::same_file(photo_path, out))
        return fail("That's the original photo: give the export another name");
    const auto in = render_inputs(std::string(args[1]), photo_path, folders);
    if (!in) return fail(in.error());
    // The capture information is read (for a RAW file, by a helper of its
    // own) while the photo is decoded and rendered.
    auto capture = std::async(std::launch::async, [&photo_path] {
        // A photo without capture information still exports saying it is sRGB.
        return PhotoInfo::read(photo_path).value_or(PhotoInfo{});
    });
    auto photo = load_photo(photo_path);
    if (!photo) return fail(of_file(photo.error().text(), photo_path));
    FramedPhoto framed = frame_photo(std::move(*photo), *in);
    LinearImage& picture = framed.picture;
    const auto done = pipeline::apply(picture, in->params, in->lut ? &*in->lut : nullptr,
                                      in->stock ? &*in->stock : nullptr, framed.lens,
                                      framed.locals ? &*framed.locals : nullptr);
    if (!done) return fail(done.error());
    // Resized before the border, so the border is drawn at the output size.
    picture = photo_export::fit_export_size(std::move(picture), in->edit.border, size);
    const auto code = recipe::encode({in->look, in->stock});
    if (!code) return fail(code.error());
    const PhotoInfo info = capture.get();
    const auto written =
        photo_export::write_photo(picture, out, *code, &info, static_cast<std::uint8_t>(quality));
    if (!written) return fail(written.error());
    return emit({{"path", out.string()}, {"width", picture.width}, {"height", picture.height}}, 0);
}

}  // namespace orvan::probe
