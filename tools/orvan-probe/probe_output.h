#pragma once
// What the subcommands share: one JSON object on standard output and 8-bit
// sRGB PNG files written atomically.

#include <charconv>
#include <expected>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "edit/settings/look.h"
#include "film/stock.h"
#include "linear_image.h"

namespace orvan::probe {

// Prints the object (invalid UTF-8 replaced, never thrown) and returns `code`.
int emit(const nlohmann::ordered_json& j, int code);
// {"error": message} with exit code 1.
int fail(const std::string& message);
// A file's error with the file named after it: "{error}: {path}".
std::string of_file(std::string_view error, const std::filesystem::path& path);

// A whole text read as a number of type T.
template <class T>
bool read_number(std::string_view text, T& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc{} && end == text.data() + text.size() && !text.empty();
}

// An 8-bit sRGB PNG of the image (RGB, or RGBA when any pixel is not opaque).
std::expected<std::vector<std::uint8_t>, std::string> encode_png(const LinearImage& image);
std::expected<void, std::string> write_png(const std::filesystem::path& path,
                                          const LinearImage& image);

// The film stock a look names, read from the stocks folder: none for a look
// without one or naming the built-in stock; "stock not found: {name} in
// {folder}", the stock file's error with its path, or a refusal of a name
// that leaves the folder.
std::expected<std::optional<FilmStock>, std::string> look_film(const Look& look,
                                                               const std::filesystem::path& stocks);

}  // namespace orvan::probe
