#pragma once
// The tone-curve panel (Lightroom's parametric curve or the film's
// parametric spline, and the four point curves) and Lightroom's basic tone
// row (Exposure, Contrast, Whites, Blacks with the film off; Whites and
// Blacks with it on), baked once per render into 3 × 1024 entries of four
// floats. The per-pixel edit only looks values up; the GPU reads the same
// entries as a 1024 × 3 texture.
//
// Row 0: red, green, blue and master curves at level i / 1023. Row 1: the
// basic tone at 2i / 1023 (column 0), the curves-on flag and the basic
// tone's place (columns 1 and 2, read at entry 1024), the contrast column
// (3). Row 2: the photo's scene levels in column 0, the tone-through-light
// and contrast flags in columns 1 and 2 (read at entry 2048).
//
// All curves work on sRGB-encoded ProPhoto RGB, not on linear sRGB.

#include <array>
#include <optional>
#include <span>
#include <vector>

namespace orvan {

struct EditParams;
class Spline;
using Rgb = std::array<float, 3>;
using Texel = std::array<float, 4>;

// Lightroom's parametric tone curve: four regions between three splits,
// each region pulled toward the middle or pushed out in at most two
// monotone passes.
struct ParametricCurve {
    struct Region {
        float p = 0;
        float q = 0;
    };
    std::array<Region, 4> regions;  // shadows, darks, lights, highlights
    float middle = 0;               // the middle split as linear light
    float low_end = 0;
    float high_end = 0;

    // None when all four region values are 0.
    static std::optional<ParametricCurve> from(const EditParams& p);
    // A level in 0..1 (input clamped to 0..1); 0 and 1 stay.
    float at(float level) const;
};
using LightroomParametric = ParametricCurve;

class CurveTable {
  public:
    static constexpr std::size_t ROW = 1024;
    static constexpr float STEP = 1.0f / 1023.0f;
    static constexpr float BASIC_RANGE = 2.0f;
    static constexpr int TONE_FIRST = 1;
    static constexpr int TONE_AFTER_FILM = 2;
    static constexpr std::size_t TONE_COLUMN = 0;
    static constexpr std::size_t CONTRAST_COLUMN = 3;

    // None when neither the curves nor the basic tone change the picture.
    static std::optional<CurveTable> from(const EditParams& p);

    // Appends one row of four floats per level i × step, i in [first, last).
    static void fill_rows(std::vector<Texel>& rows, std::size_t first, std::size_t last, float step,
                          const ParametricCurve* parametric, const Spline* film_spline,
                          const Spline* red, const Spline* green, const Spline* blue,
                          const Spline* master);

    std::span<const Texel> entries() const { return entries_; }

    float lookup(float v, std::size_t column) const;
    float basic_lookup(float v, std::size_t column) const;
    float tone_light(float light) const;
    Rgb display_tone(const Rgb& rgb, std::size_t column) const;

    // The basic tone row at its place (TONE_FIRST on the scene light,
    // TONE_AFTER_FILM after the film); unchanged at any other place.
    Rgb basic_tone(const Rgb& rgb, int place) const;
    // The point curves, hue kept by the master curve; light above 1 keeps
    // its excess. Unchanged when no curve is on.
    Rgb apply(const Rgb& rgb) const;

    int place() const { return static_cast<int>(entries_[ROW][2]); }

  private:
    std::vector<Texel> entries_;
};

namespace curves {

// The curve on a colour keeping its hue: the largest and smallest channels
// through the curve, the middle one re-placed between them (each channel on
// its own for a grey within 1e-6).
template <class Curve>
Rgb rgb_tone(const Rgb& c, Curve&& curve) {
    int hi = 0, lo = 0;
    for (int k = 1; k < 3; ++k) {
        if (c[k] > c[hi]) hi = k;
        if (c[k] < c[lo]) lo = k;
    }
    if (!(c[hi] - c[lo] >= 1e-6f)) return {curve(c[0]), curve(c[1]), curve(c[2])};
    const int mid = 3 - hi - lo;
    Rgb out;
    out[hi] = curve(c[hi]);
    out[lo] = curve(c[lo]);
    out[mid] = out[lo] + (out[hi] - out[lo]) * (c[mid] - c[lo]) / (c[hi] - c[lo]);
    return out;
}

// A level brightened or darkened by a gain in scene light (0 at or below 0).
float level_with_gain(float level, float gain);

}  // namespace curves
}  // namespace orvan
