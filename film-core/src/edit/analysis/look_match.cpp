// What every look match shares (colours, settings and their vector, the
// fit, the resampling) and the match of the same photo, edited elsewhere.

#include "edit/analysis/look_match.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "color.h"
#include "controls.h"
#include "edit/analysis/lab.h"
#include "edit/analysis/look_match_parts.h"
#include "linear_image.h"
#include "parallel.h"
#include "support/numeric.h"

namespace orvan::look_match {
namespace {

// The size limit for the fit's working copy, and the limit handed to each pass of the search.
constexpr std::uint32_t kSettingsFitSize = 128;
constexpr std::size_t kSettingsFitRounds = 600;
// A display value from which a channel counts as clipped. Pixels that reach it in the reference or
// in the trial render are left out of the mean, as their true colour is lost.
constexpr float kClipped = 0.99f;
constexpr float kDegrees = 180.0f / std::numbers::pi_v<float>;

// The Lab function of a ratio to the white.
float lab_f(float t) { return t > 0.008856f ? std::cbrt(t) : 7.787f * t + 16.0f / 116.0f; }

// A tone pair's vector from its hue in degrees and its strength.
std::pair<float, float> tone_pair(float hue, float strength) {
    const float radians = hue / kDegrees;
    return {strength * std::cos(radians), strength * std::sin(radians)};
}

// A tone pair's hue in 0..360 and strength at most 1. Adding +0 turns a
// −0 into +0, so that a pair at the origin (a tone of strength 0, whatever
// its hue) comes back as hue 0, not atan2(−0, −0) = −180°.
std::pair<float, float> hue_strength(double x, double y) {
    const float fx = static_cast<float>(x) + 0.0f, fy = static_cast<float>(y) + 0.0f;
    // atan2 gives −180..180 degrees, so a negative angle moves up one turn: −90 becomes 270.
    float hue = std::fmod(std::atan2(fy, fx) * kDegrees, 360.0f);
    if (hue < 0) hue += 360.0f;
    return {hue, std::min(std::hypot(fx, fy), 1.0f)};
}

}  // namespace

std::string framing_error(std::uint32_t photo_width, std::uint32_t photo_height,
                          std::uint32_t reference_width, std::uint32_t reference_height) {
    return fmt::format("not the same framing ({}×{} vs {}×{}): use \"different photo\" instead",
                       photo_width, photo_height, reference_width, reference_height);
}

bool same_framing(const LinearImage& photo, const LinearImage& reference) {
    const auto ratio = [](const LinearImage& i) {
        return static_cast<float>(i.width) /
               static_cast<float>(std::max<std::uint32_t>(i.height, 1));
    };
    // Compares aspect ratios only, not sizes: 6000×4000 matches 1500×1000, while 3:2 against 4:3
    // is off by 12.5 % and fails. A side of 0 in the reference can make this a division by zero,
    // so match_edited rejects empty pictures first.
    return std::abs(ratio(photo) / ratio(reference) - 1.0f) < 0.02f;
}

// ---- Colours ----

Rgb display_colour(const Rgb& linear) {
    Rgb out;
    for (int c = 0; c < 3; ++c) {
        const float v = linear[c] > 0.0f ? std::min(linear[c], 1.0f) : 0.0f;  // NaN as 0
        out[c] = color::srgb_encode(v);
    }
    return out;
}

std::vector<Rgb> display_colours(const LinearImage& image) {
    const float* px = image.pixels.data();
    // One colour per pixel in pixel order, with alpha dropped. The comparisons below pair pixels
    // by this index.
    return parallel::map(image.pixel_count(), [&](std::size_t i) {
        return display_colour({px[4 * i], px[4 * i + 1], px[4 * i + 2]});
    });
}

// Takes display values, so each channel is decoded to linear light first. This single-precision
// Lab serves the fit's cost; the figures reported to the user go through lab::of in
// shown_difference.
Lab lab(const Rgb& display) {
    const float r = color::srgb_decode(display[0]);
    const float g = color::srgb_decode(display[1]);
    const float b = color::srgb_decode(display[2]);
    const float x = (0.4124f * r + 0.3576f * g + 0.1805f * b) / 0.9505f;
    const float y = 0.2126f * r + 0.7152f * g + 0.0722f * b;
    const float z = (0.0193f * r + 0.1192f * g + 0.9505f * b) / 1.089f;
    const float fx = lab_f(x), fy = lab_f(y), fz = lab_f(z);
    return {116.0f * fy - 16.0f, 500.0f * (fx - fy), 200.0f * (fy - fz)};
}

// Plain straight-line distance in Lab, much less work per pixel than CIEDE2000, which matters
// because the fit evaluates it for the whole working copy on each trial.
float difference(const Lab& x, const Lab& y) {
    const float dl = x.l - y.l, da = x.a - y.a, db = x.b - y.b;
    return std::sqrt(dl * dl + da * da + db * db);
}

// ---- Settings ----

EditParams without_detail(const EditParams& settings) {
    // Grain, sharpening and noise reduction are not in the look vector, so the fit cannot change
    // them. Zeroing them keeps their texture out of the per-pixel comparison; with_detail_of puts
    // the user's values back afterwards.
    EditParams p = settings;
    p.grain_amount = p.sharpen_amount = p.noise_luma = p.noise_chroma = 0;
    return p;
}

EditParams with_detail_of(EditParams fitted, const EditParams& input) {
    fitted.grain_amount = input.grain_amount;
    fitted.sharpen_amount = input.sharpen_amount;
    fitted.noise_luma = input.noise_luma;
    fitted.noise_chroma = input.noise_chroma;
    return fitted;
}

// The order here must match the indices in to_settings and the entries of LOOK_BOUNDS. Hue and
// strength go in as a point on a plane, so the search meets no jump between 359 and 0 degrees: hue
// 90 at strength 0.5 becomes about (0, 0.5).
LookVector to_vector(const EditParams& p) {
    const auto [sx, sy] = tone_pair(p.shadow_hue, p.shadow_strength);
    const auto [hx, hy] = tone_pair(p.highlight_hue, p.highlight_strength);
    return {p.exposure_ev, p.contrast, p.shadows, p.highlights, p.fade, p.saturation, p.temperature,
            p.tint,        sx,         sy,        hx,           hy,     p.film_amount};
}

// Fields outside the vector keep their values from base. Most entries are clamped, so a trial that
// strays renders like one at the edge, and bounds_and_pull supplies the cost that leads it back.
// Exposure, temperature and tint pass through unclamped.
EditParams to_settings(const EditParams& base, const LookVector& v) {
    const auto f = [&](std::size_t i) { return static_cast<float>(v[i]); };
    EditParams p = base;
    p.exposure_ev = f(0);
    p.contrast = numeric::clampf(f(1), 0.25f, 2.5f);
    p.shadows = numeric::clampf(f(2), -1.0f, 1.0f);
    p.highlights = numeric::clampf(f(3), -1.0f, 1.0f);
    p.fade = numeric::clampf(f(4), 0.0f, 1.0f);
    p.saturation = numeric::clampf(f(5), 0.0f, 2.5f);
    p.temperature = f(6);
    p.tint = f(7);
    std::tie(p.shadow_hue, p.shadow_strength) = hue_strength(v[8], v[9]);
    std::tie(p.highlight_hue, p.highlight_strength) = hue_strength(v[10], v[11]);
    p.film_amount = numeric::clampf(f(12), 0.0f, 1.0f);
    return p;
}

LookVector fit_settings(const LookVector& start, const fit::Cost& cost, std::size_t limit,
                        fit::Calls calls) {
    LookVector steps;
    for (std::size_t i = 0; i < steps.size(); ++i) steps[i] = LOOK_BOUNDS[i].step;
    LookVector v = start;
    // Each pass starts again from the last result with the full step sizes, which lets the search
    // leave a spot where its simplex had shrunk too early. The limit applies to each pass, not to
    // the three together.
    for (int pass = 0; pass < 3; ++pass) v = fit::nelder_mead(cost, v, steps, limit, calls);
    return v;
}

double bounds_and_pull(const LookVector& v, const LookVector& start, double pull) {
    double cost = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const Bound& b = LOOK_BOUNDS[i];
        // How far the value lies beyond its bounds, 0 inside them. Being 0.1 outside costs 1000 ×
        // 0.01 = 10, far more than a typical gain in colour difference.
        const double outside = std::max(b.lower - v[i], 0.0) + std::max(v[i] - b.upper, 0.0);
        // Distance from the start in units of four steps. With a pull of 0.02, a move of eight
        // steps costs 0.02 × 2² = 0.08, so a setting that barely affects the picture stays near
        // where the user had it.
        const double moved = (v[i] - start[i]) / (4 * b.step);
        cost += 1000 * outside * outside + pull * moved * moved;
    }
    return cost;
}

LinearImage resample_to(const LinearImage& image, std::uint32_t width, std::uint32_t height) {
    const std::uint64_t sw = image.width, sh = image.height;
    // The source span [first, last) of output cell i of n over a side of s.
    const auto span = [](std::uint64_t i, std::uint64_t n, std::uint64_t s) {
        // Whole-pixel spans from integer arithmetic: 10 pixels into 4 cells gives [0,2), [2,5),
        // [5,7) and [7,10), with no gap or overlap. The products are 64-bit, so large sides do not
        // overflow.
        const std::uint64_t first = s * i / n;
        // Going up in size, s * (i + 1) / n can equal first; the span then still takes one pixel,
        // so source pixels repeat and the count below is never 0.
        return std::pair{first, std::min(std::max(s * (i + 1) / n, first + 1), s)};
    };
    LinearImage out = LinearImage::zeros(width, height);
    // An empty source has no pixel to average, so the result stays as zeros made it.
    if (sw == 0 || sh == 0) return out;
    const float* src = image.pixels.data();
    parallel::rows(height, [&](std::size_t y) {
        const auto [y0, y1] = span(y, height, sh);
        for (std::size_t x = 0; x < width; ++x) {
            const auto [x0, x1] = span(x, width, sw);
            std::array<float, 4> sum{};
            for (std::uint64_t r = y0; r < y1; ++r)
                for (std::uint64_t c = x0; c < x1; ++c)
                    for (int k = 0; k < 4; ++k) sum[k] += src[4 * (r * sw + c) + k];
            const float count = static_cast<float>((y1 - y0) * (x1 - x0));
            float* o = out.pixels.data() + 4 * (y * width + x);
            for (int k = 0; k < 4; ++k) o[k] = sum[k] / count;
        }
    });
    return out;
}

// Unlike resample_to, this splits source pixels between cells by the share covered, so sizes that
// do not divide evenly bring no uneven boxes. Weights are worked out once per axis and multiplied
// per pixel.
LinearImage area_resample(const LinearImage& image, std::uint32_t width, std::uint32_t height) {
    LinearImage out = LinearImage::zeros(width, height);
    if (image.pixel_count() == 0 || width == 0 || height == 0) return out;
    // Per output cell of n over a side of s: the first source pixel and the
    // share of the cell each covered one takes.
    struct Cell {
        std::size_t first;
        std::vector<float> weights;
    };
    const auto cells = [](std::size_t n, std::size_t s) {
        std::vector<Cell> c(n);
        // The width of one output cell in source pixels. For 3 pixels into 2 cells it is 1.5: the
        // first cell takes pixel 0 with weight 2/3 and pixel 1 with 1/3, the second pixel 1 with
        // 1/3 and pixel 2 with 2/3.
        const double scale = static_cast<double>(s) / static_cast<double>(n);
        for (std::size_t i = 0; i < n; ++i) {
            const double lo = static_cast<double>(i) * scale, hi = lo + scale;
            c[i].first = static_cast<std::size_t>(lo);
            // Rounding can push hi slightly past s, and ceil would then name a pixel beyond the
            // edge; the cap stops that.
            const std::size_t last = std::min(static_cast<std::size_t>(std::ceil(hi)), s);
            for (std::size_t p = c[i].first; p < last; ++p)
                c[i].weights.push_back(
                    static_cast<float>((std::min(hi, static_cast<double>(p + 1)) -
                                        std::max(lo, static_cast<double>(p))) /
                                       scale));
        }
        return c;
    };
    const auto columns = cells(width, image.width), rows = cells(height, image.height);
    const std::size_t sw = image.width;
    const float* src = image.pixels.data();
    parallel::rows(height, [&](std::size_t y) {
        // Each task adds only into its own output row, so rows can run at the same time. The sums
        // rely on the row starting at zero.
        float* o = out.pixels.data() + 4 * y * width;
        for (std::size_t r = 0; r < rows[y].weights.size(); ++r) {
            const float wy = rows[y].weights[r];
            const float* line = src + 4 * (rows[y].first + r) * sw;
            for (std::size_t x = 0; x < width; ++x)
                for (std::size_t c = 0; c < columns[x].weights.size(); ++c) {
                    const float w = wy * columns[x].weights[c];
                    for (int k = 0; k < 4; ++k)
                        o[4 * x + k] += w * line[4 * (columns[x].first + c) + k];
                }
        }
    });
    return out;
}

LinearImage analysis_copy(const LinearImage& picture, std::uint32_t limit) {
    // The size downscale gives; the boxes are resample_to's.
    const std::uint32_t longest = std::max(picture.width, picture.height);
    const std::uint32_t l = std::max<std::uint32_t>(limit, 1);
    // Longest side over limit, rounded up without an addition that could overflow: 4000×3000 at a
    // limit of 512 gives 7 + 1 = 8 and a copy of 500×375.
    const std::uint32_t f = std::max<std::uint32_t>(longest / l + (longest % l ? 1 : 0), 1);
    if (f <= 1 || picture.pixel_count() == 0) return picture;
    return resample_to(picture, std::max(picture.width / f, 1u), std::max(picture.height / f, 1u));
}

// ---- Measuring a result ----

float shown_difference(std::span<const Rgb> a, std::span<const Rgb> b) {
    // Compares only the common length, pair by pair, so both spans must come from the same grid.
    // Empty input gives 0.
    const std::size_t n = std::min(a.size(), b.size());
    const auto of = [](const Rgb& display) {
        Rgb linear;
        for (int k = 0; k < 3; ++k) linear[k] = color::srgb_decode(display[k]);
        return lab::of(linear);
    };
    const double sum =
        parallel::sum(n, [&](std::size_t i) { return lab::delta_e(of(a[i]), of(b[i])); });
    // The mean CIEDE2000 difference. Display colours are decoded to linear light first because
    // lab::of expects that.
    return static_cast<float>(sum / static_cast<double>(std::max<std::size_t>(n, 1)));
}

BeforeAfter measured(const LinearImage& photo, const LinearImage& reference,
                     const EditParams& before, const EditParams& after,
                     const CameraControls& controls, const FilmStock* stock, std::stop_token stop) {
    // On the smaller of the two grids: a reference blown up to the photo's
    // grid lacks the photo's fine detail, which would read as a difference
    // no look can remove.
    const LinearImage copy = analysis_copy(photo, MEASURE_SIZE);
    // Binds to whichever picture has fewer pixels without copying it; both outlive the lambdas
    // that use it.
    const LinearImage& grid = reference.pixel_count() < copy.pixel_count() ? reference : copy;
    const auto shown_on_grid = [&](const LinearImage& image) {
        if (image.width == grid.width && image.height == grid.height) return display_colours(image);
        return display_colours(area_resample(image, grid.width, grid.height));
    };
    const std::vector<Rgb> wanted = shown_on_grid(reference);
    // One renderer, built on the photo's copy, serves both measurements, so before and after
    // differ only in their settings.
    const trials::Renderer renderer = match_renderer(copy, stock, std::move(stop));
    // Detail is zeroed here too, so callers can pass full settings and the figures still describe
    // tone and colour only.
    const auto of = [&](const EditParams& s) {
        return shown_difference(shown_on_grid(renderer.render(controls.apply(without_detail(s)))),
                                wanted);
    };
    return {of(before), of(after)};
}

std::expected<BeforeAfter, std::string> measure_settings(
    const LinearImage& photo, const LinearImage& reference, const EditParams& before,
    const EditParams& after, const CameraControls& controls, const FilmStock* stock) {
    if (photo.pixel_count() == 0) return std::unexpected(std::string(EMPTY_PHOTO));
    if (reference.pixel_count() == 0) return std::unexpected(std::string(EMPTY_REFERENCE));
    // The empty stop token means that this measurement cannot be cancelled, unlike the one in
    // match_edited.
    return trials::run(
        [&] { return measured(photo, reference, before, after, controls, stock, {}); });
}

// ---- Same photo, edited ----

std::vector<std::optional<Lab>> reference_colours(const LinearImage& reference) {
    const std::vector<Rgb> display = display_colours(reference);
    // A clipped pixel becomes an empty entry instead of being removed, so index i still names the
    // same spot in the render.
    return parallel::map(display.size(), [&](std::size_t i) -> std::optional<Lab> {
        const Rgb& d = display[i];
        if (d[0] >= kClipped || d[1] >= kClipped || d[2] >= kClipped) return std::nullopt;
        return lab(d);
    });
}

// The reference must hold an entry for each rendered pixel, since it is indexed without a check
// here; mean_difference compares the sizes first, and match_edited builds both on one grid.
Difference difference_to(const trials::Renderer& renderer,
                         std::span<const std::optional<Lab>> reference, const EditParams& trial) {
    const std::vector<Rgb> shown = display_colours(renderer.render(trial));
    const auto compared = [&](std::size_t i) {
        const Rgb& d = shown[i];
        return reference[i] && d[0] < kClipped && d[1] < kClipped && d[2] < kClipped;
    };
    const double sum = parallel::sum(shown.size(), [&](std::size_t i) {
        return compared(i) ? difference(lab(shown[i]), *reference[i]) : 0.0f;
    });
    // Counted in a second pass with the same test, so the divisor matches exactly the pixels that
    // entered the sum.
    std::size_t count = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) count += compared(i);
    // With nothing to compare the mean is 0, like that of a perfect match; the count is returned
    // with it to tell the two apart.
    return {static_cast<float>(sum / static_cast<double>(std::max<std::size_t>(count, 1))), count};
}

std::expected<Difference, std::string> mean_difference(
    const LinearImage& photo, std::span<const std::optional<Lab>> reference,
    const EditParams& trial, const FilmStock* stock) {
    // Equal counts are all that is checked; the colours must also have been taken on a grid of the
    // photo's width and height.
    if (reference.size() != photo.pixel_count())
        return std::unexpected(std::string("the reference colours do not match the photo"));
    return trials::run(
        [&] { return difference_to(trials::Renderer(photo, nullptr, stock), reference, trial); });
}

std::expected<EditedMatch, std::string> match_edited(const LinearImage& photo,
                                                     const LinearImage& reference,
                                                     const EditParams& settings,
                                                     const CameraControls& controls,
                                                     const FilmStock* stock, std::stop_token stop) {
    // Empty pictures are turned away before the framing test, which divides by their sides.
    if (photo.pixel_count() == 0) return std::unexpected(std::string(EMPTY_PHOTO));
    if (reference.pixel_count() == 0) return std::unexpected(std::string(EMPTY_REFERENCE));
    if (!same_framing(photo, reference))
        return std::unexpected(
            framing_error(photo.width, photo.height, reference.width, reference.height));
    return trials::run([&] {
        // Photo and reference on one grid, so each pixel compares the same spot.
        const LinearImage small = analysis_copy(photo, no_finer_than(reference, kSettingsFitSize));
        // Brings the reference to exactly the working copy's size, as difference_to pairs pixels
        // by index.
        const auto colours = reference_colours(resample_to(reference, small.width, small.height));
        // Without one usable reference colour the trials would have nothing to be compared with,
        // so the match ends before any render.
        if (std::none_of(colours.begin(), colours.end(),
                         [](const auto& c) { return c.has_value(); }))
            throw trials::Ended{std::string(CLIPPED_REFERENCE)};
        const trials::Renderer renderer = match_renderer(small, stock, stop);
        // The trials run without detail, while start comes from the user's settings; the vector
        // holds no detail fields, so both describe the same look.
        const EditParams base = without_detail(settings);
        const LookVector start = to_vector(settings);
        const auto difference_of = [&](const EditParams& s) {
            return difference_to(renderer, colours, controls.apply(s));
        };

        // A check on the starting look: if its render shares no unclipped pixel with the
        // reference, there is no difference to begin from.
        const Difference before = difference_of(base);
        if (before.compared == 0) throw trials::Ended{std::string(CLIPPED_RENDER)};
        // The cost is the mean colour difference plus the penalty for leaving the bounds or the
        // start. It may be called from several threads at once, so the lambda must keep to reading
        // what it captures.
        const LookVector best = fit_settings(
            start,
            [&](const LookVector& v) {
                return difference_of(to_settings(base, v)).mean + bounds_and_pull(v, start, 0.02);
            },
            kSettingsFitRounds, fit::Calls::concurrent);
        // The fit ran on base, whose detail is zero, so the user's grain, sharpening and noise
        // settings are put back before the result is measured or returned.
        const EditParams fitted = with_detail_of(to_settings(base, best), settings);
        // The figures the user reads are the result's own, on the whole
        // working picture, not the fit's cost on its small copy.
        const BeforeAfter shown =
            measured(photo, reference, settings, fitted, controls, stock, stop);
        // Written as a negation so that a NaN also counts as no gain. Without a real improvement
        // the user's own settings come back, with the before figure in both places and the flag
        // false.
        if (!(shown.after < shown.before))
            return EditedMatch{settings, shown.before, shown.before, false};
        return EditedMatch{fitted, shown.before, shown.after, true};
    });
}

}  // namespace orvan::look_match
