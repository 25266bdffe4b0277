// The adjustments an edit makes to a stock before it is prepared, and the
// stock's grey response.

#include <algorithm>
#include <cmath>
#include <optional>

#include "film/layers.h"
#include "film/stock.h"
#include "support/numeric.h"

namespace orvan {

using numeric::clampf;

namespace {

// A setting that is not a number acts as its resting value.
float settled(float v, float rest) { return std::isnan(v) ? rest : v; }

Vec3 times(const Mat3& m, const Vec3& v) {
    Vec3 out{};
    for (std::size_t r = 0; r < 3; ++r) out[r] = m[r][0] * v[0] + m[r][1] * v[1] + m[r][2] * v[2];
    return out;
}

// The inverse of m (adjugate over determinant), when it has one.
std::optional<Mat3> inverse(const Mat3& m) {
    const float a = m[0][0], b = m[0][1], c = m[0][2];
    const float d = m[1][0], e = m[1][1], f = m[1][2];
    const float g = m[2][0], h = m[2][1], i = m[2][2];
    const float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const float det = a * A + b * B + c * C;
    if (!(det != 0) || !std::isfinite(det)) return std::nullopt;
    const Mat3 adj = {{{A, -(b * i - c * h), b * f - c * e},
                       {B, a * i - c * g, -(a * f - c * d)},
                       {C, -(a * h - b * g), a * e - b * d}}};
    Mat3 out{};
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t k = 0; k < 3; ++k) out[r][k] = adj[r][k] / det;
    return out;
}

Vec3 gammas(const FilmStock& s) { return {s.red.gamma, s.green.gamma, s.blue.gamma}; }

// Re-balances the layer gammas to `wanted` by scaling each layer's dye.
// Gammas that are not usable (a singular matrix gives infinities or NaN, a
// strong re-balance 0 or below) leave the layer curves as they were, so the
// stock stays usable.
void scale_dyes(FilmStock& s, const Vec3& wanted) {
    const Vec3 old = gammas(s);
    Vec3 k{};
    for (std::size_t l = 0; l < 3; ++l) {
        k[l] = wanted[l] / old[l];
        if (!(wanted[l] > 0) || !std::isfinite(wanted[l]) || !(k[l] > 0) || !std::isfinite(k[l]))
            return;
    }
    for (std::size_t l = 0; l < 3; ++l) s.layer(l) = s.layer(l).dye_scaled(k[l]);
}

}  // namespace

FilmStock FilmStock::with_layer_effect(float effect, float reach) const {
    effect = settled(effect, 1);
    reach = settled(reach, 1);
    if ((effect == 1 && reach == 1) || !mixes_layers()) return *this;
    const float e = clampf(effect, 0, 2);
    const float r = clampf(reach, 0, 2);
    FilmStock out = *this;
    Mat3 mixed{};
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j)
            mixed[i][j] = IDENTITY3[i][j] + (interlayer[i][j] - IDENTITY3[i][j]) * e;
    if (const auto inv = inverse(mixed))
        scale_dyes(out, times(*inv, times(interlayer, gammas(*this))));
    out.interlayer = mixed;
    out.interlayer_spread = interlayer_spread * r;
    return out;
}

FilmStock FilmStock::for_frame(float frame_mm) const {
    frame_mm = settled(frame_mm, 36);
    const float s = clampf(frame_mm, 4, 260) * 1000.0f / 36000.0f;
    if (s == 1) return *this;
    FilmStock out = *this;
    out.interlayer_spread = interlayer_spread / s;
    for (float& v : out.scatter) v /= s;
    out.grain = grain / s;
    out.grain_cloud = grain_cloud / s;
    out.base = base / s;
    return out;
}

FilmStock FilmStock::with_crossover(float crossover, float tint, float exhaustion) const {
    crossover = settled(crossover, 0);
    tint = settled(tint, 0);
    exhaustion = kind == FilmKind::slide ? 0.0f : settled(exhaustion, 0);
    if (crossover == 0 && tint == 0 && exhaustion == 0) return *this;
    const float a = clampf(crossover, -1, 1) * 0.25f;
    const float b = clampf(tint, -1, 1) * 0.25f;
    const Vec3 f = {std::exp2(a - 0.5f * b), std::exp2(b), std::exp2(-a - 0.5f * b)};
    FilmStock out = *this;
    for (std::size_t l = 0; l < 3; ++l)
        if (f[l] != 1) out.layer(l) = out.layer(l).reshaped(f[l], out.layer(l).dmax);
    const float u = clampf(exhaustion, 0, 1);
    if (u != 0) {
        for (std::size_t l = 0; l < 3; ++l) {
            ChannelCurve& c = out.layer(l);
            const float w = (c.dmax - c.dmin) * 0.5f - c.midpoint * c.gamma;
            const float A = (1 - 0.6f * u) * std::max(c.dmax - c.dmin - w, 0.0f) + w;
            c.dmax = c.dmin + A;
            c.midpoint = (A * 0.5f - w) / c.gamma;
            c.highlight_softness = c.highlight_softness * (1 + u);
        }
    }
    return out;
}

ChannelCurve FilmStock::pushed_curve(const ChannelCurve& c, float stops) const {
    return c.reshaped(1 + push_gamma * stops,
                      std::max(c.dmax - push_dmax_loss * std::max(stops, 0.0f), c.dmin + 0.5f));
}

// The least development contrast: beyond two stops the line through the one-
// and two-stop data can reach 0 or below, which would divide by 0 on a pull
// and turn a layer's dmax below its dmin.
static constexpr float MIN_DEVELOPMENT_CONTRAST = 0.2f;

FilmStock FilmStock::push_pull(float n) const {
    // An infinite push has no meaningful film; it acts as none, like NaN.
    if (!std::isfinite(n) || n == 0) return *this;
    FilmStock out = *this;
    if (kind == FilmKind::slide) {
        for (std::size_t l = 0; l < 3; ++l) out.layer(l) = pushed_curve(layer(l), n);
    } else if (!development) {
        const float g = std::max(1 + push_gamma * n, 0.2f);
        for (std::size_t l = 0; l < 3; ++l) {
            ChannelCurve& c = out.layer(l);
            const float h = (c.dmax - c.dmin) * 0.5f;
            const float gamma = c.gamma * g;
            c.midpoint = c.midpoint - h / c.gamma + h / gamma + 0.30103f * n;
            c.gamma = gamma;
        }
    } else {
        const Development& dev = *development;
        const float stops = std::fabs(n);
        Vec3 contrast{}, speed{};
        for (std::size_t l = 0; l < 3; ++l) {
            const float c1 = dev.contrast[0][l], c2 = dev.contrast[1][l];
            const float s1 = dev.speed[0][l], s2 = dev.speed[1][l];
            if (stops < 1) {
                contrast[l] = 1 + (c1 - 1) * stops;
                speed[l] = s1 * stops;
            } else {
                contrast[l] = c1 + (c2 - c1) * (stops - 1);
                speed[l] = s1 + (s2 - s1) * (stops - 1);
            }
            contrast[l] = std::max(contrast[l], MIN_DEVELOPMENT_CONTRAST);
            if (n < 0) {
                contrast[l] = 1 / contrast[l];
                speed[l] = -speed[l];
            }
        }
        if (const auto inv = inverse(interlayer)) {
            const Vec3 mixed = times(interlayer, gammas(*this));
            scale_dyes(out, times(*inv, {contrast[0] * mixed[0], contrast[1] * mixed[1],
                                         contrast[2] * mixed[2]}));
        }
        for (std::size_t l = 0; l < 3; ++l) {
            ChannelCurve& c = out.layer(l);
            c.midpoint = c.midpoint + 0.30103f * n - speed[l];
        }
    }
    out.grain = grain * std::max(1 + push_grain * n, 0.5f);
    return out;
}

GreyResponse FilmStock::grey_response() const {
    const auto at = [&](float g) {
        const Vec3 d = film::developed_layers({g, g, g}, *this);
        return mix_layers_among(d, d);
    };
    const Vec3 low = at(0.09f), high = at(0.72f);
    GreyResponse out;
    out.densities = at(0.18f);
    for (std::size_t l = 0; l < 3; ++l) out.slopes[l] = (high[l] - low[l]) / 0.90309f;
    return out;
}

}  // namespace orvan
