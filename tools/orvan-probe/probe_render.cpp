// `orvan-probe render PHOTO LOOK|- OUT.{png,pfm} [--size N] [--edit EDIT.toml]
// [--stocks DIR] [--luts DIR] [--lensfun DIR] [--threads N] [--gpu]
// [--compare]`: opens the photo, shrinks it to a long edge of at most N
// (default 2048, 0 keeps the full size), frames it and renders it through
// the CPU pipeline (--gpu: the GPU edit context) under the look with the
// edit file's masks and spots, draws its border and writes an 8-bit sRGB
// PNG or a float portable map of the linear result; prints {"width",
// "height", "ms"} with the time of the render alone (on the GPU: upload and
// render), or {"error": "<text>"} with exit code 1. --compare renders on
// both and adds the largest and mean absolute difference in linear light
// and the share of pixels more than one 8-bit code apart; the CPU's picture
// is written unless --gpu is given too.

#include "probe_render.h"

#include <fmt/format.h>
#include <tbb/global_control.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "edit/geometry/border.h"
#include "edit/pipeline/render.h"
#include "lens/database.h"
#include "photo/exif.h"
#include "photo/photo.h"
#include "probe.h"
#include "probe_output.h"
#include "probe_render_gpu.h"
#include "support/atomic_file.h"
#include "support/whole_file.h"

namespace orvan::probe {

std::filesystem::path builtin_stocks() { return std::filesystem::path(ORVAN_DATA_DIR) / "stocks"; }

std::expected<RenderInputs, std::string> render_inputs(const std::filesystem::path& look_path,
                                                       const std::filesystem::path& photo,
                                                       const RenderFolders& folders) {
    PhotoEdit edit;
    if (folders.edit) {
        const auto text = files::read_whole(*folders.edit);
        if (!text) return std::unexpected(of_file(text.error(), *folders.edit));
        auto read = PhotoEdit::from_toml(
            std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
        if (!read)
            return std::unexpected(
                of_file(fmt::format("the edit file does not read: {}", read.error().message),
                        *folders.edit));
        edit = std::move(*read);
    }
    std::expected<Look, std::string> look = std::unexpected(std::string());
    if (look_path == "-") {
        if (!folders.edit)
            return std::unexpected(
                std::string("LOOK \"-\" takes the look of --edit EDIT.toml: give one"));
        // The program keeps an empty text for the default look.
        look = edit.look.empty() ? Look{} : Look::from_toml(edit.look);
        if (!look) return std::unexpected(of_file(look.error(), *folders.edit));
    } else {
        look = Look::load(look_path);
        if (!look) return std::unexpected(of_file(look.error(), look_path));
    }
    RenderInputs in{*look, look->camera ? look->camera->apply(look->params) : look->params,
                    {},    {},
                    {},    std::move(edit)};
    auto stock = look_film(*look, folders.stocks);
    if (!stock) return std::unexpected(stock.error());
    in.stock = std::move(*stock);
    if (look->lut) {
        if (!folders.luts)
            return std::unexpected(
                fmt::format("the look names the LUT {}: give --luts DIR", *look->lut));
        const LookFile file = look->lut_path(*folders.luts);
        if (file.kind == LookFile::Kind::refused)
            return std::unexpected(std::string("the LUT name leaves its folder"));
        if (file.kind == LookFile::Kind::file) {
            std::error_code ec;
            if (!std::filesystem::is_regular_file(file.path, ec))
                return std::unexpected(
                    fmt::format("LUT not found: {} in {}", *look->lut, folders.luts->string()));
            auto lut = Lut3d::load(file.path);
            if (!lut) return std::unexpected(of_file(lut.error().text(), file.path));
            in.lut = std::move(*lut);
        }
    }
    if (folders.lensfun) {
        const auto db = LensDatabase::load(*folders.lensfun);
        if (!db)
            return std::unexpected(
                fmt::format("the lens database cannot be read: {}", db.error().message()));
        in.lens.fit =
            lens::correction_for_photo(db->database, LensQuery::read(photo).value_or(LensQuery{}));
    }
    return in;
}

bool photo_look_out(std::span<const std::string_view> args, const char* usage) {
    if (args.size() >= 3 && args.size() % 2 == 1) return true;
    std::fputs(usage, stderr);
    return false;
}

bool folder_option(std::string_view key, std::string_view value, RenderFolders& folders) {
    if (key == "--stocks")
        folders.stocks = std::string(value);
    else if (key == "--luts")
        folders.luts = std::string(value);
    else if (key == "--lensfun")
        folders.lensfun = std::string(value);
    else if (key == "--edit")
        folders.edit = std::string(value);
    else
        return false;
    return true;
}

FramedPhoto frame_photo(LinearImage photo, const RenderInputs& in) {
    const Framing& framing = in.edit.framing;
    const std::uint32_t w = photo.width, h = photo.height;
    FramedPhoto out;
    out.locals = LocalMaps::new_maps(in.edit.masks, in.edit.spots, framing, framing.crop, w, h);
    out.picture = Framing::is_identity(framing) ? std::move(photo) : Framing::apply(framing, photo);
    LensCorrection lens = in.lens;
    lens.centre = Point{0.5f, 0.5f};
    lens.scale = 1.0f;
    out.lens = LensCorrection::framed(lens, framing, framing.crop, w, h);
    return out;
}

namespace {

// A portable float map: "PF", the size, −1 for little-endian floats, then
// RGB rows from the bottom up.
std::expected<void, std::string> write_pfm(const std::filesystem::path& path,
                                           const LinearImage& image) {
    const std::string header = fmt::format("PF\n{} {}\n-1.0\n", image.width, image.height);
    std::vector<std::byte> bytes(header.size() + image.pixel_count() * 12);
    std::memcpy(bytes.data(), header.data(), header.size());
    std::byte* out = bytes.data() + header.size();
    for (std::uint32_t row = image.height; row-- > 0;)
        for (std::uint32_t x = 0; x < image.width; ++x, out += 12)
            std::memcpy(out, image.pixels.data() + 4 * (std::size_t{row} * image.width + x), 12);
    return files::write_atomic(path, std::span<const std::byte>(bytes));
}

}  // namespace

int render(std::span<const std::string_view> all) {
    static constexpr const char* usage =
        "usage: orvan-probe render PHOTO LOOK|- OUT.{png,pfm} [--size N] [--edit EDIT.toml]\n"
        "                          [--stocks DIR] [--luts DIR] [--lensfun DIR] [--threads N]\n"
        "                          [--gpu] [--compare]\n";
    // The two flags stand alone; the other options go in pairs.
    bool gpu = false, compare = false;
    std::vector<std::string_view> args;
    for (const std::string_view a : all) {
        if (a == "--gpu")
            gpu = true;
        else if (a == "--compare")
            compare = true;
        else
            args.push_back(a);
    }
    if (!photo_look_out(args, usage)) return 2;
    std::uint32_t size = 2048, threads = 0;
    RenderFolders folders;
    folders.stocks = builtin_stocks();
    for (std::size_t i = 3; i + 1 < args.size(); i += 2) {
        const std::string_view key = args[i], value = args[i + 1];
        if (key == "--size" || key == "--threads") {
            if (!read_number(value, key == "--size" ? size : threads))
                return fail(fmt::format("not a usable number for {}: {}", key, value));
        } else if (!folder_option(key, value, folders)) {
            std::fputs(usage, stderr);
            return 2;
        }
    }
    const std::filesystem::path photo_path{std::string(args[0])}, out{std::string(args[2])};
    const std::string ext = out.extension().string();
    if (ext != ".png" && ext != ".pfm")
        return fail(fmt::format("unsupported output: {}", out.string()));
    std::optional<tbb::global_control> cap;
    if (threads > 0) cap.emplace(tbb::global_control::max_allowed_parallelism, threads);
    const auto in = render_inputs(std::string(args[1]), photo_path, folders);
    if (!in) return fail(in.error());
    auto photo = load_photo(photo_path);
    if (!photo) return fail(of_file(photo.error().text(), photo_path));
    FramedPhoto framed = frame_photo(size > 0 ? photo->downscale(size) : std::move(*photo), *in);
    LinearImage& picture = framed.picture;
    const LocalMaps* locals = framed.locals ? &*framed.locals : nullptr;
    double gpu_ms = 0;
    std::optional<LinearImage> on_gpu;
    if (gpu || compare) {
        auto r = render_on_gpu(picture, *in, framed.lens, locals, gpu_ms);
        if (!r) return fail(r.error());
        on_gpu = std::move(*r);
    }
    double ms = gpu_ms;
    if (!gpu || compare) {
        const auto start = std::chrono::steady_clock::now();
        const auto done = pipeline::apply(picture, in->params, in->lut ? &*in->lut : nullptr,
                                          in->stock ? &*in->stock : nullptr, framed.lens, locals);
        if (!gpu)
            ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count();
        if (!done) return fail(done.error());
    }
    std::optional<RenderDifference> d;
    if (compare) {
        auto c = compare_renders(*on_gpu, picture);
        if (!c) return fail(c.error());
        d = *c;
    }
    const LinearImage shown = Border::apply(in->edit.border, gpu ? *on_gpu : picture);
    const auto written = ext == ".png" ? write_png(out, shown) : write_pfm(out, shown);
    if (!written) return fail(written.error());
    nlohmann::ordered_json j{{"width", shown.width}, {"height", shown.height}, {"ms", ms}};
    if (d) {
        j["largest_difference"] = d->largest;
        j["mean_difference"] = d->mean;
        j["share_8bit_beyond_1"] = d->share_8bit;
    }
    return emit(j, 0);
}

}  // namespace orvan::probe
