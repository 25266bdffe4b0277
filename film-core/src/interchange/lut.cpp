/*
 * Builds lattices of output colours, looks colours up in them by trilinear interpolation, and
 * words the errors of building or reading them. Each factory shown leaves a size and an entry list
 * that agree, and sampling relies on that agreement instead of checking bounds. A table made for a
 * profile goes through the identity factory, so it can still be sampled.
 */
#include "interchange/lut.h"

#include <fmt/format.h>

#include <cmath>

#include "support/numeric.h"

namespace orvan {
namespace {

// A text in double quotes with quotes and backslashes escaped.
std::string debug_quoted(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        // The backslash goes in ahead of the character it escapes, so a"b becomes "a\"b"; other
        // characters, line breaks included, pass unchanged.
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + '"';
}

// This form returns exactly a at f = 0 and exactly b at f = 1 for finite values, so lattice points
// come back unrounded.
float blend(float a, float b, float f) noexcept { return a * (1 - f) + b * f; }

}  // namespace

std::string LutError::text() const {
    switch (kind) {
        case Kind::Io:
            return fmt::format("I/O error: {}", message);
        case Kind::Parse:
            return fmt::format("line {}: {}", line, message);
        case Kind::Unsupported:
            break;
    }
    return fmt::format("unsupported LUT: {}", message);
}

std::string LutError::debug() const {
    switch (kind) {
        case Kind::Io:
            return fmt::format("Io({})", debug_quoted(message));
        case Kind::Parse:
            return fmt::format("Parse {{ line: {}, message: {} }}", line, debug_quoted(message));
        case Kind::Unsupported:
            break;
    }
    return fmt::format("Unsupported({})", debug_quoted(message));
}

std::expected<Lut3d, LutError> Lut3d::from_data(std::uint32_t n, std::vector<Rgb> entries,
                                                std::optional<std::string> title) {
    const std::uint64_t cube = std::uint64_t{n} * n * n;
    // The sampler needs n − 1 above 0 as well as exactly n³ entries to index.
    if (n < kMinSize || n > kMaxSize || entries.size() != cube)
        return std::unexpected(LutError::unsupported(
            fmt::format("size {} needs {} colours, got {}", n, cube, entries.size())));
    Lut3d lut;
    lut.entries_ = std::move(entries);
    lut.title_ = std::move(title);
    lut.size_ = n;
    return lut;
}

Lut3d Lut3d::from_profile(std::shared_ptr<const profile::Profile> profile,
                          std::optional<std::string> title) {
    Lut3d lut = identity(2);
    lut.title_ = std::move(title);
    lut.profile_ = std::move(profile);
    return lut;
}

Lut3d Lut3d::identity(std::uint32_t n) {
    Lut3d lut;
    lut.size_ = n;
    const float s = 1.0f / static_cast<float>(n - 1);
    lut.entries_.reserve(std::size_t{n} * n * n);
    for (std::uint32_t b = 0; b < n; ++b)
        for (std::uint32_t g = 0; g < n; ++g)
            for (std::uint32_t r = 0; r < n; ++r)
                lut.entries_.push_back(
                    {static_cast<float>(r) * s, static_cast<float>(g) * s, static_cast<float>(b) * s});
    return lut;
}

Rgb Lut3d::sample(Rgb x) const noexcept {
    const std::size_t n = size_;
    const float top = static_cast<float>(n - 1);
    std::size_t i[3];
    float f[3];
    for (int c = 0; c < 3; ++c) {
        float t = (x[c] - domain_min_[c]) / (domain_max_[c] - domain_min_[c]) * top;
        // The NaN test comes first because a NaN can't be turned into an index. With n = 3 and
        // domain 0..1, an input of 0.75 gives t = 1.5, so cell 1 and f = 0.5.
        t = std::isnan(t) ? 0.0f : numeric::clampf(t, 0.0f, top);
        // The top of the domain reads the cell below the last point, f = 1.
        i[c] = numeric::index_in(t, n - 2);
        f[c] = t - static_cast<float>(i[c]);
    }
    // Points at the cell's lowest corner; +1, +n and +n² step to the next red, green and blue
    // point.
    const Rgb* e = entries_.data() + i[0] + n * i[1] + n * n * i[2];
    const std::size_t dg = n, db = n * n;
    Rgb out;
    for (int c = 0; c < 3; ++c) {
        const float c00 = blend(e[0][c], e[1][c], f[0]);
        const float c10 = blend(e[dg][c], e[dg + 1][c], f[0]);
        const float c01 = blend(e[db][c], e[db + 1][c], f[0]);
        const float c11 = blend(e[db + dg][c], e[db + dg + 1][c], f[0]);
        out[c] = blend(blend(c00, c10, f[1]), blend(c01, c11, f[1]), f[2]);
    }
    return out;
}

}  // namespace orvan
