/*
 * Turns the text of two colour tables into float grids and applies them to pixels. Text passes
 * through base-85 decoding and zlib inflation in decode_table_text, then parse_look or parse_rgb
 * checks sizes and ranges before filling a table, so the later lookups index without checks of
 * their own. Profile::from_tables runs that path once. Profile::ready then fixes an amount, has
 * build_early bake look and curve into a grid, and returns a Ready whose apply functions run per
 * pixel. The baked grid is replaced under the cache's lock. A Ready points into its Profile's RGB
 * table, so the Profile must stay alive and in place while it is used.
 */
#include "edit/lightroom/profile.h"

#include <libdeflate.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>

#include <fmt/format.h>

#include "color.h"
#include "edit/analysis/light.h"
#include "edit/settings/params.h"
#include "edit/stages/scene_light.h"
#include "parallel.h"
#include "support/numeric.h"

namespace orvan {
namespace base85 {

std::optional<std::vector<std::uint8_t>> decode(std::string_view text) {
    // Built once, on the first call: 0 to 84 for a digit, -2 for white space to skip, -1 for a
    // byte that damages the text.
    static const std::array<std::int8_t, 256> value = [] {
        std::array<std::int8_t, 256> v;
        v.fill(-1);
        for (std::size_t i = 0; i < ALPHABET.size(); ++i)
            v[static_cast<unsigned char>(ALPHABET[i])] = static_cast<std::int8_t>(i);
        for (unsigned char c : {'\t', '\n', '\f', '\r', ' '}) v[c] = -2;
        return v;
    }();
    std::vector<std::uint8_t> digits;
    digits.reserve(text.size());
    for (char ch : text) {
        // The cast matters where char is signed: a byte of 0x80 or more would otherwise give a
        // negative index.
        const std::int8_t d = value[static_cast<unsigned char>(ch)];
        if (d == -2) continue;
        if (d < 0) return std::nullopt;
        digits.push_back(static_cast<std::uint8_t>(d));
    }
    return digits;
}

std::optional<std::vector<std::uint8_t>> to_bytes(std::span<const std::uint8_t> d) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(d.size() / 5 * 4 + 4);
    for (std::size_t g = 0; g < d.size(); g += 5) {
        const std::size_t k = std::min<std::size_t>(5, d.size() - g);
        std::uint64_t value = 0;
        // Runs from the last digit to the first, so the first ends up with weight 1. Digits {1, 2}
        // give 2 × 85 + 1 = 171, and k = 2 yields the single byte 0xAB.
        for (std::size_t j = k; j-- > 0;) value = value * 85 + d[g + j];
        // Five digits reach 85⁵ - 1 = 4,437,053,124, more than 32 bits hold, so the sum is kept in
        // 64 bits and tested here.
        if (k == 5 && value >= (std::uint64_t{1} << 32)) return std::nullopt;
        const std::size_t out = k == 5 ? 4 : k - 1;
        for (std::size_t b = 0; b < out; ++b)
            bytes.push_back(static_cast<std::uint8_t>(value >> (8 * b)));
    }
    return bytes;
}

}  // namespace base85

namespace profile {
namespace {

const std::string TOO_LARGE = "a table that is too large";
const std::string DAMAGED = "a damaged table";
const std::string CUT_SHORT = "a table cut short";

// Lets unique_ptr release the decompressor on each way out of decode_table_text, the error returns
// included.
struct DecompressorFree {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// Little-endian reads, each checked against the table's length.
class Reader {
  public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::expected<std::uint32_t, std::string> u32(std::size_t at) const {
        // Compares by subtraction because at + 4 could wrap around for a huge offset; the first
        // test keeps the subtraction itself from going below zero.
        if (at > bytes_.size() || bytes_.size() - at < 4) return std::unexpected(CUT_SHORT);
        std::uint32_t v = 0;
        for (int k = 3; k >= 0; --k) v = (v << 8) | bytes_[at + static_cast<std::size_t>(k)];
        return v;
    }
    std::expected<double, std::string> f64(std::size_t at) const {
        if (at > bytes_.size() || bytes_.size() - at < 8) return std::unexpected(CUT_SHORT);
        std::uint64_t v = 0;
        for (int k = 7; k >= 0; --k) v = (v << 8) | bytes_[at + static_cast<std::size_t>(k)];
        return std::bit_cast<double>(v);
    }
    // Skips the length test for speed in the entry loop; parse_look calls it after matching the
    // table's whole length to its entry count.
    float f32(std::size_t at) const {  // within a length already checked
        std::uint32_t v = 0;
        for (int k = 3; k >= 0; --k) v = (v << 8) | bytes_[at + static_cast<std::size_t>(k)];
        return std::bit_cast<float>(v);
    }
    std::size_t size() const { return bytes_.size(); }

  private:
    std::span<const std::uint8_t> bytes_;
};

// Little-endian; the caller must make sure that at + 1 is still inside the table.
std::uint16_t u16_at(std::span<const std::uint8_t> t, std::size_t at) {
    return static_cast<std::uint16_t>(t[at] | (t[at + 1] << 8));
}

using Matrix = std::array<std::array<float, 3>, 3>;

// The result applies b first and a second when it multiplies a column vector.
Matrix product(const float a[3][3], const float b[3][3]) {
    Matrix m{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
    return m;
}

// Divides cofactors by the determinant; c00, c01 and c02 serve twice, for the determinant along
// the top row and as the first column of the result. The matrix must be invertible, since a zero
// determinant is not caught.
Matrix inverse(const Matrix& m) {
    const float c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    const float c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    const float c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    const float det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    Matrix r;
    r[0] = {c00 / det, (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det,
            (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det};
    r[1] = {c01 / det, (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det,
            (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det};
    r[2] = {c02 / det, (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det,
            (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det};
    return r;
}


// Takes the running hash and returns the next one, so calls chain; the order of the calls changes
// the result.
std::uint64_t fnv1a(std::uint64_t h, std::span<const std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) {
        h ^= b;
        h *= 0x100000001b3ull;
    }
    return h;
}

std::uint64_t fnv1a(std::uint64_t h, std::string_view text) {
    return fnv1a(h, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Hashes the bit pattern, low byte first, so the result does not depend on the machine's byte
// order. 0.0 and -0.0 hash differently although they compare equal.
std::uint64_t fnv1a(std::uint64_t h, float v) {
    const std::uint32_t b = std::bit_cast<std::uint32_t>(v);
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(b >> 8),
                                   static_cast<std::uint8_t>(b >> 16),
                                   static_cast<std::uint8_t>(b >> 24)};
    return fnv1a(h, bytes);
}

// Layout: type, version and three division counts in bytes 0 to 19, then 12 bytes per entry, a
// value encoding, and in version 2 two doubles for the amount range. Each group of reads is
// dereferenced without a test only after a length check that covers it.
std::expected<LookTable, std::string> parse_look(std::span<const std::uint8_t> bytes) {
    const Reader r(bytes);
    if (r.size() < 8) return std::unexpected(CUT_SHORT);
    const std::uint32_t type = *r.u32(0), version = *r.u32(4);
    if (type != 0 || (version != 1 && version != 2))
        return std::unexpected("not a look table this version can read");
    if (r.size() < 16) return std::unexpected(CUT_SHORT);
    const std::uint32_t hue = *r.u32(8), sat = *r.u32(12);
    const auto value = r.u32(16);
    if (!value) return std::unexpected(value.error());
    if (hue < 1 || hue > 256 || sat < 2 || sat > 256 || *value < 1 || *value > 256)
        return std::unexpected("a look table of an impossible size");
    const std::uint64_t n = std::uint64_t{hue} * sat * *value;
    const std::uint64_t v2 = version == 2 ? 16 : 0;
    // Four further bytes at the end are accepted and not read. A version 1 table of 90 × 30 × 1
    // has 2700 entries and so 32,424 or 32,428 bytes. Passing this also bounds the resize below by
    // the bytes really present.
    if (r.size() != 24 + 12 * n + v2 && r.size() != 28 + 12 * n + v2)
        return std::unexpected("a look table of the wrong length");
    LookTable t;
    t.hue_divisions = hue;
    t.saturation_divisions = sat;
    t.value_divisions = *value;
    t.entries.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Rgb e = {r.f32(20 + 12 * i), r.f32(24 + 12 * i), r.f32(28 + 12 * i)};
        // Written as a negated "all in range" so that NaN, which fails each comparison, is refused
        // too.
        if (!(std::fabs(e[0]) <= 360.0f && e[1] >= 0.0f && e[1] <= 10.0f && e[2] >= 0.0f &&
              e[2] <= 10.0f))
            return std::unexpected("a look table with impossible values");
        t.entries[i] = e;
    }
    const std::uint32_t encoding = *r.u32(20 + 12 * n);
    // With one value plane there is nothing to index along, so the flag is dropped and look_step
    // scales the linear value.
    t.value_srgb = encoding == 1 && *value >= 2;
    // Version 1 has no amounts: both limits keep their default of 1, and build_early then applies
    // the look at full strength whatever amount is asked.
    if (version == 2) {
        const double lo = *r.f64(24 + 12 * n), hi = *r.f64(32 + 12 * n);
        if (!(lo >= 0.0 && lo <= 1.0 && hi >= 1.0))
            return std::unexpected("a look table with impossible amounts");
        t.min_amount = static_cast<float>(lo);
        t.max_amount = static_cast<float>(hi);
    }
    return t;
}

// Layout: two words that must be 1, dimensions, size, then from byte 16 three 16-bit values per
// entry, followed by colour space, encoding, extend flag and two doubles for the amount range. The
// size is read before the dimensions because its success proves that 16 bytes exist.
std::expected<RgbTable, std::string> parse_rgb(std::span<const std::uint8_t> bytes, float amount) {
    const Reader r(bytes);
    if (r.size() < 4) return std::unexpected(CUT_SHORT);
    if (*r.u32(0) != 1) return std::unexpected("not an RGB table this version can read");
    if (r.size() < 8) return std::unexpected(CUT_SHORT);
    if (*r.u32(4) != 1) return std::unexpected("not an RGB table this version can read");
    const auto size = r.u32(12);
    if (!size) return std::unexpected(size.error());
    const std::uint32_t dims = *r.u32(8);
    if (dims != 1 && dims != 3) return std::unexpected(fmt::format("a {}-dimensional RGB table", dims));
    const std::uint32_t largest = dims == 1 ? 4096 : 64;
    if (*size < 2 || *size > largest) return std::unexpected(fmt::format("an RGB table of size {}", *size));
    const std::size_t n = *size;
    const std::size_t count = dims == 1 ? n : n * n * n;
    // A 3-D table of size 32 has 32,768 entries, so 196,652 bytes, or four more that are not read.
    // grid_entries relies on this match, as it does no bounds checks.
    if (r.size() != 44 + 6 * count && r.size() != 48 + 6 * count)
        return std::unexpected("an RGB table of the wrong length");
    RgbTable t;
    t.grid.size = n;
    t.grid.one_dimensional = dims == 1;
    t.grid.entries = grid_entries(bytes, n, dims == 1, 0, count);
    // Longer curves are resampled to 1024 evenly spaced points, which keeps the limit stated for
    // RgbTable::grid. Point 1023 samples at exactly 1, so the last entry survives.
    if (dims == 1 && n > 1024) {
        Grid small{std::vector<Rgb>(1024), 1024, true};
        for (std::size_t i = 0; i < 1024; ++i) {
            const float v = static_cast<float>(i) / 1023.0f;
            small.entries[i] = t.grid.at({v, v, v});
        }
        t.grid = std::move(small);
    }
    const std::uint32_t space = *r.u32(16 + 6 * count);
    // Values up to 4 are what space_from_srgb and the cast to Gamma below can represent; both
    // depend on these two refusals.
    if (space >= 5) return std::unexpected(fmt::format("an RGB table in colour space {}", space));
    const Matrix to = space_from_srgb(space);
    const std::uint32_t encoding = *r.u32(20 + 6 * count);
    if (encoding >= 5) return std::unexpected(fmt::format("an RGB table with encoding {}", encoding));
    const double lo = *r.f64(28 + 6 * count), hi = *r.f64(36 + 6 * count);
    // Negated for the same reason as in parse_look: NaN must fail.
    if (!(lo >= 0.0 && lo <= 1.0 && hi >= 1.0 && hi <= 4.0))
        return std::unexpected("an RGB table with impossible amounts");
    t.min_amount = static_cast<float>(lo);
    t.max_amount = static_cast<float>(hi);
    t.extend = *r.u32(24 + 6 * count) == 1;
    t.gamma = static_cast<Gamma>(encoding);
    // Derived from the forward matrix, so the way back undoes the way in up to rounding.
    const Matrix from = inverse(to);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            t.to_table[i][j] = to[i][j];
            t.from_table[i][j] = from[i][j];
        }
    // amount == amount is false just for NaN, which becomes 0 here instead of passing through the
    // clamp.
    t.amount = amount == amount ? numeric::clampf(amount, 0.0f, 2.0f) : 0.0f;
    return t;
}

// Largest and smallest channel by the stated tie rules.
std::pair<int, int> ends_of(const Rgb& c) {
    // The two indices are equal only when all channels are equal, so curve_step must deal with
    // greys before it uses them to find the middle channel.
    const int hi = c[2] > std::max(c[0], c[1]) ? 2 : (c[1] > c[0] ? 1 : 0);
    const int lo = c[2] < std::min(c[0], c[1]) ? 2 : (c[1] < c[0] ? 1 : 0);
    return {hi, lo};
}

float lerp(float a, float b, float t) { return a + (b - a) * t; }

Rgb lerp(const Rgb& a, const Rgb& b, float t) {
    return {lerp(a[0], b[0], t), lerp(a[1], b[1], t), lerp(a[2], b[2], t)};
}

// The look step of one early-grid cell (sRGB-encoded ProPhoto in and out).
Rgb look_step(const LookTable& look, const std::vector<Rgb>& entries, const Rgb& coords) {
    Rgb lin;
    for (int k = 0; k < 3; ++k) lin[k] = color::srgb_to_linear(coords[k]);
    const Rgb c = photo_map::hue_tone(lin);
    const float v = std::max({c[0], c[1], c[2]});
    const float chroma = v - std::min({c[0], c[1], c[2]});
    float h = 0.0f;
    // A grey has no hue; it keeps 0, which also avoids dividing by a chroma of nearly zero.
    if (!(chroma < 1e-9f)) {
        if (v == c[0]) {
            // fmod keeps the sign, so reds leaning to blue come out negative: {1, 0, 0.5} gives
            // -0.5, moved to 5.5 and then a hue of about 0.917.
            float q = std::fmod((c[1] - c[2]) / chroma, 6.0f);
            if (q < 0.0f) q += 6.0f;
            h = q / 6.0f;
        } else if (v == c[1]) {
            h = ((c[2] - c[0]) / chroma + 2.0f) / 6.0f;
        } else {
            h = ((c[0] - c[1]) / chroma + 4.0f) / 6.0f;
        }
    }
    const float s = v > 0.0f ? chroma / v : 0.0f;
    const float value = look.value_srgb ? color::linear_to_srgb(v) : v;

    // Adding 6 to a tiny negative q can round to 6 and make h exactly 1; this brings it back to 0.
    float hue_turn = std::fmod(h, 1.0f);
    if (hue_turn < 0.0f) hue_turn += 1.0f;
    const float ht = hue_turn * static_cast<float>(look.hue_divisions);
    const std::size_t hi0 = numeric::index_in(std::floor(ht), look.hue_divisions);
    const float hf = ht - std::floor(ht);
    // Hue is a circle, so the last division blends into the first. With 36 divisions and h = 0.99,
    // ht is 35.64: the neighbours are 35 and 0, with fraction 0.64.
    const std::size_t h0 = hi0 % look.hue_divisions, h1 = (hi0 + 1) % look.hue_divisions;
    // Saturation and value do not wrap: 0 and 1 fall on the first and last division. With 30
    // divisions, 0.5 gives t = 14.5, neighbours 14 and 15. A single division yields index 0 twice,
    // so the blend changes nothing.
    auto axis = [](float x, std::uint32_t divisions) {
        const float t = numeric::clampf(x, 0.0f, 1.0f) * static_cast<float>(divisions - 1);
        const float f = std::floor(t);
        const std::size_t i = numeric::index_in(f, divisions - 1);
        return std::tuple{i, std::min<std::size_t>(i + 1, divisions - 1), t - f};
    };
    const auto [s0, s1, sf] = axis(s, look.saturation_divisions);
    const auto [v0, v1, vf] = axis(value, look.value_divisions);
    auto at = [&](std::size_t vi, std::size_t hi, std::size_t si) {
        // Reads the entries passed in, which build_early has already scaled by the amount, not
        // look.entries.
        return entries[(vi * look.hue_divisions + hi) * look.saturation_divisions + si];
    };
    auto plane = [&](std::size_t vi) {
        return lerp(lerp(at(vi, h0, s0), at(vi, h0, s1), sf), lerp(at(vi, h1, s0), at(vi, h1, s1), sf), hf);
    };
    const Rgb e = lerp(plane(v0), plane(v1), vf);

    // The shift is in degrees while h is in turns. A hue of 0.05 shifted by -36 gives -0.05, which
    // wraps to 0.95.
    float nh = std::fmod(h + e[0] / 360.0f, 1.0f);
    if (nh < 0.0f) nh += 1.0f;
    const float ns = numeric::clampf(s * e[1], 0.0f, 1.0f);
    float nv = value * e[2];
    // The scale acts on the encoded value when the table asks for it, so decoding has to follow
    // it: 0.5 × 1.2 = 0.6 encoded, about 0.32 linear.
    if (look.value_srgb) nv = color::srgb_to_linear(nv);
    Rgb rgb = color::hue_sector_rgb(nh * 6.0f, ns * nv, nv);
    for (float& ch : rgb) ch = numeric::clampf(ch, 0.0f, 1.0f);
    Rgb back = photo_map::hue_tone_back(rgb);
    for (float& ch : back) ch = color::linear_to_srgb(ch);
    return back;
}

// The curve step of one cell at amount x.
Rgb curve_step(const Spline& curve, float x, const Rgb& c) {
    auto curve_at = [&](float u) { return numeric::clampf(curve.at(u), 0.0f, 1.0f); };
    auto amount_at = [&](float u) {
        // Up to 1 the amount blends from no change to the curve; beyond 1 it blends towards the
        // curve applied twice, and both forms meet at 1. If the curve takes 0.4 to 0.6 and 0.6 to
        // 0.8, amount 0.5 gives 0.5 and amount 1.5 gives 0.7.
        if (x <= 1.0f) return u + x * (curve_at(u) - u);
        const float c1 = curve_at(u);
        return c1 + (x - 1.0f) * (curve_at(c1) - c1);
    };
    const auto [hi, lo] = ends_of(c);
    // Greys and near-greys go through the curve channel by channel. This keeps the division below
    // away from zero and mid from becoming 3, outside the colour.
    if (c[hi] - c[lo] < 1e-6f) return {amount_at(c[0]), amount_at(c[1]), amount_at(c[2])};
    const int mid = 3 - hi - lo;
    Rgb out;
    out[hi] = amount_at(c[hi]);
    out[lo] = amount_at(c[lo]);
    // The middle channel keeps its relative place between the ends, which preserves the hue. For
    // {0.8, 0.35, 0.2} with ends mapped to 0.9 and 0.1, it lies a quarter of the way up and
    // becomes 0.3.
    out[mid] = (c[mid] - c[lo]) * (out[hi] - out[lo]) / (c[hi] - c[lo]) + out[lo];
    return out;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> decode_table_text(std::string_view text) {
    if (text.size() > MAX_TEXT) return std::unexpected(TOO_LARGE);
    const std::optional<std::vector<std::uint8_t>> digits = base85::decode(text);
    if (!digits) return std::unexpected(DAMAGED);
    const std::optional<std::vector<std::uint8_t>> grouped = base85::to_bytes(*digits);
    if (!grouped) return std::unexpected(DAMAGED);
    const std::vector<std::uint8_t>& bytes = *grouped;
    if (bytes.size() < 4) return std::unexpected(CUT_SHORT);
    const std::uint32_t length = *Reader(bytes).u32(0);
    // The declared length is tested before it sizes a buffer, so a short text cannot demand a huge
    // allocation.
    if (length > MAX_TABLE) return std::unexpected(TOO_LARGE);
    std::vector<std::uint8_t> table(length);
    const std::unique_ptr<libdeflate_decompressor, DecompressorFree> z(libdeflate_alloc_decompressor());
    // Running out of memory is thrown, unlike faults in the text, which come back as error
    // strings.
    if (!z) throw std::bad_alloc();
    std::size_t got = 0;
    const libdeflate_result result = libdeflate_zlib_decompress(
        z.get(), bytes.data() + 4, bytes.size() - 4, table.data(), table.size(), &got);
    // A stream that inflates to less than the buffer still reports success once a size pointer is
    // given, so the count is compared as well; one that inflates to more fails for lack of space.
    if (result != LIBDEFLATE_SUCCESS || got != length) return std::unexpected(DAMAGED);
    return table;
}

// Works on the magnitude because pow of a negative number with a fractional exponent is NaN, then
// puts the sign back. Linear falls to the default and returns x as it is.
float encode(Gamma gamma, float x) {
    const float a = std::fabs(x);
    float g;
    switch (gamma) {
        case Gamma::srgb: g = a <= 0.0031308f ? 12.92f * a : 1.055f * std::pow(a, 1.0f / 2.4f) - 0.055f; break;
        case Gamma::gamma18: g = std::pow(a, 1.0f / 1.8f); break;
        case Gamma::gamma22: g = std::pow(a, 1.0f / 2.2f); break;
        case Gamma::rec2020: g = a < 0.01805397f ? 4.5f * a : 1.0992968f * std::pow(a, 0.45f) - 0.09929681f; break;
        default: return x;
    }
    return std::copysign(g, x);
}

float decode(Gamma gamma, float x) {
    const float a = std::fabs(x);
    float g;
    switch (gamma) {
        case Gamma::srgb: g = a <= 0.04045f ? a / 12.92f : std::pow((a + 0.055f) / 1.055f, 2.4f); break;
        case Gamma::gamma18: g = std::pow(a, 1.8f); break;
        case Gamma::gamma22: g = std::pow(a, 2.2f); break;
        case Gamma::rec2020:
            g = a < 0.08124286f ? a / 4.5f : std::pow((a + 1.0992968f - 1.0f) / 1.0992968f, 1.0f / 0.45f);
            break;
        default: return x;
    }
    return std::copysign(g, x);
}

Rgb Grid::at(const Rgb& v) const {
    std::array<std::size_t, 3> i;
    Rgb f;
    for (int c = 0; c < 3; ++c) {
        const float p = numeric::clampf(v[c], 0.0f, 1.0f) * static_cast<float>(size - 1);
        // The lower index stops at size - 2 so that its upper neighbour exists: for size 64, an
        // input of 1 gives index 62 with fraction 1. The grid therefore needs at least two entries
        // per axis.
        i[c] = numeric::index_in(std::floor(p), size - 2);
        f[c] = p - static_cast<float>(i[c]);
    }
    if (one_dimensional) {
        Rgb out;
        for (int c = 0; c < 3; ++c) out[c] = lerp(entries[i[c]][c], entries[i[c] + 1][c], f[c]);
        return out;
    }
    auto corner = [&](std::size_t r, std::size_t g, std::size_t b) -> const Rgb& {
        return entries[(i[0] + r) + size * ((i[1] + g) + size * (i[2] + b))];
    };
    // Axes ordered by their fractions, largest first (strict comparisons).
    int order[3];
    // On equal fractions the point lies on a face shared by two tetrahedra, where either order
    // gives the same colour up to rounding.
    if (f[0] > f[1]) {
        if (f[1] > f[2]) order[0] = 0, order[1] = 1, order[2] = 2;
        else if (f[0] > f[2]) order[0] = 0, order[1] = 2, order[2] = 1;
        else order[0] = 2, order[1] = 0, order[2] = 1;
    } else {
        if (f[2] > f[1]) order[0] = 2, order[1] = 1, order[2] = 0;
        else if (f[2] > f[0]) order[0] = 1, order[1] = 2, order[2] = 0;
        else order[0] = 1, order[1] = 0, order[2] = 2;
    }
    // Walks from the low corner to the high one, one axis at a time, largest fraction first. For
    // fractions {0.2, 0.7, 0.5} the order is 1, 2, 0, so a is corner (0,1,0) and b is (0,1,1); the
    // four corners p000, a, b and p111 weigh 0.3, 0.2, 0.3 and 0.2, which sum to 1.
    std::size_t step[3] = {0, 0, 0};
    const Rgb& p000 = corner(0, 0, 0);
    step[order[0]] = 1;
    const Rgb& a = corner(step[0], step[1], step[2]);
    step[order[1]] = 1;
    const Rgb& b = corner(step[0], step[1], step[2]);
    const Rgb& p111 = corner(1, 1, 1);
    const float f1 = f[order[0]], f2 = f[order[1]], f3 = f[order[2]];
    Rgb out;
    for (int c = 0; c < 3; ++c)
        out[c] = p000[c] + f1 * (a[c] - p000[c]) + f2 * (b[c] - a[c]) + f3 * (p111[c] - b[c]);
    return out;
}

Rgb RgbTable::apply(const RgbTable* t, float amount, const Rgb& rgb) {
    if (t == nullptr) return rgb;
    const Rgb v = scene_light::mul(t->to_table, rgb);
    Rgb full, inside;
    for (int c = 0; c < 3; ++c) {
        // The unclamped value is kept beside the clamped one, since the grid covers only 0 to 1
        // and the difference is needed again for extend.
        full[c] = encode(t->gamma, v[c]);
        inside[c] = numeric::clampf(full[c], 0.0f, 1.0f);
    }
    const Rgb looked = t->grid.at(inside);
    Rgb out;
    for (int c = 0; c < 3; ++c) {
        float o = inside[c] + amount * (looked[c] - inside[c]);
        // With extend, the part the clamp cut off is added back in the encoded domain: full 1.2
        // with a looked-up 0.9 at amount 1 gives 1.1. The sum may leave 0 to 1, which decode
        // handles through its sign rule.
        o = t->extend ? o + full[c] - inside[c] : numeric::clampf(o, 0.0f, 1.0f);
        out[c] = decode(t->gamma, o);
    }
    return scene_light::mul(t->from_table, out);
}

Rgb Ready::apply_early(const Rgb& rgb) const {
    if (!early) return rgb;
    Rgb p = scene_light::mul(scene_light::SRGB_TO_PROPHOTO, rgb);
    Rgb e;
    for (int c = 0; c < 3; ++c) {
        // fmax also turns NaN into 0, so the grid and the sum below receive numbers.
        p[c] = std::fmax(p[c], 0.0f);
        e[c] = color::linear_to_srgb(std::fmin(p[c], 1.0f));
    }
    const Rgb out = early->at(e);
    Rgb light;
    // The excess rejoins in linear light: a channel of 1.5 is looked up as 1 and gets 0.5 added
    // afterwards, so highlights are not flattened.
    for (int c = 0; c < 3; ++c) light[c] = color::srgb_to_linear(out[c]) + (p[c] - std::fmin(p[c], 1.0f));
    return scene_light::mul(scene_light::PROPHOTO_TO_SRGB_ROUNDED, light);
}

Rgb table_entry(std::span<const std::uint8_t> table, std::size_t stored, std::size_t n,
                std::array<std::size_t, 3> coords) {
    Rgb out;
    for (int c = 0; c < 3; ++c) {
        // Stored values are differences from an even ramp, whose step is rounded to the nearest
        // integer here. For n = 32, coordinate 1 gives (65535 + 15) / 31 = 2114. n must be at
        // least 2 to avoid dividing by zero.
        const std::uint32_t identity =
            static_cast<std::uint32_t>((coords[c] * 65535 + (n - 1) / 2) / (n - 1));
        // The sum wraps at 16 bits, which is how negative differences are stored: 65535 plus 2114
        // becomes 2113.
        const std::uint16_t v = static_cast<std::uint16_t>(u16_at(table, 16 + 6 * stored + 2 * c) + identity);
        out[c] = static_cast<float>(v) / 65535.0f;
    }
    return out;
}

std::vector<Rgb> grid_entries(std::span<const std::uint8_t> table, std::size_t n,
                              bool one_dimensional, std::size_t first, std::size_t last) {
    std::vector<Rgb> out(last - first);
    // Each index writes its own slot of a vector sized beforehand, so the parallel loop needs no
    // lock.
    parallel::each(out.size(), [&](std::size_t k) {
        const std::size_t i = first + k;
        if (one_dimensional) {
            out[k] = table_entry(table, i, n, {i, i, i});
            return;
        }
        const std::size_t x = i % n, y = (i / n) % n, z = i / (n * n);
        // The file stores blue fastest and red slowest, the reverse of Grid. For n = 4, output
        // position 1 (red 1, green 0, blue 0) reads stored entry 16.
        out[k] = table_entry(table, z + n * y + n * n * x, n, {x, y, z});
    });
    return out;
}

std::array<std::array<float, 3>, 3> space_from_srgb(std::uint32_t space) {
    // These three matrices start from linear ProPhoto, hence the product with SRGB_TO_PROPHOTO
    // applied first. Their rows sum to 1 within rounding, so white stays white.
    static constexpr float ADOBE[3][3] = {{1.389641f, -0.169455f, -0.220186f},
                                          {-0.228827f, 1.231753f, -0.002927f},
                                          {-0.017625f, -0.096258f, 1.113883f}};
    static constexpr float P3[3][3] = {{1.632565f, -0.379769f, -0.252796f},
                                       {-0.153702f, 1.166713f, -0.013011f},
                                       {0.010393f, -0.062808f, 1.052415f}};
    static constexpr float REC2020[3][3] = {{1.200651f, -0.057564f, -0.143087f},
                                            {-0.069943f, 1.080628f, -0.010685f},
                                            {0.005542f, -0.040783f, 1.035241f}};
    static constexpr float IDENTITY[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    switch (space) {
        case 0: return product(IDENTITY, IDENTITY);
        case 1: return product(ADOBE, scene_light::SRGB_TO_PROPHOTO);
        case 2: return product(IDENTITY, scene_light::SRGB_TO_PROPHOTO);
        case 3: return product(P3, scene_light::SRGB_TO_PROPHOTO);
        // Stands for space 4; parse_rgb has refused anything higher.
        default: return product(REC2020, scene_light::SRGB_TO_PROPHOTO);
    }
}

// Held through a pointer because a mutex cannot be moved while a Profile can. The lock guards both
// other fields, which must always describe the same build.
struct Profile::Cache {
    std::mutex lock;
    float amount = 0;
    std::shared_ptr<const Grid> grid;
};

// These members are defined here because Cache is an incomplete type in the header. A moved-from
// Profile has no cache left, so ready must not be called on it.
Profile::Profile() : cache_(std::make_unique<Cache>()) {}
Profile::Profile(Profile&&) noexcept = default;
Profile& Profile::operator=(Profile&&) noexcept = default;
Profile::~Profile() = default;

std::expected<Profile, std::string> Profile::from_tables(std::optional<std::string_view> look_table,
                                                         std::optional<RgbTableText> rgb_table,
                                                         std::span<const CurvePoint> curve_points) {
    Profile p;
    if (look_table) {
        const auto bytes = decode_table_text(*look_table);
        if (!bytes) return std::unexpected(bytes.error());
        auto look = parse_look(*bytes);
        if (!look) return std::unexpected(look.error());
        p.look_ = std::move(*look);
    }
    if (rgb_table) {
        const auto bytes = decode_table_text(rgb_table->text);
        if (!bytes) return std::unexpected(bytes.error());
        auto rgb = parse_rgb(*bytes, rgb_table->amount);
        if (!rgb) return std::unexpected(rgb.error());
        p.rgb_ = std::move(*rgb);
    }
    // Knots must rise: points with repeated x would make the spline NaN.
    const std::vector<CurvePoint> knots =
        curves::ascending_knots({curve_points.begin(), curve_points.end()});
    // With fewer than two distinct knots the curve stays absent, which is not an error.
    if (knots.size() >= 2) p.curve_ = Spline::through_points(std::span<const CurvePoint>(knots));

    std::uint64_t h = 0xcbf29ce484222325ull;
    // The hash covers the texts as given, not the decoded tables, so even different white space
    // changes the fingerprint. "-" marks an absent table.
    h = fnv1a(h, look_table ? *look_table : std::string_view("-"));
    h = fnv1a(h, rgb_table ? rgb_table->text : std::string_view("-"));
    if (rgb_table) {
        h = fnv1a(h, rgb_table->amount);
    } else {
        const std::uint8_t zeros[4] = {0, 0, 0, 0};
        h = fnv1a(h, zeros);
    }
    // Takes the points as passed in, before ascending_knots, so lists that lead to the same spline
    // can still differ here.
    for (const CurvePoint& pt : curve_points) h = fnv1a(fnv1a(h, pt.x), pt.y);
    p.fingerprint_ = h;
    return p;
}

std::shared_ptr<const Grid> Profile::build_early(float x) const {
    std::vector<Rgb> entries;
    if (look_) {
        const float m = numeric::clampf(x, look_->min_amount, look_->max_amount);
        entries = look_->entries;
        // Scales each entry about its neutral, 0 for the shift and 1 for the factors. At m = 2,
        // {10, 1.5, 0.4} becomes {20, 2, 0}: the last would be -0.2 and is held at 0. It works on
        // a copy, since the profile's own entries must serve other amounts.
        for (Rgb& e : entries)
            e = {e[0] * m, std::fmax((e[1] - 1.0f) * m + 1.0f, 0.0f),
                 std::fmax((e[2] - 1.0f) * m + 1.0f, 0.0f)};
    }
    const bool with_curve = curve_ && x != 0.0f;
    constexpr std::size_t n = EARLY_SIZE;
    auto grid = std::make_shared<Grid>(Grid{std::vector<Rgb>(n * n * n), n, false});
    parallel::each(grid->entries.size(), [&](std::size_t cell) {
        // 63 is EARLY_SIZE - 1 and must change with it. Red runs fastest, as Grid::at expects.
        Rgb c = {static_cast<float>(cell % n) / 63.0f, static_cast<float>((cell / n) % n) / 63.0f,
                 static_cast<float>(cell / (n * n)) / 63.0f};
        // The look comes before the curve; the two do not commute, so swapping them changes the
        // colours.
        if (look_) c = look_step(*look_, entries, c);
        if (with_curve) c = curve_step(*curve_, x, c);
        grid->entries[cell] = c;
    });
    return grid;
}

Ready Profile::ready(float amount) const {
    const float x = amount == amount ? numeric::clampf(amount, 0.0f, 2.0f) : 0.0f;
    Ready r;
    if (rgb_) {
        // The table's own range has the last word: 1.5 × 2 = 3 is cut to a maximum of 2, and a
        // minimum above 0 keeps the table active even at x = 0.
        const float d = numeric::clampf(rgb_->amount * x, rgb_->min_amount, rgb_->max_amount);
        // At zero the pointer stays null and the colour passes untouched; running the table would
        // still clip values outside 0 to 1 when extend is off.
        if (d != 0.0f) r.rgb = &*rgb_;
        r.rgb_amount = d;
    }
    // A look needs the grid even at x = 0, because its minimum amount may be above 0; a curve
    // alone does not.
    if (!look_ && !(x != 0.0f && curve_)) return r;
    // Held during the build too, so that threads asking for the same amount wait and share one
    // grid instead of each building it.
    std::lock_guard guard(cache_->lock);
    if (!cache_->grid || cache_->amount != x) {
        // The build runs in its own isolated region: while this thread
        // waits for its cells it takes no other task, which could be a
        // render asking for this same lock.
        tbb::this_task_arena::isolate([&] { cache_->grid = build_early(x); });
        // Set after the build, so if that throws, the old grid and its amount still match.
        cache_->amount = x;
    }
    // Sharing ownership keeps this grid alive for the render even after another amount replaces it
    // in the cache.
    r.early = cache_->grid;
    return r;
}

}  // namespace profile
}  // namespace orvan
