/*
 * Corrects lens distortion, colour fringes and uneven brightness by reading each output pixel from
 * a shifted place in the source. `new_table` collects the active corrections in `Switches`, finds
 * a zoom for them and evaluates `source_radii` at 1024 radii; after that `pixel` needs only
 * `lookup` and `framing::sample`. The zoom must be settled before the entries are filled, as each
 * entry includes it. `correct` reads from a copy, because a pixel may draw on places already
 * overwritten.
 */
#include "edit/geometry/lens.h"

#include <algorithm>
#include <cmath>

#include "edit/geometry/framing.h"
#include "edit/settings/params.h"
#include "parallel.h"
#include "support/numeric.h"

namespace orvan {
namespace {

// What of the correction's profile and the edit's settings a table uses.
struct Switches {
    // Points into the `LensCorrection` given to `new_table`, so it must not outlive that call.
    const LensFit* fit = nullptr;  // the profile, when it is used
    float distortion = 0;          // D
    float vignetting = 0;          // V
    bool ca = false;
    float manual = 0;              // k
};

struct Radii {
    float red, green, blue;
};

// The source radii of an output radius ρ (half-diagonals, zoom divided out).
Radii source_radii(const Switches& s, float rho) {
    // The manual term comes first, and the profile works on its result. With manual = 1, radius 1
    // reads from 0.9.
    float r = (1 - 0.1f * s.manual * rho * rho) * rho;
    if (s.fit && s.fit->distortion && s.distortion != 0) {
        const auto& c = *s.fit->distortion;
        const float m = s.fit->radius_scale * r;
        const float p = c[0] + c[1] * m + c[2] * m * m + c[3] * m * m * m + c[4] * m * m * m * m;
        // The setting scales how far the profile's factor departs from 1: a factor of 0.98 at
        // strength 0.5 multiplies the radius by 0.99.
        r = r * (1 + s.distortion * (p - 1));
    }
    if (s.fit && s.ca && s.fit->tca) {
        const auto& t = *s.fit->tca;
        const float g = s.fit->radius_scale * r;
        // Green is the reference and keeps its radius; red and blue are scaled relative to it,
        // after distortion.
        return {r * (t[0] + t[1] * g + t[2] * g * g), r, r * (t[3] + t[4] * g + t[5] * g * g)};
    }
    return {r, r, r};
}

bool stays_inside(const Switches& s, const LensTable& t, Point p, float z, float W, float H) {
    const float dx = p.x - t.centre.x, dy = p.y - t.centre.y;
    const float rho = std::hypot(dx, dy) / t.half_diagonal;
    // The optical centre has no direction to move along, and the divisions by rho below would
    // fail.
    if (rho == 0) return true;
    const Radii r = source_radii(s, rho / z);
    for (const float colour : {r.red, r.green, r.blue}) {
        const float x = t.centre.x + dx * (colour / rho), y = t.centre.y + dy * (colour / rho);
        // The 0.01 pixel margin absorbs rounding for border points that map onto themselves. The
        // negated test makes NaN count as outside.
        if (!(x >= -0.01f && x <= W + 0.01f && y >= -0.01f && y <= H + 0.01f)) return false;
    }
    return true;
}

// The zoom (1..2) that keeps every probed border point's sources inside.
float zoom_for(const Switches& s, const LensTable& t, float W, float H) {
    float z = 1.0f;
    const auto probe = [&](Point p) {
        // The zoom only grows from probe to probe: a point that already fits leaves it alone, and
        // one that fails even at `MAX_ZOOM` sets it to that limit.
        if (stays_inside(s, t, p, z, W, H)) return;
        if (!stays_inside(s, t, p, LensTable::MAX_ZOOM, W, H)) {
            z = LensTable::MAX_ZOOM;
            return;
        }
        // lo starts at a zoom that failed and hi at one that passed, and hi only moves to values
        // that pass. The gap is at most 1, so 24 halvings bring it down to float precision.
        float lo = z, hi = LensTable::MAX_ZOOM;
        for (int i = 0; i < 24; ++i) {
            const float mid = (lo + hi) / 2;
            (stays_inside(s, t, p, mid, W, H) ? hi : lo) = mid;
        }
        z = hi;
    };
    for (int i = 0; i < 64; ++i) {
        // f stops at 63/64, so the far ends of the sides are probed after the loop.
        const float f = static_cast<float>(i) / 64;
        probe({W * f, 0});
        probe({W * f, H});
        probe({0, H * f});
        probe({W, H * f});
    }
    for (const Point p : {Point{W, 0}, Point{W, H}, Point{0, H}, Point{W, H}}) probe(p);
    return z;
}

}  // namespace

std::optional<LensTable> LensTable::new_table(const EditParams& params,
                                              const LensCorrection& correction,
                                              std::uint32_t width, std::uint32_t height) {
    Switches s;
    // With the profile off, both strengths become 0 and their polynomials are skipped; `lens_ca`
    // is tested separately.
    const bool profile_on = params.lens_profile >= 0.5f;
    s.distortion = profile_on ? params.lens_distortion : 0.0f;
    s.vignetting = profile_on ? params.lens_vignetting : 0.0f;
    s.ca = params.lens_ca >= 0.5f;
    s.manual = params.lens_manual_distortion;
    if (const auto& fit = correction.fit)
        if ((fit->distortion && s.distortion != 0) || (s.ca && fit->tca) ||
            (fit->vignetting && s.vignetting != 0))
            s.fit = &*fit;
    // The profile is kept only if it holds data for a correction that is switched on, so reaching
    // this return means the picture would stay as it is.
    if (!s.fit && s.manual == 0) return std::nullopt;

    LensTable t;
    const float W = static_cast<float>(std::max<std::uint32_t>(width, 1));
    const float H = static_cast<float>(std::max<std::uint32_t>(height, 1));
    t.centre = {correction.centre.x * W, correction.centre.y * H};
    t.half_diagonal = std::hypot(W, H) * correction.scale * 0.5f;
    // With the centre in the middle and a scale of 1, every corner lies at radius 1; an off-centre
    // axis pushes the farthest one beyond it.
    t.max_radius = 0;
    for (const Point c : {Point{0, 0}, Point{W, 0}, Point{0, H}, Point{W, H}})
        t.max_radius = std::max(
            t.max_radius, std::hypot(c.x - t.centre.x, c.y - t.centre.y) / t.half_diagonal);
    t.zoom = zoom_for(s, t, W, H);

    const bool vignette = s.fit && s.fit->vignetting && s.vignetting != 0;
    for (std::size_t i = 0; i < TABLE_SIZE; ++i) {
        // The small floor keeps entry 0 from dividing 0 by 0; it then holds the scale just beside
        // the centre.
        const float rho = std::max(static_cast<float>(i) / 1023 * t.max_radius, 1e-6f);
        const Radii r = source_radii(s, rho / t.zoom);
        float gain = 1;
        if (vignette) {
            const auto& k = *s.fit->vignetting;
            const float q = (s.fit->crop_ratio * r.green) * (s.fit->crop_ratio * r.green);
            // Brightness is modelled in the squared source radius and raised to minus the
            // strength: 0.5 gives a gain of 2 at strength 1 and about 1.41 at 0.5. The floor of
            // 0.05 limits the gain to 20 at strength 1.
            const float g = 1 + q * (k[0] + q * (k[1] + q * k[2]));
            gain = std::pow(std::max(g, 0.05f), -s.vignetting);
        }
        // Dividing by the radius before zoom folds the zoom into the scales: with no distortion, a
        // zoom of 1.25 stores 0.8.
        t.entries[i] = {r.red / rho, r.green / rho, r.blue / rho, gain};
    }
    return t;
}

std::array<float, 4> LensTable::lookup(float r) const noexcept {
    const float e = numeric::clampf(r / max_radius * 1023, 0, 1023);
    // Stopping at 1022 keeps entry i + 1 inside the table; at the largest radius i is 1022 and t
    // is 1, which gives the last entry.
    const std::size_t i = std::min<std::size_t>(numeric::index_in(e, 1023), 1022);
    const float t = e == e ? e - static_cast<float>(i) : 0.0f;
    const auto& a = entries[i];
    const auto& b = entries[i + 1];
    return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t,
            a[3] + (b[3] - a[3]) * t};
}

std::array<float, 4> LensTable::pixel(const LinearImage& source, float x, float y) const noexcept {
    const float dx = x - centre.x, dy = y - centre.y;
    const auto s = lookup(std::hypot(dx, dy) / half_diagonal);
    const auto at = [&](float scale) {
        return framing::sample(source, centre.x + dx * scale, centre.y + dy * scale);
    };
    const auto g = at(s[1]);
    // Equal scales mean the same source point, so green's sample is reused.
    const float red = s[0] == s[1] ? g[0] : at(s[0])[0];
    const float blue = s[2] == s[1] ? g[2] : at(s[2])[2];
    // The gain applies to the colours only; alpha comes unchanged from green's sample.
    return {red * s[3], g[1] * s[3], blue * s[3], g[3]};
}

namespace lens {

void correct(LinearImage& image, const EditParams& params, const LensCorrection& correction) {
    if (image.pixel_count() == 0) return;
    const auto table = LensTable::new_table(params, correction, image.width, image.height);
    if (!table) return;
    const LinearImage source = image;
    const std::size_t w = image.width;
    parallel::rows(image.height, [&](std::size_t y) {
        float* row = image.pixels.data() + y * w * 4;
        for (std::size_t x = 0; x < w; ++x) {
            const auto p = table->pixel(source, static_cast<float>(x) + 0.5f,
                                        static_cast<float>(y) + 0.5f);
            std::copy(p.begin(), p.end(), row + x * 4);
        }
    });
}

}  // namespace lens
}  // namespace orvan
