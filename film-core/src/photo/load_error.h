#pragma once
// Why a photo failed to open, with the text the user sees.

#include <fmt/format.h>

#include <string>
#include <string_view>

namespace orvan {

struct LoadError {
    enum class Kind {
        Io,                    // "I/O error: {}"
        Decode,                // "image decode error: {}"
        UnsupportedExtension,  // "unsupported file extension: {}" (lower-cased, may be empty)
        Raw,                   // "RAW decode error: {}"
    };
    Kind kind = Kind::Io;
    std::string detail;  // the platform's, decoder's or RAW decoder's own text; or the extension

    static LoadError io(std::string detail) { return {Kind::Io, std::move(detail)}; }
    static LoadError decode(std::string detail) { return {Kind::Decode, std::move(detail)}; }
    static LoadError unsupported_extension(std::string ext) {
        return {Kind::UnsupportedExtension, std::move(ext)};
    }
    static LoadError raw(std::string detail) { return {Kind::Raw, std::move(detail)}; }

    // The user text, e.g. "image decode error: not a JPEG file".
    std::string text() const;

    bool operator==(const LoadError&) const = default;
};

}  // namespace orvan

template <>
struct fmt::formatter<orvan::LoadError> : fmt::formatter<std::string_view> {
    template <class Ctx>
    auto format(const orvan::LoadError& e, Ctx& ctx) const {
        return fmt::formatter<std::string_view>::format(e.text(), ctx);
    }
};
