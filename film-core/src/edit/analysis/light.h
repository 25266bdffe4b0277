#pragma once
// The photo's light: linear ProPhoto RGB put through the 256 scene levels of
// the photo-rules model by a curve that keeps hue. With the film off,
// Highlights, Shadows, Clarity + and Dehaze + work in it. Every function is
// pure, single precision and allocation-free; the shaders carry the same
// functions with `photo_` in front, with the same constants and order.

#include <array>

namespace orvan {

using Rgb = std::array<float, 3>;

namespace photo_map {

inline constexpr std::size_t PHOTO_LEVELS = 256;
// ProPhoto luminance weights of the photo's light.
inline constexpr Rgb LUMINANCE = {0.2880402f, 0.7118741f, 0.0000857f};
// The lowest tone, in stops.
inline constexpr float DARKEST = -14.0f;

enum class Direction { forward, back };

// One linear ProPhoto channel into the photo's light: values at or above 1
// unchanged, otherwise its sRGB-encoded position read through the levels.
float light(float v);
// The inverse of `light`.
float from_light(float l);
// `from_light` going back, `light` going forward.
float curve(float v, Direction direction);

// The colour (negative channels as 0) with `curve` applied to its largest
// and smallest channels, sampled slightly inwards and solved back, and the
// middle channel kept at its relative place between them, so hue and channel
// order are kept.
Rgb hue_tone(const Rgb& colour, Direction direction = Direction::forward);
inline Rgb hue_tone_back(const Rgb& colour) { return hue_tone(colour, Direction::back); }

// Linear sRGB into the photo's light, and back (the six-decimal inverse
// matrix; nothing clamped, so channels may come back negative).
Rgb to_photo(const Rgb& srgb);
Rgb from_photo(const Rgb& light);

// The tone of a colour in the photo's light, in stops: log2 of its
// luminance (at least 1e-12) plus `metered`, at least DARKEST.
float tone_of(const Rgb& light, float metered);

// Two linear colours mixed on display levels: each channel sRGB-encoded
// (negatives as 0, no upper clamp), a × (1 − share) + b × share, decoded.
Rgb blend(const Rgb& a, const Rgb& b, float share);

}  // namespace photo_map
}  // namespace orvan
