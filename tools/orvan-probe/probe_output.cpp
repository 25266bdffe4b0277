/*
 * Turns results into what a subcommand hands back: JSON on standard output with an exit code, or a
 * PNG file. Errors go up as strings in std::expected, and fail wraps such a string through emit.
 * write_png encodes the whole image in memory first, so a failed encoding never reaches the output
 * path. look_film tells a look that needs no stock file from one whose file cannot be used.
 */
#include "probe_output.h"

#include <fmt/format.h>
#include <png.h>

#include <cstdio>

#include "film/stock_file.h"
#include "support/atomic_file.h"

namespace orvan::probe {

using nlohmann::ordered_json;

int emit(const ordered_json& j, int code) {
    // A file name in an error text need not be UTF-8: replaced, never thrown.
    const std::string text = j.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    return code;
}

int fail(const std::string& message) { return emit(ordered_json{{"error", message}}, 1); }

// An 8-bit sRGB PNG of the image (RGB, or RGBA when any pixel is not opaque).
std::expected<std::vector<std::uint8_t>, std::string> encode_png(const LinearImage& image) {
    const std::vector<std::uint8_t> rgba = image.to_srgba8();
    bool opaque = true;
    // Alpha is every fourth byte from index 3; a single 254 keeps all four channels.
    for (std::size_t i = 3; i < rgba.size(); i += 4) opaque = opaque && rgba[i] == 255;
    std::vector<std::uint8_t> samples;
    if (opaque) {
        // Two opaque pixels, 8 bytes of RGBA, become 6 bytes of RGB.
        samples.reserve(rgba.size() / 4 * 3);
        for (std::size_t i = 0; i < rgba.size(); i += 4)
            samples.insert(samples.end(), rgba.begin() + i, rgba.begin() + i + 3);
    }
    // libpng needs the struct zeroed and its version set before the first call.
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = image.width;
    png.height = image.height;
    png.format = opaque ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
    const void* data = opaque ? samples.data() : rgba.data();
    png_alloc_size_t size = 0;
    // With a null buffer this only works out the size; the row stride of 0 means tightly packed
    // rows.
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, data, 0, nullptr))
        return std::unexpected(std::string(png.message));
    std::vector<std::uint8_t> out(size);
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, data, 0, nullptr))
        return std::unexpected(std::string(png.message));
    // The second call sets size to the bytes really written.
    out.resize(size);
    return out;
}

std::expected<void, std::string> write_png(const std::filesystem::path& path,
                                          const LinearImage& image) {
    const auto png = encode_png(image);
    if (!png) return std::unexpected(png.error());
    return files::write_atomic(path, std::as_bytes(std::span(*png)));
}

std::string of_file(std::string_view error, const std::filesystem::path& path) {
    return fmt::format("{}: {}", error, path.string());
}

std::expected<std::optional<FilmStock>, std::string> look_film(const Look& look,
                                                               const std::filesystem::path& stocks) {
    const LookFile file = look.stock_path(stocks);
    if (file.kind == LookFile::Kind::refused)
        return std::unexpected(std::string("the stock name leaves its folder"));
    if (file.kind != LookFile::Kind::file) return std::nullopt;
    // With ec, a file system error counts as not found instead of throwing.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file.path, ec))
        return std::unexpected(
            fmt::format("stock not found: {} in {}", *look.stock, stocks.string()));
    auto film = stock::load_stock(file.path);
    if (!film) return std::unexpected(of_file(film.error(), file.path));
    return std::move(*film);
}

}  // namespace orvan::probe
