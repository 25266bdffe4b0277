/*
 * Turns masks into coarse maps of weighted settings and applies those maps to pixels. new_maps
 * places the spots, then adds coverage times settings of the active masks into a light map and a
 * pair of print maps, allocated only where a setting calls for them. lit and printed later read
 * the finished maps bilinearly, with rows in parallel, and do nothing when their map is absent.
 * Sampling is relative to the width and height passed in, so these must be the full size of the
 * picture being changed.
 */
#include "edit/local/masks.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "color.h"
#include "parallel.h"
#include "support/check.h"
#include "support/numeric.h"

namespace orvan {
namespace {

using Cell = LocalMaps::Cell;

// Falls from 1 at t = 0 to 0 at t = 1 with no slope at either end; t = 0.25 gives 0.84375. The
// curve turns back outside 0..1, so callers clamp t first.
float smooth_fall(float t) { return 1 - t * t * (3 - 2 * t); }

// The order is relied on: new_maps takes the first three values as light settings and the rest as
// print settings.
std::array<float, 9> values(const Local& l) {
    return {l.exposure, l.temperature, l.tint,   l.contrast,  l.highlights,
            l.shadows,  l.whites,      l.blacks, l.saturation};
}

bool any_set(std::span<const float> v) {
    return std::ranges::any_of(v, [](float x) { return x != 0; });  // NaN counts as set
}

// The cells of the map and the photo's scale, shared by every shape.
struct Cells {
    // Held by reference, so the geometry must outlive this object.
    const FramingGeometry& g;
    std::uint32_t k, l;
    float cw, ch, size;  // cell width and height in pixels, max(cw, ch, 1e-6)
    float short_side;

    Cells(const FramingGeometry& geometry, std::uint32_t map_width, std::uint32_t map_height)
        : g(geometry), k(map_width), l(map_height) {
        cw = static_cast<float>(g.width) / static_cast<float>(k);
        ch = static_cast<float>(g.height) / static_cast<float>(l);
        size = std::max({cw, ch, 1e-6f});
        short_side = std::max(std::min(g.source_width, g.source_height), 1.0f);
    }
    // A cell's centre back on the photo, in short sides.
    Point photo_point(std::size_t i, std::size_t j) const {
        // Cell centre to pixels of the framed picture, then through the inverse framing to photo
        // pixels.
        const Point p = g.inverse({(static_cast<float>(i) + 0.5f) * cw,
                                   (static_cast<float>(j) + 0.5f) * ch});
        return {p.x / short_side, p.y / short_side};
    }
    // A stored point (fractions of the photo) in short sides.
    Point in_short_sides(Point p) const {
        // Both axes are divided by the same length, so distances mean the same in every direction:
        // on a 6000 × 4000 photo (0.5, 0.5) becomes (0.75, 0.5).
        return {p.x * g.source_width / short_side, p.y * g.source_height / short_side};
    }
};

float linear_coverage(const Shape::Linear& s, const Cells& c, Point p) {
    const Point from = c.in_short_sides(s.from), to = c.in_short_sides(s.to);
    const float dx = to.x - from.x, dy = to.y - from.y;
    const float len2 = dx * dx + dy * dy;
    // Coinciding ends have no direction and cover nothing. The negated test also catches a NaN
    // length.
    if (!(len2 >= 1e-12f)) return 0;
    // The projection of p on the line, as a fraction of its length. Points behind `from` clamp to
    // 0 and get full effect, points past `to` clamp to 1 and get none.
    const float t = numeric::clampf(((p.x - from.x) * dx + (p.y - from.y) * dy) / len2, 0, 1);
    return smooth_fall(t);
}

float radial_coverage(const Shape::Radial& s, const Cells& c, Point p) {
    const Point centre = c.in_short_sides(s.centre);
    const float dx = p.x - centre.x, dy = p.y - centre.y;
    const float a = s.angle * std::numbers::pi_v<float> / 180;
    // The offset is turned into the ellipse's own axes and divided by the radii, so q is 1 on the
    // outline whatever the angle.
    const float eu = dx * std::cos(a) + dy * std::sin(a);
    const float ev = -dx * std::sin(a) + dy * std::cos(a);
    const float qu = eu / std::max(s.radii[0], 1e-6f), qv = ev / std::max(s.radii[1], 1e-6f);
    const float q = std::sqrt(qu * qu + qv * qv);
    // The q at which the fall begins. Feather 0.4 gives n = 0.6, so q = 0.8 is halfway down and
    // covers 0.5.
    const float n = 1 - numeric::clampf(s.feather, 0, 1);
    // Without feather the edge is hard; the formula below would divide by zero.
    if (n >= 1) return q < n ? 1.0f : 0.0f;
    return smooth_fall(numeric::clampf((q - n) / (1 - n), 0, 1));
}

// Stamps every point of every stroke, in order, on the calling thread.
void stamp_strokes(const Shape::Brush& brush, const Cells& c, std::span<float> cover) {
    for (const Stroke& stroke : brush.strokes) {
        // The radius in map cells, at least half a cell: size 0.05 on a short side of 4000 with
        // fill 1 and cells of 6 pixels gives about 33.3. With this argument order std::max passes
        // a NaN through, which the test below depends on.
        const float R = std::max(stroke.size * c.short_side * c.g.fill / c.size, 0.5f);
        const float core = (1 - numeric::clampf(stroke.feather, 0, 1)) * R;
        const float flow = numeric::clampf(stroke.flow, 0, 1);
        if (!(R == R)) continue;  // a NaN size stamps nothing
        for (const Point& point : stroke.points) {
            const Point f = c.g.forward({point.x * c.g.source_width, point.y * c.g.source_height});
            const float x = f.x / c.cw, y = f.y / c.ch;
            // A half-open range of cells, empty rather than reversed when b falls below a. The
            // loops index cover from it without a check of their own, so they rely on index_in to
            // keep both ends within 0..n.
            const auto range = [](float lo, float hi, std::uint32_t n) {
                const std::size_t a = numeric::index_in(std::floor(lo), n);
                const std::size_t b = numeric::index_in(std::ceil(hi), n);
                return std::pair{a, std::max(a, b)};
            };
            const auto [i0, i1] = range(x - R, x + R, c.k);
            const auto [j0, j1] = range(y - R, y + R, c.l);
            for (std::size_t j = j0; j < j1; ++j)
                for (std::size_t i = i0; i < i1; ++i) {
                    const float d = std::hypot(static_cast<float>(i) + 0.5f - x,
                                               static_cast<float>(j) + 0.5f - y);
                    float a;
                    // Feather 0 makes core equal R: a hard disc, and no division by R - core = 0.
                    if (core >= R) a = d < core ? flow : 0.0f;
                    else a = flow * smooth_fall(numeric::clampf((d - core) / (R - core), 0, 1));
                    if (!(a > 0)) continue;
                    float& v = cover[j * c.k + i];
                    // Painting closes part of the gap to 1 and erasing scales down, so v stays in
                    // 0..1. At a = 0.5 two painted stamps give 0.5, then 0.75, and an erasing one
                    // leaves 0.375. Erasing before painting gives another result, so the stamps
                    // can't be reordered or run in parallel.
                    v = stroke.erase ? v * (1 - a) : v + a * (1 - v);
                }
        }
    }
}

// The maps' size: at most MAX_CELLS on the long side, never more than pixels.
std::pair<std::uint32_t, std::uint32_t> map_size(const FramingGeometry& g) {
    const float wf = static_cast<float>(g.width), hf = static_cast<float>(g.height);
    // One factor for both sides keeps the proportions: 6000 × 4000 becomes 1024 × 683, while 800 ×
    // 600 keeps its size. If both sides were 0 the quotient would be infinite and the factor 1.
    const float f = std::min(static_cast<float>(LocalMaps::MAX_CELLS) / std::max(wf, hf), 1.0f);
    const auto cells = [&](float side) {
        // A very thin picture still gets one cell: 10000 × 3 rounds to 0 cells on the short side.
        return std::max<std::uint32_t>(numeric::saturate<std::uint32_t>(std::round(f * side)), 1);
    };
    return {cells(wf), cells(hf)};
}

// Overlapping masks add up without a limit: two full masks of exposure 1 make 2. Inversion happens
// here, so cover must come in uninverted. Each index writes its own cell, which lets the loop run
// in parallel; cover needs at least as many entries as map.
void add_weighted(std::vector<Cell>& map, std::span<const float> cover, bool invert,
                  const Cell& settings) {
    parallel::each(map.size(), [&](std::size_t i) {
        const float w = invert ? 1 - cover[i] : cover[i];
        for (int k = 0; k < 4; ++k) map[i][k] += w * settings[k];
    });
}

// Hands out disjoint spans of four floats per pixel, packed without padding. The callback runs
// concurrently and must write nothing but its own row.
template <class Row>
void each_row(LinearImage& image, Row&& row) {
    const std::size_t w = image.width, h = image.height;
    parallel::rows(h, [&](std::size_t y) {
        row(std::span<float>(image.pixels.data() + y * w * 4, w * 4), y, w, h);
    });
}

}  // namespace

LocalMaps::Cell LocalMaps::sample(std::span<const Cell> map, float x, float y, float width,
                                  float height) const noexcept {
    const std::size_t K = map_width, L = map_height;
    // Cell values sit at cell centres, hence the half cell taken off. With 1024 cells over 6000
    // pixels, x = 3000 lands at 511.5, midway between cells 511 and 512.
    const framing::Bilinear n = framing::bilinear(x / width * static_cast<float>(K) - 0.5f,
                                                  y / height * static_cast<float>(L) - 0.5f, K, L);
    const Cell &a = map[n.y0 * K + n.x0], &b = map[n.y0 * K + n.x1], &c = map[n.y1 * K + n.x0],
               &d = map[n.y1 * K + n.x1];
    Cell out;
    for (int k = 0; k < 4; ++k) out[k] = framing::Bilinear::blend(a[k], b[k], c[k], d[k], n.tx, n.ty);
    return out;
}

std::optional<LocalMaps> LocalMaps::new_maps(std::span<const Mask> masks,
                                             std::span<const Spot> spots, const Framing& framing,
                                             const CropRect& crop, std::uint32_t width,
                                             std::uint32_t height) {
    LocalMaps maps;
    maps.spots = spots::place(spots, framing, crop, width, height);
    const FramingGeometry g = Framing::geometry(framing, crop, width, height);
    maps.width = g.width;
    maps.height = g.height;
    // Pointers into the caller's span, used only during this call.
    std::vector<const Mask*> active;
    for (const Mask& m : masks)
        if (masks::is_active(m)) active.push_back(&m);
    // With spots alone the maps stay unset, so lit and printed return at once.
    if (active.empty()) {
        if (maps.spots.empty()) return std::nullopt;
        return maps;
    }
    std::tie(maps.map_width, maps.map_height) = map_size(g);
    const std::size_t n = std::size_t{maps.map_width} * maps.map_height;
    bool want_light = false, want_print = false;
    for (const Mask* m : active) {
        const auto v = values(m->settings);
        // The first three values feed the light map, the other six the print maps. One active mask
        // with a nonzero value is enough to need a map.
        want_light = want_light || any_set(std::span(v).first(3));
        want_print = want_print || any_set(std::span(v).subspan(3));
    }
    if (want_light) maps.light.emplace(n, Cell{});
    if (want_print) {
        maps.print_a.emplace(n, Cell{});
        maps.print_b.emplace(n, Cell{});
    }
    // Coverage is the costly part, so it is computed once per mask and reused for up to three
    // maps. Masks are added one after another; only the cells within a mask run in parallel.
    for (const Mask* m : active) {
        const auto cover = masks::coverage(*m, g, maps.map_width, maps.map_height);
        const Local& s = m->settings;
        if (maps.light) add_weighted(*maps.light, cover, m->invert, {s.exposure, s.temperature, s.tint, 0});
        if (maps.print_a) {
            add_weighted(*maps.print_a, cover, m->invert, {s.contrast, s.highlights, s.shadows, s.whites});
            add_weighted(*maps.print_b, cover, m->invert, {s.blacks, s.saturation, 0, 0});
        }
    }
    return maps;
}

namespace masks {

bool is_active(const Mask& mask) noexcept {
    const auto v = values(mask.settings);
    return mask.on && any_set(v);
}

// The result is row by row and ignores mask.invert, which add_weighted handles.
std::vector<float> coverage(const Mask& mask, const FramingGeometry& geometry,
                            std::uint32_t map_width, std::uint32_t map_height) {
    const Cells c(geometry, map_width, map_height);
    std::vector<float> cover(std::size_t{map_width} * map_height, 0.0f);
    // Stamps build on the cells left by earlier ones, so a brush fills the whole map in one go.
    // The gradients below depend on nothing but their own cell and can run in parallel.
    if (const auto* brush = std::get_if<Shape::Brush>(&mask.shape.form)) {
        stamp_strokes(*brush, c, cover);
        return cover;
    }
    parallel::each(cover.size(), [&](std::size_t index) {
        const Point p = c.photo_point(index % map_width, index / map_width);
        if (const auto* linear = std::get_if<Shape::Linear>(&mask.shape.form))
            cover[index] = linear_coverage(*linear, c, p);
        else
            cover[index] = radial_coverage(std::get<Shape::Radial>(mask.shape.form), c, p);
    });
    return cover;
}

void lit_row(std::span<float> row, std::size_t y, std::size_t width, std::size_t height,
             const LocalMaps& maps) {
    if (!maps.light) return;
    const float W = static_cast<float>(width), H = static_cast<float>(height);
    for (std::size_t x = 0; x < width; ++x) {
        const Cell c = maps.sample(*maps.light, static_cast<float>(x) + 0.5f,
                                   static_cast<float>(y) + 0.5f, W, H);
        float* p = row.data() + x * 4;
        // Exposure counts in stops: 1 doubles the channels, -1 halves them. Skipping 0 saves the
        // exp2 and leaves the values exact.
        if (c[0] != 0) {
            const float g = std::exp2(c[0]);
            p[0] *= g, p[1] *= g, p[2] *= g;
        }
        if (c[1] != 0 || c[2] != 0) {
            // Temperature is split between red and blue: 1 gives red × 1.414 and blue × 0.707.
            // Positive tint lowers green: 1 halves it.
            p[0] *= std::exp2(c[1] / 2);
            p[1] *= std::exp2(-c[2]);
            p[2] *= std::exp2(-c[1] / 2);
        }
    }
}

void lit(LinearImage& image, const LocalMaps& maps) {
    if (!maps.light) return;
    each_row(image, [&](std::span<float> row, std::size_t y, std::size_t w, std::size_t h) {
        lit_row(row, y, w, h, maps);
    });
}

void printed_row(std::span<float> row, std::size_t y, std::size_t width, std::size_t height,
                 const LocalMaps& maps) {
    if (!maps.print_a || !maps.print_b) return;
    const float W = static_cast<float>(width), H = static_cast<float>(height);
    for (std::size_t x = 0; x < width; ++x) {
        const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
        const Cell a = maps.sample(*maps.print_a, px, py, W, H);
        const Cell b = maps.sample(*maps.print_b, px, py, W, H);
        float* p = row.data() + x * 4;
        const auto out = print_pixel({p[0], p[1], p[2], p[3]}, a, b);
        std::copy(out.begin(), out.end(), p);
    }
}

void printed(LinearImage& image, const LocalMaps& maps) {
    if (!maps.print_a || !maps.print_b) return;
    each_row(image, [&](std::span<float> row, std::size_t y, std::size_t w, std::size_t h) {
        printed_row(row, y, w, h, maps);
    });
}

float printed_tone(float m, const LocalMaps::Cell& a, float blacks) noexcept {
    const float contrast = a[0], highlights = a[1], shadows = a[2], whites = a[3];
    const float n = 1 - m;
    // Positive contrast blends towards an S-curve (at 1, 0.25 becomes 0.156); negative contrast
    // pulls towards the middle (at -1, 0.9 becomes 0.7). Both leave 0.5 in place.
    float to = contrast >= 0 ? m + contrast * (m * m * (3 - 2 * m) - m)
                             : m + contrast * 0.5f * (m - 0.5f);
    // m³n peaks at 27/256 for m = 0.75, so the factor scales it to 1: highlights 1 lifts 0.75 by
    // 0.25, and shadows 1 does the same at 0.25. Whites act most at m = 1, blacks at m = 0.
    to += highlights * 0.25f * (256.0f / 27.0f) * m * m * m * n +
          shadows * 0.25f * (256.0f / 27.0f) * n * n * n * m + whites * 0.25f * m * m * m +
          blacks * 0.2f * n * n * n;
    return numeric::clampf(to, 0, 1);
}

std::array<float, 4> print_pixel(const std::array<float, 4>& pixel, const LocalMaps::Cell& a,
                                 const LocalMaps::Cell& b) noexcept {
    // Encoding and decoding would round, so untouched pixels leave before it.
    if (a == Cell{} && b == Cell{}) return pixel;
    std::array<float, 3> c, shown;
    for (int k = 0; k < 3; ++k) {
        c[k] = numeric::clampf(pixel[k], 0, 1);
        shown[k] = color::srgb_encode(c[k]);
    }
    const float m = 0.2126f * shown[0] + 0.7152f * shown[1] + 0.0722f * shown[2];
    const float to = printed_tone(m, a, b[0]);
    // Saturation -1 leaves no colour difference, giving grey. The floor keeps lower sums of masks
    // from swapping colours for their opposites.
    const float spread = std::max(1 + b[1], 0.0f);
    std::array<float, 4> out = pixel;
    for (int k = 0; k < 3; ++k) {
        const float o = numeric::clampf(to + (shown[k] - m) * spread, 0, 1);
        // Only the change is added, so a channel of 1.5 whose clamped 1 becomes 0.9 ends at 1.4.
        out[k] = pixel[k] + color::srgb_decode(o) - c[k];
    }
    return out;
}

}  // namespace masks
}  // namespace orvan
