#pragma once
// The byte records the shaders read (uniform blocks in std140). Each is a
// plain copyable struct whose bytes are uploaded as they lie; the offsets
// are part of the format and a test checks them against the offsets GL
// reports for the shaders' declarations.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "edit/analysis/histogram.h"
#include "film/curve.h"
#include "film/film.h"
#include "film/halation.h"
#include "film/spread.h"
#include "interchange/lut.h"

namespace orvan {
struct DetailPlan;
namespace profile {
struct Ready;
}
}  // namespace orvan

namespace orvan::gpu {

using Vec4 = std::array<float, 4>;

// The bytes of a record, for an upload.
template <class T>
std::span<const std::byte> bytes_of(const T& record) {
    return std::as_bytes(std::span<const T, 1>(&record, 1));
}

// The bytes of a contiguous container's elements, for an upload.
template <class Container>
std::span<const std::byte> bytes_of_vector(const Container& v) {
    return std::as_bytes(std::span(v.data(), v.size()));
}

// Per-render values of the edit pass (the shader's `Frame`, 240 bytes).
struct GpuFrame {
    Vec4 size{};        // width, height, half diagonal, grain scale
    Vec4 lut_info{};    // LUT size n (1 without), 1 for a plain table
    Vec4 lut_min{};     // the LUT's input domain
    Vec4 lut_max{};
    Vec4 halation{};    // colour or halo part, w: 0 off, 1 glow map, 2 halo
    Vec4 effects{};     // diffusion bound, layer spread runs, halo pixels per cell
    Vec4 early{};       // size of the profile's first table (0 = none)
    Vec4 late{};        // the RGB table's amount, encoding, extends, one-dimensional
    Vec4 late_size{};
    std::array<Vec4, 3> late_to{};    // columns
    std::array<Vec4, 3> late_back{};  // columns

    // The frame of a w × h picture without LUT, profile or halation.
    static GpuFrame plain(std::uint32_t width, std::uint32_t height);
    // The same with the LUT's size and domain; a LUT that carries a
    // Lightroom profile is not a plain table (lut_info.y 0).
    static GpuFrame with_lut(std::uint32_t width, std::uint32_t height, const Lut3d* lut);
    // The profile's prepared tables: the early grid's size, the RGB table's
    // amount, encoding, extends and one-dimensional flags, size and matrices
    // (columns). Without an RGB table they stay 0 and the identity.
    void set_profile(const profile::Ready& ready);
};
static_assert(sizeof(GpuFrame) == 240);

// The key under which a plain LUT's texture is kept: 64-bit FNV-1a over
// 32-bit words, the size first, then each entry's red, green and blue bits.
std::uint64_t lut_key(const Lut3d& lut);
// Colours as texels (r, g, b, 1).
std::vector<float> colour_texels(std::span<const Rgb> colours);
// A LUT's entries as texels (r, g, b, 1), red fastest.
std::vector<float> lut_texels(const Lut3d& lut);

// A shader `Curve`: (dmin, dmax, gamma, midpoint), (shadow and highlight
// softness, an extra value, 0).
struct GpuCurve {
    Vec4 a{};
    Vec4 b{};
};

// The film prepared for one render (the shader's `Film`, 4832 bytes).
struct GpuFilm {
    std::array<GpuCurve, 3> layers{};    // b.z: film silver, print silver, 0
    std::array<GpuCurve, 3> paper{};     // b.z: each curve's grey exposure
    std::array<Vec4, 3> interlayer{};    // rows
    Vec4 lights{};                       // printer lights; w: the stock has a light table
    Vec4 settings{};                     // kind (0 slide, 1 negative, 2 unprinted), grain, grain_color, mixes
    std::array<Vec4, 3> sensitivity{};   // rows
    Vec4 table_low{};                    // w: a measured table is used
    Vec4 table_high{};                   // w: the sensitivity is not the identity
    std::array<Vec4, 6> grain_curve{};   // 8 points a layer; all -1 without
    std::array<Vec4, 243> light{};       // the light table, (x, y, z, 0)
    Vec4 more{};                         // print contrast, grain_cloud, flash, own colours
    std::array<Vec4, 3> scan_colours{};  // rows
    std::array<Vec4, 24> curve_fix{};    // 32 points a layer
    std::array<Vec4, 3> curve_fix_at{};  // (from, to, 1, 0), midpoints, ranges

    static GpuFilm of(const Film& film);
};
static_assert(sizeof(GpuFilm) == 4832);

// Three paper curves with each one's grey exposure in b.z.
std::array<GpuCurve, 3> paper_curves_with_grey(const std::array<ChannelCurve, 3>& curves);

// The lens pass's geometry (the shader's `Lens`, 16 bytes).
struct GpuLens {
    float centre_x = 0;       // optical centre, pixels
    float centre_y = 0;
    float half_diagonal = 1;  // pixels per unit radius
    float max_radius = 1;     // largest radius, in half-diagonals

    bool operator==(const GpuLens&) const = default;
};
static_assert(sizeof(GpuLens) == 16);

// One placed spot as the spots pass reads it (32 bytes).
struct GpuSpot {
    float centre_x = 0, centre_y = 0;
    float origin_x = 0, origin_y = 0;
    float radius = 0;
    float feather = 0;
    float opacity = 0;
    float heal = 0;  // above 0.5: heal, else clone

    bool operator==(const GpuSpot&) const = default;
};
static_assert(sizeof(GpuSpot) == 32);

// The spots uniform (8208 bytes): the count, three zero words, 256 slots.
struct GpuSpots {
    static constexpr std::size_t MAX_SPOTS = 256;
    std::uint32_t count = 0;
    std::uint32_t pad[3] = {0, 0, 0};
    std::array<GpuSpot, MAX_SPOTS> spots{};

    // The first 256 spots in their order, the rest zero.
    static GpuSpots of(std::span<const GpuSpot> placed);
};
static_assert(sizeof(GpuSpots) == 8208);

// The masks passes' uniform (the shader's `Local`, 16 bytes).
struct GpuLocal {
    float map_width = 0, map_height = 0;
    float width = 0, height = 0;
};
static_assert(sizeof(GpuLocal) == 16);

// The box blur's radius (the shader's `Blur`, 16 bytes).
struct GpuBlur {
    std::uint32_t radius = 0;
    std::uint32_t pad[3] = {0, 0, 0};
};
static_assert(sizeof(GpuBlur) == 16);

// The halo's cell size and weights (the shader's `Halo`, 1184 bytes):
// weight k = 17 |dy| + |dx|, the last three floats 0.
struct GpuHalo {
    std::uint32_t factor = 1;
    std::uint32_t pad[3] = {0, 0, 0};
    std::array<float, 292> weights{};

    static GpuHalo of(const halation::Halo& halo);
};
static_assert(sizeof(GpuHalo) == 1184);

// A kernel of the layer spread or the film's softness (the shader's
// `Kernel`, 2320 bytes): tap i as (red, green, blue, 0), centre first.
struct GpuKernel {
    static constexpr std::size_t MAX_TAPS = 144;
    std::uint32_t radius = 0;  // taps − 1
    std::uint32_t pad[3] = {0, 0, 0};
    std::array<Vec4, MAX_TAPS> weights{};

    // Only the first 144 taps fit; a kernel has 1 to 144.
    static GpuKernel of(const spread::RgbKernel& kernel);
};
static_assert(sizeof(GpuKernel) == 2320);

// The scan pass's plan (the shader's `Scan`, 16 bytes).
struct GpuScan {
    float sharp_on = 0;
    float sharp_weight = 0;
    float mist_on = 0;
    float mist_share = 0;
};
static_assert(sizeof(GpuScan) == 16);

// The radii of one detail pass (the shader's `Radius`, 16 bytes).
struct GpuRadius {
    std::uint32_t radius = 0;        // box radius, pixels
    std::uint32_t tone = 0;          // tone range 0 or 1; Lightroom's clarity or dehaze when 1
    std::uint32_t mean = 0;          // Lightroom's dark-channel mean radius
    std::uint32_t patch_radius = 0;  // Lightroom's patch radius

    bool operator==(const GpuRadius&) const = default;
};
static_assert(sizeof(GpuRadius) == 16);

// The detail plan as the detail passes read it (the shader's `Detail`,
// 3056 bytes).
struct GpuDetail {
    float chroma_eps = 0;
    float chroma_mix = 0;
    float luma_eps = 0;
    float sharpen_sigma = 0;
    float sharpen_amount = 0;
    float sharpen_threshold = 0;
    float slope_scale = 1;
    std::uint32_t sharpen_kernel = 0;
    std::uint32_t chroma_on = 0;
    std::uint32_t luma_on = 0;
    float clarity_eps = 0;
    float clarity_amount = 0;
    float clarity_mid = 0;
    std::uint32_t clarity_on = 0;
    float texture_eps = 0;
    float texture_amount = 0;
    std::uint32_t texture_on = 0;
    float dehaze_amount = 0;
    float dehaze_eps = 0;
    float clarity_metered = 0;
    Vec4 haze{};                        // the air light, its Rec.709 luminance
    std::array<Vec4, 2> tones{};        // Highlights, Shadows: ε, brightest share, adds the other's, 0
    std::array<float, 256> tone_gains{};  // Highlights' 128 gains, then Shadows'
    Vec4 photo{};                       // metering, share of haze to remove
    std::array<std::uint32_t, 4> photo_on{};  // Highlights or Shadows, Clarity +
    Vec4 photo_air{};
    std::array<Vec4, 4> photo_spans{};  // (lowest, highest, 0, 0) of each curve
    std::array<float, 192> photo_curves{};  // tone base, tone own, clarity base, clarity own
    std::array<float, 256> photo_light{};   // the scene levels

    // The plan of a render with the air light its dehaze uses.
    static GpuDetail of(const DetailPlan& plan, const Rgb& air);
};
static_assert(sizeof(GpuDetail) == 3056);

// The seven radius records of one detail chain, in the order of the
// "box chroma", "box luma", "box clarity", "box texture", "box dehaze" and
// the two "box tone" buffers.
std::array<GpuRadius, 7> detail_radii(const DetailPlan& plan);

// The display pass's options (16 bytes).
struct DisplayOptions {
    std::uint32_t clipping = 0;
    float clip_high = histogram::CLIP_HIGH;
    float clip_low = histogram::CLIP_LOW;
    std::uint32_t pad = 0;
};
static_assert(sizeof(DisplayOptions) == 16);

}  // namespace orvan::gpu
