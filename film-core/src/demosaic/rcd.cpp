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
    explicit Plane(std::size_t n) : n_(n), data_(new float[n]) {
        raw::advise_huge_pages(data_.get(), n * sizeof(float));
    }

    static Plane zeros(std::size_t n) {
        Plane p(n);
        parallel::chunks(n, kTouch, [&](std::size_t b, std::size_t e) {
            std::fill(p.data_.get() + b, p.data_.get() + e, 0.0f);
        });
        return p;
    }

    void copy_from(const Plane& other) {
        parallel::chunks(n_, kTouch, [&](std::size_t b, std::size_t e) {
            std::copy(other.data_.get() + b, other.data_.get() + e, data_.get() + b);
        });
    }

    float* data() noexcept { return data_.get(); }
    const float* data() const noexcept { return data_.get(); }
    std::span<float> span() noexcept { return {data_.get(), n_}; }
    float operator[](std::size_t i) const noexcept { return data_[i]; }
    void swap(Plane& other) noexcept {
        std::swap(n_, other.n_);
        data_.swap(other.data_);
    }

  private:
    std::size_t n_;
    std::unique_ptr<float[]> data_;
};

// The direction value farther from 0.5 of the centre and its four diagonal
// neighbours' mean (a tie keeps the centre).
float refined(const Plane& d, std::size_t i, std::size_t w) {
    const float centre = d[i];
    const float around = 0.25f * (d[i - w - 1] + d[i - w + 1] + d[i + w - 1] + d[i + w + 1]);
    return std::abs(0.5f - around) > std::abs(0.5f - centre) ? around : centre;
}

}  // namespace

std::vector<float> demosaic(std::span<const float> samples, std::size_t width, std::size_t height,
                            const CfaPattern& pattern) {
    if (width < 14 || height < 14) return demosaic::generic(samples, width, height, pattern);

    const float* c = samples.data();
    const std::size_t w = width;
    const std::size_t n = width * height;
    // Colour class of every photosite, so the stages need no division.
    std::vector<std::uint8_t> classes(n);
    parallel::rows(height, [&](std::size_t y) {
        const std::size_t pw = pattern.width;
        const std::uint8_t* codes = pattern.codes.data() + (y % pattern.height) * pw;
        for (std::size_t x = 0, xm = 0; x < w; ++x, xm = xm + 1 == pw ? 0 : xm + 1) {
            const std::uint8_t k = codes[xm];
            classes[y * w + x] = k == 0 || k == 2 ? k : 1;
        }
    });

    // The neighbourhood average is kept only in the outer frame of 5; inside
    // it every value but the photosite's own is replaced before any stage
    // reads it, so the interior starts from the own samples alone.
    constexpr std::size_t kFrame = 5;
    std::vector<float> out = raw::zeroed(n * 4);
    parallel::rows(height, [&](std::size_t y) {
        const std::span<float> row(out.data() + y * w * 4, w * 4);
        if (y < kFrame || y >= height - kFrame) {
            demosaic::generic_row(samples, width, height, pattern, y, row);
            return;
        }
        demosaic::generic_columns(samples, width, height, pattern, y, 0, kFrame, row);
        demosaic::generic_columns(samples, width, height, pattern, y, w - kFrame, w, row);
        for (std::size_t x = kFrame; x < w - kFrame; ++x)
            row[4 * x + classes[y * w + x]] = c[y * w + x];
    });
    const auto colour = [&](std::size_t i) { return int{classes[i]}; };
    const auto no_value = std::optional<float>{};

    // Two planes serve in turn as the vertical and horizontal high-pass, the
    // two diagonal high-pass and the copy each colour step writes into; every
    // stage rewrites all that a later stage reads of them.
    Plane first = Plane::zeros(n), second = Plane::zeros(n);

    // Vertical and horizontal high-pass, then the direction between them.
    Plane vh = Plane::zeros(n);
    {
        const float* v = first.data();
        const float* h = second.data();
        fill(first.span(), width, height, 3,
             [&](std::size_t, std::size_t i) -> std::optional<float> {
                 return squared(c[i - 3 * w] - c[i - w] - c[i + w] + c[i + 3 * w] -
                                3.0f * (c[i - 2 * w] + c[i + 2 * w]) + 6.0f * c[i]);
             });
        fill(second.span(), width, height, 3,
             [&](std::size_t, std::size_t i) -> std::optional<float> {
                 return squared(c[i - 3] - c[i - 1] - c[i + 1] + c[i + 3] -
                                3.0f * (c[i - 2] + c[i + 2]) + 6.0f * c[i]);
             });
        fill(vh.span(), width, height, 4, [&](std::size_t, std::size_t i) -> std::optional<float> {
            const float sv = std::max(v[i - w] + v[i] + v[i + w], kEps2);
            const float sh = std::max(h[i - 1] + h[i] + h[i + 1], kEps2);
            return sv / (sv + sh);
        });
    }

    Plane low = Plane::zeros(n);
    fill(low.span(), width, height, 2, [&](std::size_t, std::size_t i) -> std::optional<float> {
        return c[i] + 0.5f * (c[i - w] + c[i + w] + c[i - 1] + c[i + 1]) +
               0.25f * (c[i - w - 1] + c[i - w + 1] + c[i + w - 1] + c[i + w + 1]);
    });

    Plane red(n), green(n), blue(n);
    parallel::chunks(n, kTouch / 4, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            red.data()[i] = out[4 * i];
            green.data()[i] = out[4 * i + 1];
            blue.data()[i] = out[4 * i + 2];
        }
    });

    // Green at red and blue photosites.
    fill(green.span(), width, height, 5, [&](std::size_t, std::size_t i) -> std::optional<float> {
        if (colour(i) == 1) return no_value;
        const float d = refined(vh, i, w);
        const float* L = low.data();
        const float gn = kEps + std::abs(c[i - w] - c[i + w]) + std::abs(c[i] - c[i - 2 * w]) +
                         std::abs(c[i - w] - c[i - 3 * w]) + std::abs(c[i - 2 * w] - c[i - 4 * w]);
        const float gs = kEps + std::abs(c[i + w] - c[i - w]) + std::abs(c[i] - c[i + 2 * w]) +
                         std::abs(c[i + w] - c[i + 3 * w]) + std::abs(c[i + 2 * w] - c[i + 4 * w]);
        const float gw = kEps + std::abs(c[i - 1] - c[i + 1]) + std::abs(c[i] - c[i - 2]) +
                         std::abs(c[i - 1] - c[i - 3]) + std::abs(c[i - 2] - c[i - 4]);
        const float ge = kEps + std::abs(c[i + 1] - c[i - 1]) + std::abs(c[i] - c[i + 2]) +
                         std::abs(c[i + 1] - c[i + 3]) + std::abs(c[i + 2] - c[i + 4]);
        const float en = c[i - w] * (1.0f + (L[i] - L[i - 2 * w]) / (kEps + L[i] + L[i - 2 * w]));
        const float es = c[i + w] * (1.0f + (L[i] - L[i + 2 * w]) / (kEps + L[i] + L[i + 2 * w]));
        const float ew = c[i - 1] * (1.0f + (L[i] - L[i - 2]) / (kEps + L[i] + L[i - 2]));
        const float ee = c[i + 1] * (1.0f + (L[i] - L[i + 2]) / (kEps + L[i] + L[i + 2]));
        const float vertical = (gs * en + gn * es) / (gn + gs);
        const float horizontal = (ge * ew + gw * ee) / (gw + ge);
        return clamp01((1.0f - d) * vertical + d * horizontal);
    });

    // Diagonal high-pass (into the two spare planes) and the direction
    // between the diagonals (into the low-pass plane, no longer read).
    Plane& pq = low;
    {
        const float* p = first.data();
        const float* q = second.data();
        fill(first.span(), width, height, 3,
             [&](std::size_t, std::size_t i) -> std::optional<float> {
                 return squared(c[i - 3 * w - 3] - c[i - w - 1] - c[i + w + 1] + c[i + 3 * w + 3] -
                                3.0f * (c[i - 2 * w - 2] + c[i + 2 * w + 2]) + 6.0f * c[i]);
             });
        fill(second.span(), width, height, 3,
             [&](std::size_t, std::size_t i) -> std::optional<float> {
                 return squared(c[i - 3 * w + 3] - c[i - w + 1] - c[i + w - 1] + c[i + 3 * w - 3] -
                                3.0f * (c[i - 2 * w + 2] + c[i + 2 * w - 2]) + 6.0f * c[i]);
             });
        fill(pq.span(), width, height, 4, [&](std::size_t, std::size_t i) -> std::optional<float> {
            const float sp = std::max(p[i - w - 1] + p[i] + p[i + w + 1], kEps2);
            const float sq = std::max(q[i - w + 1] + q[i] + q[i + w - 1], kEps2);
            return sp / (sp + sq);
        });
    }
    Plane& next = first;  // the copy each colour step writes into

    const float* G = green.data();
    // Red at blue photosites, then blue at red ones, along the diagonals.
    const auto diagonal = [&](Plane& plane, int at) {
        next.copy_from(plane);
        const float* C = plane.data();
        fill(next.span(), width, height, 5,
             [&](std::size_t, std::size_t i) -> std::optional<float> {
                 if (colour(i) != at) return no_value;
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
        plane.swap(next);
    };
    diagonal(red, 2);
    diagonal(blue, 0);

    // Red, then blue, at green photosites, along the axes.
    const auto axial = [&](Plane& plane) {
        next.copy_from(plane);
        const float* C = plane.data();
        fill(next.span(), width, height, 5,
             [&](std::size_t, std::size_t i) -> std::optional<float> {
                 if (colour(i) != 1) return no_value;
                 const float d = refined(vh, i, w);
                 const float gn = kEps + std::abs(G[i] - G[i - 2 * w]) +
                                  std::abs(C[i - w] - C[i + w]) + std::abs(C[i - w] - C[i - 3 * w]);
                 const float gs = kEps + std::abs(G[i] - G[i + 2 * w]) +
                                  std::abs(C[i + w] - C[i - w]) + std::abs(C[i + w] - C[i + 3 * w]);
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
        plane.swap(next);
    };
    axial(red);
    axial(blue);

    parallel::chunks(n, kTouch / 4, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            out[4 * i] = red[i];
            out[4 * i + 1] = green[i];
            out[4 * i + 2] = blue[i];
            out[4 * i + 3] = 1.0f;
        }
    });
    return out;
}

}  // namespace orvan::rcd
