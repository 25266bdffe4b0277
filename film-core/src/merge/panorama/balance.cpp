/*
 * Finds one gain per photo that evens out brightness where photos overlap. overlap_stats walks a
 * grid of canvas directions, reads each photo's thumbnail there through sample_brightness and sums
 * the readings by pair; balance_gains then solves for the gains by least squares.
 */
#include "merge/panorama/balance.h"

#include <algorithm>
#include <cmath>

#include "edit/geometry/framing.h"

namespace orvan::panorama {
namespace {

// Light this bright in any channel is clipped, or nearly, and says nothing
// about the exposure.
constexpr float kClipped = 0.9f;
constexpr float kLeastGain = 0.25f;
constexpr float kMostGain = 4.0f;

}  // namespace

// The floor of 1 matters on small canvases, where the root truncates to 0 and the sampling loops
// would not advance.
std::size_t balance_step(std::uint32_t width, std::uint32_t height) noexcept {
    const double pixels = static_cast<double>(width) * static_cast<double>(height);
    return std::max<std::size_t>(1, static_cast<std::size_t>(std::sqrt(pixels / kBalanceSamples)));
}

std::optional<double> sample_brightness(const PhotoFeatures& photo, const geometry::Pose& pose,
                                        double f, const geometry::Vec3& d) {
    const geometry::Vec3 c = geometry::times(pose.rotation, d);
    // Directions behind the camera would project mirrored into the picture; the negated test also
    // turns away NaN.
    if (!(c[2] > 1e-9)) return std::nullopt;
    const double px = pose.cx + f * c[0] / c[2];
    const double py = pose.cy + f * c[1] / c[2];
    // Position and f are in full-size pixels; only the thumbnail lookup divides by the factor.
    if (!(px >= 0 && px < photo.width && py >= 0 && py < photo.height)) return std::nullopt;
    const double t = photo.thumbnail_factor;
    const auto s =
        framing::sample(photo.thumbnail, static_cast<float>(px / t), static_cast<float>(py / t));
    if (!(std::max({s[0], s[1], s[2]}) < kClipped)) return std::nullopt;
    return 0.2126 * s[0] + 0.7152 * s[1] + 0.0722 * s[2];
}

// Photos reading 0.2 and 0.4 in their overlap get gains of about 1.33 and 0.67, bringing both to
// about 0.27. The pull towards 1 rules out the trivial answer of all gains 0.
std::vector<float> balance_gains(const OverlapTable& table) {
    const std::size_t n = table.n;
    double first = 0, count = 0;
    for (const auto& c : table.cells) first += c[0], count += c[2];
    const double mean = first / std::max(1.0, count);
    // The tolerance is a tenth of the mean brightness; its floor keeps the division by v finite
    // when the overlaps are black.
    const double sigma = 0.1 * std::max(mean, 1e-6);
    const double v = sigma * sigma;

    // The normal equations of Σ N ((g_p Ī_pq − g_q Ī_qp)² / σ² + (1 − g_p)²).
    std::vector<double> a(n * n, 0.0), b(n, 0.0);
    for (std::size_t p = 0; p < n; ++p)
        for (std::size_t q = 0; q < n; ++q) {
            const auto& cell = table.at(p, q);
            const double samples = cell[2];
            if (p == q || samples < 1) continue;
            const double ip = cell[0] / samples, iq = cell[1] / samples;
            a[p * n + p] += samples * (ip * ip / v + 1);
            a[p * n + q] -= samples * ip * iq / v;
            b[p] += samples;
        }
    // A photo without overlaps has an all-zero row, which would make the system singular; this row
    // says its gain is 1.
    for (std::size_t p = 0; p < n; ++p)
        if (a[p * n + p] == 0.0) a[p * n + p] = 1, b[p] = 1;

    std::vector<float> gains(n, 1.0f);
    // The solution is read back from b; if solving fails, all gains stay at 1.
    if (n == 0 || !geometry::solve(a, b, n)) return gains;
    double sum = 0;
    for (double g : b) sum += g;
    // Dividing by the mean centres the gains on 1 before the limits apply, so the picture as a
    // whole is not darkened.
    const double mean_gain = sum / static_cast<double>(n);
    for (std::size_t p = 0; p < n; ++p)
        gains[p] = std::clamp(static_cast<float>(b[p] / mean_gain), kLeastGain, kMostGain);
    return gains;
}

// poses is indexed alongside photos, so it needs an entry for each of them.
std::vector<float> overlap_stats(std::span<const geometry::Pose> poses, double f,
                                 std::span<const PhotoFeatures> photos, const CanvasFrame& canvas) {
    const std::size_t n = photos.size();
    OverlapTable table(n);
    const std::size_t step = balance_step(canvas.width, canvas.height);
    std::vector<std::optional<double>> seen(n);
    for (std::size_t y = 0; y < canvas.height; y += step)
        for (std::size_t x = 0; x < canvas.width; x += step) {
            const geometry::Vec3 d = canvas.direction(x, y);
            for (std::size_t i = 0; i < n; ++i)
                seen[i] = sample_brightness(photos[i], poses[i], f, d);
            for (std::size_t p = 0; p < n; ++p) {
                if (!seen[p]) continue;
                for (std::size_t q = 0; q < n; ++q) {
                    // Each pair is entered in both orders with the sums swapped, since
                    // balance_gains builds row p from the cells (p, q) alone.
                    if (q == p || !seen[q]) continue;
                    auto& cell = table.at(p, q);
                    cell[0] += *seen[p];
                    cell[1] += *seen[q];
                    cell[2] += 1;
                }
            }
        }
    return balance_gains(table);
}

}  // namespace orvan::panorama
