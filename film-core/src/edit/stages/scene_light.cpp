/*
 * Converts between linear colours and scene light by interpolating one rising table forwards and
 * searching it backwards. Whole colours pass through a ProPhoto matrix and then channel by channel
 * through the curve and the table.
 */
#include "edit/stages/scene_light.h"

#include <cmath>

#include "color.h"
#include "support/numeric.h"

namespace orvan::scene_light {

float encode(float c) { return color::srgb_encode(c); }

float decode(float v) { return color::srgb_decode(v); }

float level_stops(float v) {
    const float level = v * 255.0f;
    // At v = 1 the added logarithm is 0, so the linear continuation joins the table without a
    // step.
    if (level >= 255.0f) return SCENE_LOG2[255] + std::log2(decode(v));
    const std::size_t i = numeric::index_in(level, 254);
    const float t = level - static_cast<float>(i);
    return SCENE_LOG2[i] + (SCENE_LOG2[i + 1] - SCENE_LOG2[i]) * t;
}

float level_to_scene(float v) {
    if (v <= 0.0f) return 0.0f;
    return std::exp2(level_stops(v));
}

float scene_to_level(float s) {
    if (s <= 0.0f) return 0.0f;
    const float l = std::log2(s);
    if (l >= SCENE_LOG2[255]) return encode(std::exp2(l - SCENE_LOG2[255]));
    if (l <= SCENE_LOG2[0]) return 0.0f;
    // Count the entries at or below l by halving; lo is the last of them.
    std::size_t count = 0;
    // The steps sum to 255, so the index never passes 254. The early returns leave l strictly
    // between the first and last entries, hence lo + 1 is a valid index.
    for (std::size_t step = 128; step > 0; step /= 2)
        if (SCENE_LOG2[count + step - 1] <= l) count += step;
    const std::size_t lo = (count < 1 ? 1 : (count > 255 ? 255 : count)) - 1;
    return (static_cast<float>(lo) + (l - SCENE_LOG2[lo]) / (SCENE_LOG2[lo + 1] - SCENE_LOG2[lo])) /
           255.0f;
}

Rgb mul(const float m[3][3], const Rgb& v) {
    Rgb out;
    for (int r = 0; r < 3; ++r) out[r] = m[r][0] * v[0] + m[r][1] * v[1] + m[r][2] * v[2];
    return out;
}

Rgb to_scene(const Rgb& rgb) {
    Rgb p = mul(SRGB_TO_PROPHOTO, rgb);
    // The clamp comes first because the matrix can give negative channels for strong colours.
    for (float& c : p) c = level_to_scene(encode(std::fmax(c, 0.0f)));
    return p;
}

Rgb from_scene(const Rgb& s) {
    Rgb p;
    for (int k = 0; k < 3; ++k) p[k] = decode(scene_to_level(s[k]));
    return mul(PROPHOTO_TO_SRGB, p);
}

}  // namespace orvan::scene_light
