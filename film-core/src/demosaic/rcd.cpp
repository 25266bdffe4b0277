#include "demosaic/rcd.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "demosaic/demosaic.h"

namespace orvan::rcd {
namespace {

constexpr float kEps = 1e-5f;            // gradients and ratios
constexpr float kEps2 = 1e-10f;          // directional sums
constexpr std::size_t kTouch = 1 << 16;  // floats per work item of whole-plane passes

float clamp01(float x) { return std::min(std::max(x, 0.0f), 1.0f); }
float squared(float v) { return v * v; }

// A full-size work plane. Its pages are first touched by the pool, so that
// fresh memory is faulted in on every core rather than on one.
class Plane {
  public:
    // Unset: the caller writes it whole (on the pool) before reading it.
    explicit Plane(std::size_t n) : data_(big::uninitialised<float>(n)) {}

    static Plane zeros(std::size_t n) {
        Plane p(0);
        p.data_ = big::zeroed<float>(n);
        return p;
    }

    void copy_from(const Plane& other) {
        parallel::chunks(data_.size(), kTouch, [&](std::size_t b, std::size_t e) {
            std::copy(other.data_.data() + b, other.data_.data() + e, data_.data() + b);
        });
    }

    float* data() noexcept { return data_.data(); }
    const float* data() const noexcept { return data_.data(); }
    std::span<float> span() noexcept { return data_; }
    float operator[](std::size_t i) const noexcept { return data_[i]; }
    void swap(Plane& other) noexcept { data_.swap(other.data_); }

  private:
    big::Vector<float> data_;
};

// The direction value farther from 0.5 of the centre and its four diagonal
// neighbours' mean (a tie keeps the centre).
float refined(const Plane& d, std::size_t i, std::size_t w) {
    const float centre = d[i];
    const float around = 0.25f * (d[i - w - 1] + d[i - w + 1] + d[i + w - 1] + d[i + w + 1]);
    return std::abs(0.5f - around) > std::abs(0.5f - centre) ? around : centre;
}

// The mosaic as every step reads it: the samples and the colour class of
// each photosite.
struct Mosaic {
    const float* c;
    std::size_t width, height;
    std::vector<std::uint8_t> classes;

    int colour(std::size_t i) const { return int{classes[i]}; }
};

constexpr auto kNoValue = std::optional<float>{};

// Colour class of every photosite (0 red, 1 green, 2 blue), so the steps
// need no division.
std::vector<std::uint8_t> colour_classes(const CfaPattern& pattern, std::size_t width,
                                         std::size_t height) {
    std::vector<std::uint8_t> classes(width * height);
    parallel::rows(height, [&](std::size_t y) {
        const std::size_t pw = pattern.width;
        const std::uint8_t* codes = pattern.codes.data() + (y % pattern.height) * pw;
        for (std::size_t x = 0, xm = 0; x < width; ++x, xm = xm + 1 == pw ? 0 : xm + 1) {
            const std::uint8_t k = codes[xm];
            classes[y * width + x] = k == 0 || k == 2 ? k : 1;
        }
    });
    return classes;
}

// The neighbourhood average is kept only in the outer frame of 5; inside it
// every value but the photosite's own is replaced before any step reads it,
// so the interior starts from the own samples alone.
constexpr std::size_t kFrame = 5;
big::Vector<float> starting_picture(const Mosaic& m, std::span<const float> samples,
                                    const CfaPattern& pattern) {
    const std::size_t w = m.width, height = m.height;
    big::Vector<float> out = big::zeroed<float>(w * height * 4);
    parallel::rows(height, [&](std::size_t y) {
        const std::span<float> row(out.data() + y * w * 4, w * 4);
        if (y < kFrame || y >= height - kFrame) {
            demosaic::generic_row(samples, w, height, pattern, y, row);
            return;
        }
        demosaic::generic_columns(samples, w, height, pattern, y, 0, kFrame, row);
        demosaic::generic_columns(samples, w, height, pattern, y, w - kFrame, w, row);
        for (std::size_t x = kFrame; x < w - kFrame; ++x)
            row[4 * x + m.classes[y * w + x]] = m.c[y * w + x];
    });
    return out;
}

// The squared high-pass of the mosaic along step `s` (w vertical, 1
// horizontal, w + 1 and w − 1 the diagonals) into `out`.
void high_pass(const Mosaic& m, Plane& out, std::ptrdiff_t s) {
    fill(out.span(), m.width, m.height, 3, [&](std::size_t, std::size_t i) -> std::optional<float> {
        const float* c = m.c + i;
        return squared(c[-3 * s] - c[-s] - c[s] + c[3 * s] - 3.0f * (c[-2 * s] + c[2 * s]) +
                       6.0f * c[0]);
    });
}

// The direction between two high-passes, along steps `a` and `b`: from their
// sums over three photosites along each, 0 wholly along a, 1 along b.
void direction(const Mosaic& m, const Plane& along_a, std::ptrdiff_t a, const Plane& along_b,
               std::ptrdiff_t b, Plane& out) {
    fill(out.span(), m.width, m.height, 4, [&](std::size_t, std::size_t i) -> std::optional<float> {
        const float* pa = along_a.data() + i;
        const float* pb = along_b.data() + i;
        const float sa = std::max(pa[-a] + pa[0] + pa[a], kEps2);
        const float sb = std::max(pb[-b] + pb[0] + pb[b], kEps2);
        return sa / (sa + sb);
    });
}

// Vertical and horizontal high-pass (into the two spare planes), then the
// direction between them: 0 vertical, 1 horizontal.
Plane axis_direction(const Mosaic& m, Plane& first, Plane& second) {
    const auto w = static_cast<std::ptrdiff_t>(m.width);
    high_pass(m, first, w);
    high_pass(m, second, 1);
    Plane vh = Plane::zeros(m.width * m.height);
    direction(m, first, w, second, 1, vh);
    return vh;
}

// The low-pass of the mosaic, which weighs the green estimates.
Plane low_pass(const Mosaic& m) {
    const float* c = m.c;
    const std::size_t w = m.width;
    Plane low = Plane::zeros(w * m.height);
    fill(low.span(), m.width, m.height, 2, [&](std::size_t, std::size_t i) -> std::optional<float> {
        return c[i] + 0.5f * (c[i - w] + c[i + w] + c[i - 1] + c[i + 1]) +
               0.25f * (c[i - w - 1] + c[i - w + 1] + c[i + w - 1] + c[i + w + 1]);
    });
    return low;
}

// Channel `k` of the RGBA picture into `plane`.
void take_channel(Plane& plane, const big::Vector<float>& out, std::size_t k) {
    const std::size_t n = out.size() / 4;
    parallel::chunks(n, kTouch / 4, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) plane.data()[i] = out[4 * i + k];
    });
}

// Green at red and blue photosites, between the vertical and horizontal
// estimates as the axis direction says.
void green_at_red_and_blue(const Mosaic& m, Plane& green, const Plane& vh, const Plane& low) {
    const float* c = m.c;
    const std::size_t w = m.width;
    const float* L = low.data();
    fill(green.span(), m.width, m.height, 5,
         [&](std::size_t, std::size_t i) -> std::optional<float> {
             if (m.colour(i) == 1) return kNoValue;
             const float d = refined(vh, i, w);
             const float gn = kEps + std::abs(c[i - w] - c[i + w]) + std::abs(c[i] - c[i - 2 * w]) +
                              std::abs(c[i - w] - c[i - 3 * w]) +
                              std::abs(c[i - 2 * w] - c[i - 4 * w]);
             const float gs = kEps + std::abs(c[i + w] - c[i - w]) + std::abs(c[i] - c[i + 2 * w]) +
                              std::abs(c[i + w] - c[i + 3 * w]) +
                              std::abs(c[i + 2 * w] - c[i + 4 * w]);
             const float gw = kEps + std::abs(c[i - 1] - c[i + 1]) + std::abs(c[i] - c[i - 2]) +
                              std::abs(c[i - 1] - c[i - 3]) + std::abs(c[i - 2] - c[i - 4]);
             const float ge = kEps + std::abs(c[i + 1] - c[i - 1]) + std::abs(c[i] - c[i + 2]) +
                              std::abs(c[i + 1] - c[i + 3]) + std::abs(c[i + 2] - c[i + 4]);
             const float en =
                 c[i - w] * (1.0f + (L[i] - L[i - 2 * w]) / (kEps + L[i] + L[i - 2 * w]));
             const float es =
                 c[i + w] * (1.0f + (L[i] - L[i + 2 * w]) / (kEps + L[i] + L[i + 2 * w]));
             const float ew = c[i - 1] * (1.0f + (L[i] - L[i - 2]) / (kEps + L[i] + L[i - 2]));
             const float ee = c[i + 1] * (1.0f + (L[i] - L[i + 2]) / (kEps + L[i] + L[i + 2]));
             const float vertical = (gs * en + gn * es) / (gn + gs);
             const float horizontal = (ge * ew + gw * ee) / (gw + ge);
             return clamp01((1.0f - d) * vertical + d * horizontal);
         });
}

// Diagonal high-pass (into the two spare planes), then the direction
// between the diagonals into `pq`.
void diagonal_direction(const Mosaic& m, Plane& first, Plane& second, Plane& pq) {
    const auto w = static_cast<std::ptrdiff_t>(m.width);
    high_pass(m, first, w + 1);
    high_pass(m, second, w - 1);
    direction(m, first, w + 1, second, w - 1, pq);
}

// Rewrites the samples of `plane` five photosites in from the edges that
// `estimate` gives (from the plane as it was, `C`, and the index); `next`
// takes the result and is swapped in.
template <class Estimate>
void rewrite(const Mosaic& m, Plane& plane, Plane& next, Estimate estimate) {
    next.copy_from(plane);
    const float* C = plane.data();
    fill(next.span(), m.width, m.height, 5,
         [&](std::size_t, std::size_t i) -> std::optional<float> { return estimate(C, i); });
    plane.swap(next);
}

// Red at blue photosites (at = 2), or blue at red ones (at = 0), along the
// diagonals.
void colour_on_diagonals(const Mosaic& m, Plane& plane, Plane& next, const Plane& green,
                         const Plane& pq, int at) {
    const std::size_t w = m.width;
    const float* G = green.data();
    rewrite(m, plane, next, [&](const float* C, std::size_t i) -> std::optional<float> {
        if (m.colour(i) != at) return kNoValue;
        const float d = refined(pq, i, w);
        const float gnw = kEps + std::abs(C[i - w - 1] - C[i + w + 1]) +
                          std::abs(C[i - w - 1] - C[i - 3 * w - 3]) +
                          std::abs(G[i] - G[i - 2 * w - 2]);
        const float gne = kEps + std::abs(C[i - w + 1] - C[i + w - 1]) +
                          std::abs(C[i - w + 1] - C[i - 3 * w + 3]) +
                          std::abs(G[i] - G[i - 2 * w + 2]);
        const float gsw = kEps + std::abs(C[i + w - 1] - C[i - w + 1]) +
                          std::abs(C[i + w - 1] - C[i + 3 * w - 3]) +
                          std::abs(G[i] - G[i + 2 * w - 2]);
        const float gse = kEps + std::abs(C[i + w + 1] - C[i - w - 1]) +
                          std::abs(C[i + w + 1] - C[i + 3 * w + 3]) +
                          std::abs(G[i] - G[i + 2 * w + 2]);
        const float enw = C[i - w - 1] - G[i - w - 1];
        const float ene = C[i - w + 1] - G[i - w + 1];
        const float esw = C[i + w - 1] - G[i + w - 1];
        const float ese = C[i + w + 1] - G[i + w + 1];
        const float p = (gse * enw + gnw * ese) / (gnw + gse);
        const float q = (gne * esw + gsw * ene) / (gne + gsw);
        return clamp01(G[i] + (1.0f - d) * p + d * q);
    });
}

// Red or blue at green photosites, along the axes.
void colour_on_axes(const Mosaic& m, Plane& plane, Plane& next, const Plane& green,
                    const Plane& vh) {
    const std::size_t w = m.width;
    const float* G = green.data();
    rewrite(m, plane, next, [&](const float* C, std::size_t i) -> std::optional<float> {
        if (m.colour(i) != 1) return kNoValue;
        const float d = refined(vh, i, w);
        const float gn = kEps + std::abs(G[i] - G[i - 2 * w]) + std::abs(C[i - w] - C[i + w]) +
                         std::abs(C[i - w] - C[i - 3 * w]);
        const float gs = kEps + std::abs(G[i] - G[i + 2 * w]) + std::abs(C[i + w] - C[i - w]) +
                         std::abs(C[i + w] - C[i + 3 * w]);
        const float gw = kEps + std::abs(G[i] - G[i - 2]) + std::abs(C[i - 1] - C[i + 1]) +
                         std::abs(C[i - 1] - C[i - 3]);
        const float ge = kEps + std::abs(G[i] - G[i + 2]) + std::abs(C[i + 1] - C[i - 1]) +
                         std::abs(C[i + 1] - C[i + 3]);
        const float en = C[i - w] - G[i - w];
        const float es = C[i + w] - G[i + w];
        const float ew = C[i - 1] - G[i - 1];
        const float ee = C[i + 1] - G[i + 1];
        const float vertical = (gs * en + gn * es) / (gn + gs);
        const float horizontal = (ge * ew + gw * ee) / (gw + ge);
        return clamp01(G[i] + (1.0f - d) * vertical + d * horizontal);
    });
}

// The three planes back into the RGBA picture, alpha 1.
void interleave(big::Vector<float>& out, const Plane& red, const Plane& green, const Plane& blue) {
    parallel::chunks(out.size() / 4, kTouch / 4, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            out[4 * i] = red[i];
            out[4 * i + 1] = green[i];
            out[4 * i + 2] = blue[i];
            out[4 * i + 3] = 1.0f;
        }
    });
}

}  // namespace

big::Vector<float> demosaic(std::span<const float> samples, std::size_t width, std::size_t height,
                            const CfaPattern& pattern) {
    if (width < 14 || height < 14) return demosaic::generic(samples, width, height, pattern);
    const std::size_t n = width * height;
    const Mosaic m{samples.data(), width, height, colour_classes(pattern, width, height)};
    big::Vector<float> out = starting_picture(m, samples, pattern);

    // Two planes serve in turn as the vertical and horizontal high-pass, the
    // two diagonal high-pass and the copy each colour step writes into; every
    // step rewrites all that a later step reads of them.
    Plane first = Plane::zeros(n), second = Plane::zeros(n);
    const Plane vh = axis_direction(m, first, second);
    Plane low = low_pass(m);

    Plane red(n), green(n), blue(n);
    take_channel(red, out, 0);
    take_channel(green, out, 1);
    take_channel(blue, out, 2);
    green_at_red_and_blue(m, green, vh, low);

    // The low-pass is no longer read: its plane takes the diagonal direction.
    Plane& pq = low;
    diagonal_direction(m, first, second, pq);
    colour_on_diagonals(m, red, first, green, pq, 2);
    colour_on_diagonals(m, blue, first, green, pq, 0);
    colour_on_axes(m, red, first, green, vh);
    colour_on_axes(m, blue, first, green, vh);

    interleave(out, red, green, blue);
    return out;
}

}  // namespace orvan::rcd
