/*
 * Draws a frame around a picture and returns a new image. `Border::sides` turns a style and the
 * picture size into whole-pixel widths, `framed_size` adds them on, and `apply` fills a canvas of
 * that size and pastes the picture in. Film edges take their own path: `film_edge` only lays out
 * pictures at least as wide as high, so a tall one is turned anticlockwise, framed and turned
 * back. It works out its widths itself, from the same 0.23 and 0.04 fractions as `sides`, and the
 * two must stay equal for `framed_size` to match the drawn result.
 */
#include "edit/geometry/border.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <string>

#include "parallel.h"
#include "support/check.h"
#include "support/numeric.h"

namespace orvan {
namespace {

using Colour = std::array<float, 3>;

constexpr Colour kPaper{0.92f, 0.91f, 0.88f};     // White and Instant frames
constexpr Colour kBlack{0.003f, 0.003f, 0.003f};  // Black frame
constexpr Colour kFilmBase{0.006f, 0.005f, 0.004f};
constexpr Colour kSprocket{0.85f, 0.84f, 0.8f};
// Written over the film base without blending; only the three colours change, so the alpha of 1
// from `filled` stays.
constexpr Colour kEdgePrint{0.8f, 0.32f, 0.05f};

// Halves away from zero, saturating (negative gives 0).
std::uint32_t whole(float v) { return numeric::saturate<std::uint32_t>(std::round(v)); }

// The room left is compared before adding, because an unsigned sum would wrap to a small size:
// 4294967290 + 10 finds only 5 left and gives UINT32_MAX.
std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b) {
    return b > UINT32_MAX - a ? UINT32_MAX : a + b;
}

// A picture of the given size filled with an opaque colour.
LinearImage filled(std::size_t width, std::size_t height, const Colour& c) {
    LinearImage out = LinearImage::zeros(static_cast<std::uint32_t>(width),
                                         static_cast<std::uint32_t>(height));
    parallel::rows(height, [&](std::size_t y) {
        float* row = out.pixels.data() + y * width * 4;
        for (std::size_t x = 0; x < width; ++x) {
            row[x * 4 + 0] = c[0];
            row[x * 4 + 1] = c[1];
            row[x * 4 + 2] = c[2];
            row[x * 4 + 3] = 1.0f;
        }
    });
    return out;
}

// Copies every row of `image` into `into` with its top-left corner at
// (left, top); the picture keeps its own alpha.
void paste(LinearImage& into, const LinearImage& image, std::size_t left, std::size_t top) {
    const std::size_t w = image.width;
    // The copies below index straight into both buffers, so the fit has to be checked before the
    // first row is written.
    check(left + w <= into.width && top + image.height <= into.height,
          "a pasted picture must fit its frame");
    parallel::rows(image.height, [&](std::size_t y) {
        const float* src = image.pixels.data() + y * w * 4;
        std::copy(src, src + w * 4, into.pixels.data() + ((top + y) * into.width + left) * 4);
    });
}

// The picture turned a quarter: clockwise sends (x, y) to (h − 1 − y, x),
// anticlockwise sends (x, y) to (y, w − 1 − x).
LinearImage quarter(const LinearImage& image, bool clockwise) {
    const std::size_t w = image.width, h = image.height;
    // Width and height swap, which is why the row stride of the output below is h. In a 3 × 2
    // picture, pixel (0, 0) goes to (1, 0) clockwise and to (0, 2) anticlockwise.
    LinearImage out = LinearImage::zeros(image.height, image.width);
    parallel::rows(h, [&](std::size_t y) {
        for (std::size_t x = 0; x < w; ++x) {
            const std::size_t tx = clockwise ? h - 1 - y : y;
            const std::size_t ty = clockwise ? x : w - 1 - x;
            const float* s = image.pixels.data() + (y * w + x) * 4;
            std::copy(s, s + 4, out.pixels.data() + (ty * h + tx) * 4);
        }
    });
    return out;
}

// A pixel range [from, to) of a span starting at `start` of length `len`,
// cut to 0..limit.
std::pair<std::size_t, std::size_t> span_of(float start, float len, std::size_t limit) {
    // Floor and ceil widen the span to every pixel it touches, even in part: start 102.7 with
    // length 189.6 gives 102 to 293. The coverage in `sprocket` then decides how much each edge
    // pixel is tinted.
    const float lo = std::max(std::floor(start), 0.0f);
    const float hi = std::min(std::ceil(start + len), static_cast<float>(limit));
    const std::size_t a = numeric::index_in(lo, limit), b = numeric::index_in(hi, limit);
    // A span that ends before it starts becomes an empty range, so the caller's loops do not run.
    return {a, std::max(a, b)};
}

// Draws a hole as a rounded rectangle with soft edges. Each pixel centre is measured from the
// inner rectangle, which is the hole shrunk by the radius on all sides; dx and dy are 0 inside it,
// so straight sides and round corners come from one distance.
void sprocket(LinearImage& film, float left, float top, float w, float h, float radius) {
    const auto [x0, x1] = span_of(left, w, film.width);
    const auto [y0, y1] = span_of(top, h, film.height);
    const float cx = left + w / 2, cy = top + h / 2;
    for (std::size_t py = y0; py < y1; ++py)
        for (std::size_t px = x0; px < x1; ++px) {
            const float dx =
                std::max(std::fabs(static_cast<float>(px) + 0.5f - cx) - (w / 2 - radius), 0.0f);
            const float dy =
                std::max(std::fabs(static_cast<float>(py) + 0.5f - cy) - (h / 2 - radius), 0.0f);
            // Coverage falls from 1 to 0 over one pixel across the outline: a centre exactly on it
            // has distance = radius and gets 0.5.
            const float a =
                numeric::clampf(radius - std::sqrt(dx * dx + dy * dy) + 0.5f, 0.0f, 1.0f);
            // Written as a negation so that a NaN coverage is skipped too.
            if (!(a > 0.0f)) continue;
            float* p = film.pixels.data() + (py * film.width + px) * 4;
            for (int k = 0; k < 3; ++k) p[k] = p[k] + (kSprocket[k] - p[k]) * a;
        }
}

// Rounded pixel bound of a dot edge, cut to 0..limit.
std::size_t dot_edge(float v, std::size_t limit) {
    return numeric::index_in(std::round(std::clamp(v, 0.0f, static_cast<float>(limit))), limit);
}

// Dot text with its top-left corner at (x, y), cells of height / 7.
void dot_text(LinearImage& film, std::string_view text, float x, float y, float height) {
    const float u = height / 7;
    const float W = static_cast<float>(film.width), H = static_cast<float>(film.height);
    for (const char ch : text) {
        if (const auto rows = border::glyph(ch))
            for (int q = 0; q < 7; ++q)
                for (int k = 0; k < 5; ++k) {
                    // Column k of a glyph row is bit 0x10 >> k, from 0x10 for the first column to
                    // 0x01 for the fifth.
                    if (!((*rows)[q] & (0x10 >> k))) continue;
                    // Both edges of a dot are rounded on their own instead of rounding a width, so
                    // neighbouring dots share an edge and leave no gap or overlap. When a cell is
                    // smaller than a pixel, some dots round to nothing.
                    const std::size_t c0 = dot_edge(std::max(x + k * u, 0.0f), film.width);
                    const std::size_t c1 = dot_edge(std::min(x + (k + 1) * u, W), film.width);
                    const std::size_t r0 = dot_edge(std::max(y + q * u, 0.0f), film.height);
                    const std::size_t r1 = dot_edge(std::min(y + (q + 1) * u, H), film.height);
                    for (std::size_t r = r0; r < r1; ++r)
                        for (std::size_t c = c0; c < c1; ++c)
                            std::copy(kEdgePrint.begin(), kEdgePrint.end(),
                                      film.pixels.data() + (r * film.width + c) * 4);
                }
        // Five columns of dots and one blank. The step is also taken for a character without a
        // glyph, which is how a space works.
        x += 6 * u;
    }
}

// The film edge of a picture at least as wide as high.
LinearImage film_edge(const LinearImage& image, const Border& border) {
    const float H = static_cast<float>(image.height);
    // Both widths follow the height, the short side here. A 3000 × 2000 picture gets c = 460 above
    // and below and d = 80 left and right, so the film is 3160 × 2920.
    const float c = std::round(0.23f * H), d = std::round(0.04f * H);
    const std::size_t cw = whole(c), dw = whole(d);
    const std::size_t fw = image.width + 2 * dw, fh = image.height + 2 * cw;
    LinearImage film = filled(fw, fh, kFilmBase);
    paste(film, image, dw, cw);
    const float F = static_cast<float>(fw), G = static_cast<float>(fh);

    // Eight equal pitches span the whole film width, with each hole centred in its own. For a film
    // 3160 wide the pitch is 395 and a hole 189.6 wide, so the first starts at 102.7.
    const float pitch = F / 8, hole_w = 0.48f * pitch, hole_h = 0.42f * c;
    const float radius = 0.25f * hole_h;
    for (int k = 0; k < 8; ++k) {
        const float left = static_cast<float>(k) * pitch + (pitch - hole_w) / 2;
        // The upper holes end 0.52 c from the film's top and the lower ones start 0.48 c below the
        // picture, so the two rows mirror each other.
        sprocket(film, left, 0.52f * c - hole_h, hole_w, hole_h, radius);
        sprocket(film, left, (G - c) + 0.48f * c, hole_w, hole_h, radius);
    }

    // The edge print runs beside the holes, centred in the strip of film
    // between them and the picture (0.48 c high), never over a hole.
    const std::uint32_t n = std::clamp<std::uint32_t>(border.frame, 1, 99);
    // With c = 460 the text is 92 high and starts at 303.6, in the middle of the strip from 239.2
    // to 460.
    const float T = 0.2f * c;
    const float top = 0.52f * c + (0.48f * c - T) / 2, bottom = (G - c) + (0.48f * c - T) / 2;
    // The characters printed here must have glyphs in `kFont`; any other leaves a blank. Frame 12
    // prints >12 above, then 12A and >13 below.
    dot_text(film, fmt::format("ORVAN {}", border.iso), 0.06f * F, top, T);
    dot_text(film, fmt::format(">{}", n), 0.55f * F, top, T);
    dot_text(film, fmt::format("{}A", n), 0.1f * F, bottom, T);
    dot_text(film, fmt::format(">{}", n + 1), 0.85f * F, bottom, T);
    return film;
}

}  // namespace

// For a 3000 × 2000 picture, White with size 0.05 gives 100 on each side, Instant gives 120 with
// 480 at the bottom, and FilmEdge gives 80, 460, 80, 460.
Border::Sides Border::sides(const Border& border, std::uint32_t width, std::uint32_t height) {
    const float s = static_cast<float>(std::min(width, height));
    switch (border.style) {
        case BorderStyle::None: return {0, 0, 0, 0};
        case BorderStyle::White:
        case BorderStyle::Black: {
            // NaN sizes count as 0 (the frame is then 1 pixel).
            const float size = border.size == border.size ? border.size : 0.0f;
            // The fraction is held to 0..0.5 of the short side, and a width that rounds to 0 is
            // raised to 1 so a chosen frame stays visible.
            const std::uint32_t b = std::max(whole(std::clamp(size, 0.0f, 0.5f) * s), 1u);
            return {b, b, b, b};
        }
        case BorderStyle::Instant: {
            const std::uint32_t i = std::max(whole(0.06f * s), 1u);
            const std::uint32_t j = std::max(whole(0.24f * s), 1u);
            return {i, i, i, j};
        }
        case BorderStyle::FilmEdge: {
            const std::uint32_t e = whole(0.04f * s), r = whole(0.23f * s);
            // The wide strips with the holes lie along the longer sides; a square counts as wide,
            // the same test as in `apply`.
            if (width >= height) return {e, r, e, r};
            return {r, e, r, e};
        }
    }
    // Reached only by a style value outside the enum, which then counts as no border.
    return {0, 0, 0, 0};
}

std::array<std::uint32_t, 2> Border::framed_size(const Border& border, std::uint32_t width,
                                                 std::uint32_t height) {
    const Sides s = sides(border, width, height);
    return {saturating_add(saturating_add(width, s[0]), s[2]),
            saturating_add(saturating_add(height, s[1]), s[3])};
}

LinearImage Border::apply(const Border& border, const LinearImage& image) {
    switch (border.style) {
        case BorderStyle::None: return image;
        case BorderStyle::FilmEdge:
            if (image.width >= image.height) return film_edge(image, border);
            return quarter(film_edge(quarter(image, false), border), true);
        default: break;
    }
    const Sides s = sides(border, image.width, image.height);
    const auto [fw, fh] = framed_size(border, image.width, image.height);
    LinearImage out = filled(fw, fh, border.style == BorderStyle::Black ? kBlack : kPaper);
    paste(out, image, s[0], s[1]);
    return out;
}

namespace border {
namespace {

// Indexed by the numeric value of `BorderStyle` in both directions, so the order must follow the
// enum and a new style needs its name at the same position.
constexpr std::array<std::string_view, 5> kStyleNames{"None", "White", "Black", "Instant",
                                                      "FilmEdge"};

struct Glyph {
    char c;
    std::array<std::uint8_t, 7> rows;
};

// The 5 × 7 edge-print font. O, R and V (not given with the others) are
// drawn in the same style: O as the 0 without its slash, R as a P with a
// leg, V closing to one dot at the bottom.
constexpr std::array<Glyph, 16> kFont{{
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1E, 0x01, 0x01, 0x0E, 0x01, 0x01, 0x1E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'>', {0x10, 0x18, 0x1C, 0x1E, 0x1C, 0x18, 0x10}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
}};

}  // namespace

std::string_view style_name(BorderStyle style) noexcept {
    const auto i = static_cast<std::size_t>(style);
    // A value outside the table is given the name of style 0 instead of reading past the end.
    return i < kStyleNames.size() ? kStyleNames[i] : kStyleNames[0];
}

std::optional<BorderStyle> style_from_name(std::string_view name) noexcept {
    for (std::size_t i = 0; i < kStyleNames.size(); ++i)
        if (kStyleNames[i] == name) return static_cast<BorderStyle>(i);
    return std::nullopt;
}

// A linear search of the 16 entries; `dot_text` treats an empty result as a blank cell.
std::optional<std::array<std::uint8_t, 7>> glyph(char c) noexcept {
    for (const Glyph& g : kFont)
        if (g.c == c) return g.rows;
    return std::nullopt;
}

}  // namespace border
}  // namespace orvan
