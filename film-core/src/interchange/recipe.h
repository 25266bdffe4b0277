#pragma once
// Recipe codes: a whole look (and, when given, the film stock it uses) as one
// line of text that can be pasted anywhere. The code is "ORVAN2-" and the
// base64url text (no padding) of raw DEFLATE data of a TOML table: the look
// file's keys without the settings that keep their default values, plus the
// stock under "film". Codes beginning "ORVAN1-" (earlier versions) read the
// same way and are never written. Exported JPEGs carry the code in an XMP
// packet, which is how dropping one applies its look again.
//
// Codes are outside input: they inflate to at most kMaxInflated bytes, nest
// no deeper than the TOML reader allows, and may not name a stock or LUT file
// outside its folder.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "edit/settings/look.h"
#include "film/stock.h"

namespace orvan {

struct RecipeContent {
    Look look;
    std::optional<FilmStock> film;  // carried whole when the caller gives it

    bool operator==(const RecipeContent&) const = default;
};

namespace recipe {

inline constexpr std::string_view kPrefix = "ORVAN2-";
inline constexpr std::string_view kOldPrefix = "ORVAN1-";
inline constexpr std::size_t kMaxInflated = 262'144;

// The program's own XMP namespace, written into every exported JPEG: it must
// never change once exports exist.
inline constexpr std::string_view kXmpNamespace = "https://orvan.app/ns/1.0/";

// The code of a look; errors are those of the TOML writing and reading.
std::expected<std::string, std::string> encode(const RecipeContent& content);

// The look (and film) of a code, white space around it allowed. Errors:
// "not a Orvan recipe code", "the recipe code is damaged", the UTF-8, TOML,
// stock and look readers' texts, "film: {}" for a film that is no stock.
std::expected<RecipeContent, std::string> decode(std::string_view text);

// The first code in a text (a piece of it): the earlier of the two prefixes
// and the base64url characters after it; none when that run is empty.
std::optional<std::string_view> find_in_text(std::string_view text);

// The first code in the APP1 segments of a JPEG before its scan.
std::optional<std::string> find_in_jpeg(std::span<const std::uint8_t> bytes);

// The payload of a JPEG APP1 segment carrying the code in an XMP packet: the
// XMP identifier and a one-line packet with `orvan:Recipe`.
std::vector<std::uint8_t> xmp_app1(std::string_view code);

}  // namespace recipe

// RFC 4648 URL-safe base64 without padding.
namespace base64url {

std::string encode(std::span<const std::uint8_t> bytes);
// Fails on any byte outside the alphabet and on a length of 1 more than a
// multiple of 4; leftover low bits of the last group are ignored.
std::optional<std::vector<std::uint8_t>> decode(std::string_view text);

}  // namespace base64url
}  // namespace orvan
