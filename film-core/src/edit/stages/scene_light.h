#pragma once
// Lightroom's scene light: a ProPhoto RGB value is sRGB-encoded, read as a
// level 0..255 and looked up in a fixed table of log2 scene light. The
// Lightroom-style stages (white balance, vignette, dehaze, tone gains, the
// Exposure curve) work on it. Levels above 1 continue the light linearly
// beyond scene white, so both directions are defined for any light.

#include <array>

namespace orvan {

using Rgb = std::array<float, 3>;

namespace scene_light {

// log2 of the scene light of level i / 255; rises strictly.
inline constexpr std::array<float, 256> SCENE_LOG2 = {
    -10.182f, -9.7549f, -9.3279f, -8.9008f, -8.4917f, -8.1508f, -7.8818f, -7.6414f, -7.4424f,
    -7.258f,  -7.0842f, -6.9344f, -6.7883f, -6.6364f, -6.5052f, -6.3954f, -6.2736f, -6.1637f,
    -6.068f,  -5.9642f, -5.8753f, -5.7875f, -5.7f,    -5.6215f, -5.5477f, -5.4791f, -5.4128f,
    -5.3423f, -5.279f,  -5.2129f, -5.1489f, -5.0956f, -5.0444f, -4.9899f, -4.9394f, -4.8914f,
    -4.8373f, -4.7893f, -4.7401f, -4.6859f, -4.6408f, -4.5997f, -4.5553f, -4.5135f, -4.4751f,
    -4.4361f, -4.3986f, -4.3606f, -4.3174f, -4.279f,  -4.2389f, -4.1966f, -4.1565f, -4.1213f,
    -4.0878f, -4.0552f, -4.0213f, -3.9861f, -3.953f,  -3.9205f, -3.8919f, -3.86f,   -3.826f,
    -3.7915f, -3.7577f, -3.7219f, -3.6889f, -3.6543f, -3.623f,  -3.5963f, -3.5679f, -3.5409f,
    -3.512f,  -3.4831f, -3.4552f, -3.4282f, -3.4023f, -3.3758f, -3.3486f, -3.3199f, -3.2903f,
    -3.2622f, -3.2336f, -3.2028f, -3.1737f, -3.1458f, -3.1189f, -3.0967f, -3.0763f, -3.054f,
    -3.0301f, -3.0053f, -2.9817f, -2.9571f, -2.9333f, -2.9106f, -2.8895f, -2.8665f, -2.8448f,
    -2.8204f, -2.7947f, -2.7704f, -2.7454f, -2.7217f, -2.697f,  -2.6724f, -2.6494f, -2.6266f,
    -2.6063f, -2.5885f, -2.5694f, -2.5505f, -2.53f,   -2.5093f, -2.4883f, -2.4685f, -2.4495f,
    -2.4303f, -2.4121f, -2.3953f, -2.3763f, -2.3573f, -2.3356f, -2.3157f, -2.2957f, -2.2744f,
    -2.2532f, -2.2343f, -2.2118f, -2.1906f, -2.1713f, -2.1505f, -2.1302f, -2.1144f, -2.0956f,
    -2.0812f, -2.0673f, -2.0495f, -2.0321f, -2.0124f, -1.9927f, -1.9778f, -1.9571f, -1.9399f,
    -1.9192f, -1.9021f, -1.8891f, -1.8704f, -1.8549f, -1.8335f, -1.8154f, -1.7923f, -1.7753f,
    -1.7506f, -1.7331f, -1.7102f, -1.6913f, -1.6674f, -1.6505f, -1.6263f, -1.6093f, -1.5907f,
    -1.5767f, -1.5569f, -1.5451f, -1.5248f, -1.5015f, -1.485f,  -1.4606f, -1.4452f, -1.4235f,
    -1.4124f, -1.3948f, -1.3706f, -1.3591f, -1.3396f, -1.3083f, -1.298f,  -1.2733f, -1.2426f,
    -1.2286f, -1.2072f, -1.1704f, -1.1601f, -1.1334f, -1.0999f, -1.0962f, -1.0877f, -1.0703f,
    -1.0525f, -1.0299f, -1.0122f, -0.99f,   -0.9642f, -0.9444f, -0.9196f, -0.9029f, -0.8795f,
    -0.8637f, -0.8381f, -0.8087f, -0.7869f, -0.7559f, -0.7355f, -0.7091f, -0.6748f, -0.6553f,
    -0.6285f, -0.5932f, -0.5806f, -0.5587f, -0.5282f, -0.5107f, -0.4783f, -0.4391f, -0.4296f,
    -0.4103f, -0.3833f, -0.3513f, -0.3176f, -0.2832f, -0.2501f, -0.219f,  -0.1885f, -0.151f,
    -0.1107f, -0.08f,   -0.0478f, -0.0159f, 0.0162f,  0.0495f,  0.0841f,  0.1255f,  0.1677f,
    0.2133f,  0.2664f,  0.3118f,  0.3583f,  0.4082f,  0.4531f,  0.4997f,  0.5476f,  0.6021f,
    0.6727f,  0.7627f,  0.835f,   0.9001f,  0.978f,   1.0825f,  1.1868f,  1.3008f,  1.4438f,
    1.6388f,  1.9498f,  2.3391f,  2.7269f,
};

// Rows; matrix times column vector. Every row sums to 1.
inline constexpr float SRGB_TO_PROPHOTO[3][3] = {
    {0.5293f, 0.33f, 0.1407f}, {0.0984f, 0.8734f, 0.0282f}, {0.0169f, 0.1177f, 0.8654f}};
// Its inverse computed in 32-bit floats.
inline constexpr float PROPHOTO_TO_SRGB[3][3] = {{2.034291f, -0.7272463f, -0.3070446f},
                                                 {-0.2289122f, 1.2318356f, -0.002923295f},
                                                 {-0.008593195f, -0.1533355f, 1.1619288f}};
// The same rounded to six decimals, as the shaders use it.
inline constexpr float PROPHOTO_TO_SRGB_ROUNDED[3][3] = {{2.034291f, -0.727246f, -0.307045f},
                                                         {-0.228912f, 1.231835f, -0.002923f},
                                                         {-0.008593f, -0.153336f, 1.161929f}};

// The sRGB curve of color.h, not clamped (values above 1 follow the same
// formulas).
float encode(float linear);
float decode(float level);

// 2^SCENE_LOG2[255].
inline float scene_white() { return 6.620316f; }

// Scene stops of a level above 0: linear in log2 between table entries,
// SCENE_LOG2[255] + log2(decode(v)) from level 1 on.
float level_stops(float level);

// One channel: 0 at or below level 0.
float level_to_scene(float level);
// One channel: 0 for light at or below 0 and at or below the darkest entry.
float scene_to_level(float light);

// Linear sRGB to scene light of the ProPhoto channels (negative ProPhoto
// parts are dropped) and back (nothing clamped).
Rgb to_scene(const Rgb& rgb);
Rgb from_scene(const Rgb& scene);

Rgb mul(const float m[3][3], const Rgb& v);

}  // namespace scene_light
}  // namespace orvan
