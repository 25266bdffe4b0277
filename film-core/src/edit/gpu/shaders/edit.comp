// The edit pass (module "edit"): every per-pixel operation of the CPU's
// per-pixel edit (edit/pipeline/pixel.cpp) in the same order, one
// invocation a pixel. Entry `main` writes the finished pixel to dst; entry
// `film_densities` writes the film layers' densities of the light on the
// film, the first half of the interlayer spread, whose blurs come back here
// as layers_far and layers_spot. Each function carries the name of the CPU
// function it mirrors; the CPU is the reference and both change together.
// The photo-map functions (photo_map.glsl) follow this text; their
// prototypes are below.

layout(std140, binding = 0) uniform ParamsBlock { EditParams params; };
layout(std140, binding = 1) uniform FrameBlock { Frame frame; };
layout(std140, binding = 2) uniform FilmBlock { Film film; };
layout(binding = 3) uniform sampler2D src;
layout(binding = 4) uniform sampler2D glow;
layout(binding = 7) uniform sampler2D diffusion_map;
layout(binding = 8) uniform sampler2D curve_table;
layout(binding = 9) uniform sampler3D early_table;
#if defined(ENTRY_main)
layout(binding = 5) uniform sampler3D lut;
layout(binding = 6, rgba32f) uniform writeonly image2D dst;
layout(binding = 10) uniform sampler3D print_table;
layout(binding = 11) uniform sampler2D layers_far;
layout(binding = 13) uniform sampler2D layers_spot;
#endif
#if defined(ENTRY_film_densities)
layout(binding = 12, rgba32f) uniform writeonly image2D layers_out;
#endif

// The curve table's columns and places (CurveTable).
const int TONE_COLUMN = 0;
const int CONTRAST_COLUMN = 3;
const float BASIC_RANGE = 2.0;
const float TONE_FIRST = 1.0;
const float TONE_AFTER_FILM = 2.0;

vec3 photo_hue_tone(vec3 colour, bool back);
float photo_from_light(float l);

// ---- Small helpers with the CPU's arithmetic ----

// std::fmod: the remainder with the sign of x.
float fmod_c(float x, float y) { return x - y * trunc(x / y); }

// A power that is 1 for an exponent of 0 (0^0, as the C library gives it)
// and 0 for a base at or below 0 otherwise.
float cpow(float x, float y) { return y == 0.0 ? 1.0 : spow(x, y); }

// numeric::saturate<int32>: NaN 0, the ends of the range beyond it.
int saturate_int(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return int(0x80000000u);
    return int(v);
}

// Wrapping additions of signed cell indices.
int wrap_add(int a, int b) { return int(uint(a) + uint(b)); }

vec3 max3(vec3 v, float m) { return vec3(max(v.x, m), max(v.y, m), max(v.z, m)); }
float largest(vec3 v) { return max(max(v.x, v.y), v.z); }
float smallest(vec3 v) { return min(min(v.x, v.y), v.z); }

// scene_light::mul of the rows of a 3 x 3 matrix.
vec3 times_rows(vec4 r0, vec4 r1, vec4 r2, vec3 v) {
    return vec3(r0.x * v.x + r0.y * v.y + r0.z * v.z, r1.x * v.x + r1.y * v.y + r1.z * v.z,
                r2.x * v.x + r2.y * v.y + r2.z * v.z);
}

// color::rgb_to_hsv, hue in degrees.
vec3 rgb_to_hsv(vec3 c) {
    float mx = max(max(c.x, c.y), c.z);
    float mn = min(min(c.x, c.y), c.z);
    float delta = mx - mn;
    float hue = 0.0;
    if (delta > 0.0) {
        if (mx == c.x) {
            float h = fmod_c((c.y - c.z) / delta, 6.0);
            if (h < 0.0) h += 6.0;
            hue = 60.0 * h;
        } else if (mx == c.y) {
            hue = 60.0 * ((c.z - c.x) / delta + 2.0);
        } else {
            hue = 60.0 * ((c.x - c.y) / delta + 4.0);
        }
    }
    return vec3(hue, mx > 0.0 ? delta / mx : 0.0, mx);
}

// ---- Noise (film::grain, shared by every grain and the light leak) ----

// film::grain::hash_bits
uint hash_bits(int ix, int iy) {
    uint h = (uint(ix) * 0x8da6b343u) ^ (uint(iy) * 0xd8163841u);
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

float byte_sum(uint bits) {
    return float((bits & 0xffu) + ((bits >> 8) & 0xffu) + ((bits >> 16) & 0xffu) + (bits >> 24));
}

// film::grain::bell, effects::grid_noise
float bell(uint bits) { return (byte_sum(bits) - 510.0) / 147.80054; }
float grid_noise(int ix, int iy) { return (byte_sum(hash_bits(ix, iy)) - 510.0) / 147.8; }

// pipeline::hash2: the hash as a float over 2^32, to -1..1.
float hash2(int ix, int iy) { return float(hash_bits(ix, iy)) * 2.3283064365386963e-10 * 2.0 - 1.0; }

// film::grain::value_noise
float value_noise(float x, float y) {
    float x0 = floor(x), y0 = floor(y);
    float fx = x - x0, fy = y - y0;
    int ix = saturate_int(x0), iy = saturate_int(y0);
    int ix1 = wrap_add(ix, 1), iy1 = wrap_add(iy, 1);
    float top = lerp(hash2(ix, iy), hash2(ix1, iy), fx);
    float bottom = lerp(hash2(ix, iy1), hash2(ix1, iy1), fx);
    return lerp(top, bottom, fy);
}

// film::grain::clumping
float clumping(float gx, float gy, float k) {
    if (!(k > 0.0)) return 1.0;
    float coarse = value_noise(gx * 0.5 + 4057.0, gy * 0.5 + 2903.0) / VALUE_NOISE_STD;
    float c = k * 1.0;
    return (1.0 + c * coarse) / sqrt(1.0 + c * c);
}

// effects::rough_noise
float rough_noise(float gx, float gy, float roughness) {
    float base = value_noise(gx, gy);
    float k = (clamp(roughness, 0.0, 1.0) - 0.5) * 2.0;
    if (k == 0.0) return base;
    if (k > 0.0) return base * clumping(gx, gy, k);
    float fine = value_noise(gx * 2.0 + 5003.0, gy * 2.0 + 3001.0);
    float e = -k * 0.5;
    return (base * (1.0 - e) + fine * e) / sqrt((1.0 - e) * (1.0 - e) + e * e);
}

// ---- The light on the film ----

// pipeline::DiffusionKind and pipeline::diffuse
bool diffuses() { return params.diffusion_amount != 0.0 && params.diffusion_radius > 0.0; }

vec3 diffuse(vec3 rgb, float diffused) {
    if (!diffuses()) return rgb;
    vec3 kind = diffusion_kind(params);
    float k = clamp(params.diffusion_amount * DIFFUSION_SCATTER * kind.z, 0.0, 1.0);
    vec3 tint = diffusion_tint(params);
    float scattered = diffused * k;
    float keep = 1.0 - k;
    if (kind.x != 0.0) {
        float lum = luma(rgb);
        float part = lum > 0.0 ? max(lum - kind.x, 0.0) / lum : 0.0;
        keep = 1.0 - k * part;
    }
    return rgb * keep + tint * scattered;
}

// profile::Grid::at over a 3-D texture of size n: tetrahedral, the walk
// from the near corner to the far one along the axes in order of their
// fractions (largest first, strict comparisons).
vec3 grid_at(sampler3D table, int n, vec3 v) {
    ivec3 i;
    vec3 f;
    for (int c = 0; c < 3; ++c) {
        float p = clamp(v[c], 0.0, 1.0) * float(n - 1);
        i[c] = index_in(floor(p), 0, n - 2);
        f[c] = p - float(i[c]);
    }
    ivec3 order;
    if (f.x > f.y) {
        if (f.y > f.z) order = ivec3(0, 1, 2);
        else if (f.x > f.z) order = ivec3(0, 2, 1);
        else order = ivec3(2, 0, 1);
    } else {
        if (f.z > f.y) order = ivec3(2, 1, 0);
        else if (f.z > f.x) order = ivec3(1, 2, 0);
        else order = ivec3(1, 0, 2);
    }
    ivec3 walk = ivec3(0);
    vec3 p000 = load3(table, i).rgb;
    walk[order.x] = 1;
    vec3 a = load3(table, i + walk).rgb;
    walk[order.y] = 1;
    vec3 b = load3(table, i + walk).rgb;
    vec3 p111 = load3(table, i + ivec3(1)).rgb;
    float f1 = f[order.x], f2 = f[order.y], f3 = f[order.z];
    return p000 + f1 * (a - p000) + f2 * (b - a) + f3 * (p111 - b);
}

// profile::Ready::apply_early: the profile's early grid on the light; what
// lies above 1 in ProPhoto passes around it.
vec3 profile_early(vec3 rgb) {
    int n = int(frame.early.x);
    if (n < 2) return rgb;
    vec3 p = max3(SRGB_TO_PROPHOTO * rgb, 0.0);
    vec3 inside = min(p, vec3(1.0));
    vec3 looked = grid_at(early_table, n, linear_to_srgb3(inside));
    vec3 light = srgb_to_linear3(looked) + (p - inside);
    return PROPHOTO_TO_SRGB * light;
}

// pipeline::to_perceptual, from_perceptual
vec3 to_perceptual(vec3 c) { return vec3(spow(c.x, 0.45454544), spow(c.y, 0.45454544), spow(c.z, 0.45454544)); }
vec3 from_perceptual(vec3 c) { return vec3(spow(c.x, 2.2), spow(c.y, 2.2), spow(c.z, 2.2)); }

// pipeline::bands_around: the band whose range holds the hue, the next
// band and the share of the way between their starts.
vec3 bands_around(float hue) {
    for (int i = 0; i < 8; ++i) {
        float start = COLOR_BAND_HUES[i];
        float end = i + 1 < 8 ? COLOR_BAND_HUES[i + 1] : 360.0;
        if (hue >= start && hue < end) return vec3(float(i), float((i + 1) % 8), (hue - start) / (end - start));
    }
    return vec3(0.0, 1.0, 0.0);
}

vec4 band(int i) { return params.bands[i]; }

// pipeline::blend_bands of the pair
vec4 blend_bands(vec3 pair) {
    vec4 a = band(int(pair.x)), b = band(int(pair.y));
    return a + (b - a) * pair.z;
}

// pipeline::any_band_set
bool any_band_set() {
    for (int i = 0; i < 8; ++i) {
        vec4 b = band(i);
        if (b.x != 0.0 || b.y != 0.0 || b.z != 0.0 || b.w != 0.0) return true;
    }
    return false;
}

// pipeline::color_mixer
vec3 color_mixer(vec3 rgb) {
    if (!any_band_set()) return rgb;
    vec3 hsv = rgb_to_hsv(to_perceptual(rgb));
    if (hsv.z <= 0.0 || hsv.y == 0.0) return rgb;
    vec4 b = blend_bands(bands_around(hsv.x));
    float w = smooth_step(0.0, 0.25, hsv.y);
    float lightness = clamp((hsv.z - 0.5) * 2.0, -1.0, 1.0);
    float hue = hsv.x + (b.x + b.w * lightness) * w;
    float sat = clamp(hsv.y * (1.0 + b.y * w), 0.0, 1.0);
    vec3 mixed = from_perceptual(hsv_to_rgb(vec3(hue, sat, hsv.z)));
    float gain = exp2(b.z * w * hsv.y);
    return mixed * gain;
}

// pipeline::orvan_mixer
vec3 orvan_mixer(vec3 rgb) {
    float lr = clamp(params.lightroom_mixer, 0.0, 1.0);
    if (lr == 0.0) return color_mixer(rgb);
    if (lr == 1.0) return rgb;
    vec3 mixed = color_mixer(rgb);
    return mixed * (1.0 - lr) + rgb * lr;
}

// black_white::band_weight, saturation_pull, lighten_or_darken
float gray_band_weight(int i, float hue) {
    float from_centre = fmod_c(hue - GRAY_CENTRE[i] + 540.0, 360.0) - 180.0;
    float reach = from_centre >= 0.0 ? GRAY_RIGHT[i] : GRAY_LEFT[i];
    float t = clamp((abs(from_centre) - GRAY_FLAT[i]) / (reach - GRAY_FLAT[i]), 0.0, 1.0);
    float c = cos(t * 1.5707964);
    return c * c;
}

float saturation_pull(float s) {
    if (s < GRAY_SAT_KNEE) return s * pow(GRAY_SAT_KNEE, GRAY_SAT_POWER - 1.0);
    return spow(s, GRAY_SAT_POWER);
}

float lighten_or_darken(float grey, float stops) {
    if (stops >= 0.0)
        return grey * (1.0 + (exp2(stops) - 1.0) * cpow(1.0 - clamp(grey, 0.0, 1.0), GRAY_ROLLOFF));
    return grey * cpow(max(1.0 + stops * 0.6931472 / GRAY_DARKEN_POWER, 0.0), GRAY_DARKEN_POWER);
}

// black_white::black_and_white
vec3 black_and_white(vec3 rgb) {
    float grey = GRAY_LUMA.x * rgb.x + GRAY_LUMA.y * rgb.y + GRAY_LUMA.z * rgb.z;
    vec3 pro = SRGB_TO_PROPHOTO * rgb;
    pro = vec3(spow(pro.x, 1.0 / GRAY_HUE_GAMMA), spow(pro.y, 1.0 / GRAY_HUE_GAMMA), spow(pro.z, 1.0 / GRAY_HUE_GAMMA));
    vec3 hsv = rgb_to_hsv(pro);
    if (!(hsv.y > 0.0)) return vec3(grey);
    float mixes[8] = float[8](params.gray_red, params.gray_orange, params.gray_yellow, params.gray_green,
                              params.gray_aqua, params.gray_blue, params.gray_purple, params.gray_magenta);
    float stops = 0.0;
    for (int i = 0; i < 8; ++i) stops += (mixes[i] * GRAY_GAIN[i] + GRAY_STYLE[i]) * gray_band_weight(i, hsv.x);
    stops *= saturation_pull(hsv.y);
    return vec3(lighten_or_darken(grey, stops));
}

// pipeline::mixer_or_black_and_white
vec3 mixer_or_black_and_white(vec3 rgb) {
    float a = clamp(params.monochrome, 0.0, 1.0);
    if (a == 0.0) return orvan_mixer(rgb);
    vec3 grey = black_and_white(rgb);
    if (a == 1.0) return grey;
    vec3 mixed = orvan_mixer(rgb);
    return grey * a + mixed * (1.0 - a);
}

// pipeline::color_chrome
vec3 color_chrome(vec3 rgb, float amount) {
    if (amount == 0.0) return rgb;
    vec3 q = to_perceptual(rgb);
    float top = largest(q);
    float s = top > 0.0 ? (top - smallest(q)) / top : 0.0;
    return rgb * exp2(-amount * s * s);
}

// pipeline::leak_colour, pipeline::light_leak
vec3 leak_colour(float f) {
    float t = clamp(f, 0.0, 1.0);
    return LEAK_FRINGE + (LEAK_CORE - LEAK_FRINGE) * t;
}

vec3 light_leak(float x, float y) {
    float amount = params.leak_amount;
    if (amount == 0.0) return vec3(0.0);
    float width = frame.size.x, height = frame.size.y;
    float u = x / height, v = y / height, aspect = width / height;
    uint s = uint(saturate_int(round_away(params.leak_seed)));
    vec3 sum = vec3(0.0);
    for (int k = 0; k < LEAK_PATCHES; ++k) {
        int row = int(s * 3u + uint(k));
        float r0 = hash2(row, 0) * 0.5 + 0.5;
        float along = 0.1 + 0.8 * (hash2(row, 1) * 0.5 + 0.5);
        float across_size = 0.12 + 0.2 * (hash2(row, 2) * 0.5 + 0.5);
        float along_size = 0.25 + 0.45 * (hash2(row, 3) * 0.5 + 0.5);
        float strength = 0.35 + 0.65 * (hash2(row, 4) * 0.5 + 0.5);
        int edge = int(r0 * 4.0);
        float across, offset;
        if (edge == 0) {
            across = u + 0.05, offset = v - along;
        } else if (edge == 1) {
            across = aspect + 0.05 - u, offset = v - along;
        } else if (edge == 2) {
            across = v + 0.05, offset = u - along * aspect;
        } else {
            across = 1.05 - v, offset = u - along * aspect;
        }
        float a = across / across_size, b = offset / along_size;
        float fall = exp(-(a * a + b * b)) * strength;
        sum += leak_colour(fall) * fall;
    }
    return sum * (amount * LEAK_INTENSITY);
}

// ---- Curve table (CurveTable), read texel by texel ----

int curve_width() { return textureSize(curve_table, 0).x; }
bool has_curves() { return curve_width() >= 2; }
vec4 curve_texel(int i, int row) { return load(curve_table, ivec2(i, row)); }
float curve_place() { return has_curves() ? curve_texel(0, 1).z : 0.0; }

// photo_map's scene level i: row 2 of the table.
float photo_level(int i) { return curve_texel(i, 2).x; }

// CurveTable::lookup: a point curve of row 0.
float curve_lookup(float v, int column) {
    int n = curve_width();
    float pos = clamp(v, 0.0, 1.0) * float(n - 1);
    int i = index_in(floor(pos), 0, n - 2);
    float a = curve_texel(i, 0)[column], b = curve_texel(i + 1, 0)[column];
    return a + (b - a) * (pos - float(i));
}

// CurveTable::basic_lookup: the basic tone row over 0..2; beyond 2 the
// last entry's gain continues in linear light.
float basic_lookup(float v, int column) {
    int n = curve_width();
    if (v >= BASIC_RANGE) {
        float gain = srgb_to_linear(curve_texel(n - 1, 1)[column]) / 4.9538474;
        return linear_to_srgb(srgb_to_linear(v) * gain);
    }
    float pos = max(v, 0.0) * 0.5 * float(n - 1);
    int i = index_in(floor(pos), 0, n - 2);
    float a = curve_texel(i, 1)[column], b = curve_texel(i + 1, 1)[column];
    return a + (b - a) * (pos - float(i));
}

// CurveTable::tone_light: the basic tone through the photo's light.
float tone_light(float light) {
    float a = photo_from_light(light);
    float v = srgb_to_linear(basic_lookup(linear_to_srgb(a), TONE_COLUMN));
    if (v >= 1.0) return v;
    float p = linear_to_srgb(max(v, 0.0)) * 255.0;
    int i = index_in(floor(p), 0, 254);
    float lo = photo_level(i), hi = photo_level(i + 1);
    return lo + (hi - lo) * (p - float(i));
}

// The curves the hue-keeping tone takes: 0..3 the basic row's columns,
// 4 the master point curve, 5 the tone through the photo's light.
float tone_of(int which, float v) {
    if (which < 4) return basic_lookup(v, which);
    if (which == 4) return curve_lookup(v, 3);
    return tone_light(v);
}

// curves::rgb_tone: the largest and smallest channels through the curve,
// the middle one kept at its place between them.
vec3 rgb_tone(vec3 c, int which) {
    int hi = 0, lo = 0;
    for (int k = 1; k < 3; ++k) {
        if (c[k] > c[hi]) hi = k;
        if (c[k] < c[lo]) lo = k;
    }
    if (!(c[hi] - c[lo] >= 1e-6)) return vec3(tone_of(which, c.x), tone_of(which, c.y), tone_of(which, c.z));
    int mid = 3 - hi - lo;
    vec3 toned;
    toned[hi] = tone_of(which, c[hi]);
    toned[lo] = tone_of(which, c[lo]);
    toned[mid] = toned[lo] + (toned[hi] - toned[lo]) * (c[mid] - c[lo]) / (c[hi] - c[lo]);
    return toned;
}

// CurveTable::display_tone
vec3 display_tone(vec3 rgb, int column) {
    vec3 e = linear_to_srgb3(max3(SRGB_TO_PROPHOTO * rgb, 0.0));
    return PROPHOTO_TO_SRGB * srgb_to_linear3(rgb_tone(e, column));
}

// CurveTable::basic_tone at its place.
vec3 basic_tone(vec3 rgb, float place) {
    if (!has_curves() || curve_texel(0, 1).z != place) return rgb;
    if (place == TONE_AFTER_FILM) return display_tone(rgb, TONE_COLUMN);
    vec3 toned = rgb;
    vec4 flags = curve_texel(0, 2);
    if (flags.y != 0.0) {
        vec3 light = photo_hue_tone(SRGB_TO_PROPHOTO * rgb, false);
        toned = PROPHOTO_TO_SRGB * photo_hue_tone(rgb_tone(light, 5), true);
    }
    if (flags.z != 0.0) toned = display_tone(toned, CONTRAST_COLUMN);
    return toned;
}

// CurveTable::apply: the point curves, the hue kept by the master curve.
vec3 point_curves(vec3 rgb) {
    if (!has_curves() || curve_texel(0, 1).y == 0.0) return rgb;
    vec3 pro = max3(SRGB_TO_PROPHOTO * rgb, 0.0);
    vec3 inside = min(pro, vec3(1.0));
    vec3 excess = pro - inside;
    vec3 toned = rgb_tone(linear_to_srgb3(inside), 4);
    vec3 curved = vec3(srgb_to_linear(curve_lookup(toned.x, 0)), srgb_to_linear(curve_lookup(toned.y, 1)),
                       srgb_to_linear(curve_lookup(toned.z, 2))) + excess;
    return PROPHOTO_TO_SRGB * curved;
}

// HaloMap::at: the halo's cell grid read bilinearly at a pixel position.
vec3 halo_at(float x, float y) {
    ivec2 cells = textureSize(glow, 0);
    float per = frame.effects.z;
    float gx = x / per - 0.5, gy = y / per - 0.5;
    float fx0 = floor(gx), fy0 = floor(gy);
    float fx = gx - fx0, fy = gy - fy0;
    int ix = index_in(fx0, -1, cells.x), iy = index_in(fy0, -1, cells.y);
    int lx = clamp(ix, 0, cells.x - 1), hx = clamp(ix + 1, 0, cells.x - 1);
    int ly = clamp(iy, 0, cells.y - 1), hy = clamp(iy + 1, 0, cells.y - 1);
    vec3 a = load(glow, ivec2(lx, ly)).rgb, b = load(glow, ivec2(hx, ly)).rgb;
    vec3 c = load(glow, ivec2(lx, hy)).rgb, d = load(glow, ivec2(hx, hy)).rgb;
    vec3 above = a + (b - a) * fx;
    vec3 below = c + (d - c) * fx;
    return above + (below - above) * fy;
}

// pipeline::halo_change: what the halo adds where the pixel's own light is
// below it, from the pixel's scene light `shown`.
vec3 halo_change(vec3 back, vec3 rgb, vec3 shown) {
    float brightest = largest(rgb);
    float white = clamp((brightest - HALO_WHITE_FROM) / (1.0 - HALO_WHITE_FROM), 0.0, 1.0);
    white = white * white * (3.0 - 2.0 * white);
    vec3 full = shown * exp2(params.halation_lights * white);
    return (back - min(max(back, shown), max(full, shown))) * frame.halation.xyz;
}

// pipeline::light_on_film at pixel `at`, centre (x, y).
vec3 light_on_film(ivec2 at, float x, float y) {
    vec3 input_rgb = load(src, at).rgb;
    float height = frame.size.y;
    vec3 shown = scene_light(input_rgb, y, height, params);
    vec3 halation = vec3(0.0);
    if (frame.halation.w == 2.0) halation = halo_change(halo_at(x, y), input_rgb, shown);
    else if (frame.halation.w == 1.0) halation = load(glow, at).x * frame.halation.xyz;
    float diffused = frame.effects.x == 1.0 ? load(diffusion_map, at).x : 0.0;
    vec3 light = shown;
    if (curve_place() == TONE_FIRST)
        light = basic_tone(scene_light_at(input_rgb, 0.0, y, height, params), TONE_FIRST);
    light = diffuse(light, diffused);
    light = profile_early(light);
    if (any_band_set() || params.monochrome != 0.0) light = mixer_or_black_and_white(light);
    light = color_chrome(light, params.color_chrome);
    return (light + halation) + light_leak(x, y);
}

// ---- The film's layers ----

bool film_is_negative() { return film.settings.x != 0.0; }

// curve::softplus, dye_amount, film_curve, negative_curve
float log1p_c(float u) {
    float v = 1.0 + u;
    return v == 1.0 ? u : log(v) * u / (v - 1.0);
}

float softplus(float x, float s) {
    if (x / s > 20.0) return x;
    return s * log1p_c(exp(x / s));
}

float dye_amount(float log_h, Curve c) {
    float range = c.a.y - c.a.x;
    float line = range * 0.5 + c.a.z * (log_h - c.a.w);
    float above_low_end = softplus(line, c.b.x);
    return range - softplus(range - above_low_end, c.b.y);
}

float film_curve(float log_h, Curve c) {
    if (!(c.a.x <= c.a.y)) return c.a.x;
    return clamp(c.a.y - dye_amount(log_h, c), c.a.x, c.a.y);
}

float negative_curve(float log_h, Curve c) {
    if (!(c.a.x <= c.a.y)) return c.a.x;
    return clamp(c.a.x + dye_amount(log_h, c), c.a.x, c.a.y);
}

float density_to_light(float d) { return pow(10.0, -d); }

// CurveFix::density
float curve_fix_point(int layer, int k) {
    int j = 32 * layer + k;
    return film.curve_fix[j / 4][j % 4];
}

float curve_fix_density(int layer, Curve c, float log_h) {
    vec4 at = film.curve_fix_at[0];
    float x = log_h - (c.a.w - film.curve_fix_at[1][layer]);
    float place = clamp((x - at.x) / (at.y - at.x), 0.0, 1.0) * 31.0;
    int i = index_in(place, 0, 30);
    float t0 = curve_fix_point(layer, i), t1 = curve_fix_point(layer, i + 1);
    float v = t0 + (t1 - t0) * (place - float(i));
    return v * (c.a.y - c.a.x) / film.curve_fix_at[2][layer];
}

// FilmStock::layer_density
float layer_density(int layer, float log_h) {
    Curve c = film.layers[layer];
    float d = film_is_negative() ? negative_curve(log_h, c) : film_curve(log_h, c);
    if (film.curve_fix_at[0].z == 0.0) return d;
    if (!(c.a.x <= c.a.y)) return c.a.x;
    return clamp(d + curve_fix_density(layer, c, log_h), c.a.x, c.a.y);
}

// spectrum::LightTable::exposure
vec3 light_entry(int i) { return film.light[i].xyz; }

vec3 light_exposure(vec3 rgb) {
    vec3 c = vec3(rgb.x > 0.0 ? rgb.x : 0.0, rgb.y > 0.0 ? rgb.y : 0.0, rgb.z > 0.0 ? rgb.z : 0.0);
    int face = c.x >= c.y && c.x >= c.z ? 0 : (c.y >= c.z ? 1 : 2);
    float s = c[face];
    if (!(s > 0.0)) return vec3(0.0);
    float p = c[(face + 1) % 3] / s * 8.0;
    float q = c[(face + 2) % 3] / s * 8.0;
    int a = index_in(p, 0, LIGHT_TABLE_SIZE - 2);
    int b = index_in(q, 0, LIGHT_TABLE_SIZE - 2);
    float t = p - float(a), u = q - float(b);
    int i = (face * LIGHT_TABLE_SIZE + a) * LIGHT_TABLE_SIZE + b;
    vec3 n0 = light_entry(i) * (1.0 - u) + light_entry(i + 1) * u;
    vec3 n1 = light_entry(i + LIGHT_TABLE_SIZE) * (1.0 - u) + light_entry(i + LIGHT_TABLE_SIZE + 1) * u;
    vec3 v = n0 * (1.0 - t) + n1 * t;
    return v * s;
}

// film::layer_light
vec3 layer_light(vec3 light) {
    bool plain = film.table_high.w == 0.0;
    if (film.lights.w == 0.0)
        return plain ? light : times_rows(film.sensitivity[0], film.sensitivity[1], film.sensitivity[2], light);
    vec3 below = min(light, vec3(0.0));
    if (!plain) below = times_rows(film.sensitivity[0], film.sensitivity[1], film.sensitivity[2], below);
    return below + light_exposure(light);
}

// film::developed_layers
vec3 developed_layers(vec3 light) {
    vec3 l = layer_light(light);
    vec3 d;
    for (int k = 0; k < 3; ++k) {
        float log_h = log2(max(l[k], MIN_SCENE_LIGHT) / FILM_MIDDLE_GREY) * LOG10_2;
        d[k] = layer_density(k, log_h);
    }
    return d;
}

#if defined(ENTRY_main)

// ---- The film stage ----

// FilmStock::mix_layers_among: each layer's own density with its
// surroundings' densities of the other layers.
vec3 mix_layers_among(vec3 own, vec3 around) {
    if (film.settings.w == 0.0) return own;
    vec3 mixed;
    for (int r = 0; r < 3; ++r) {
        float sum = 0.0;
        for (int c = 0; c < 3; ++c) {
            float above = (c == r ? own[c] : around[c]) - film.layers[c].a.x;
            sum += film.interlayer[r][c] * above;
        }
        Curve cr = film.layers[r];
        mixed[r] = cr.a.x <= cr.a.y ? clamp(cr.a.x + sum, cr.a.x, cr.a.y) : cr.a.x;
    }
    return mixed;
}

// film::grain_factor and FilmStock::grain_sigma
float grain_sigma(int layer, float above) {
    float factor;
    if (film.grain_curve[0].x < 0.0) {
        float t = max(above / GRAIN_REFERENCE_DENSITY, 0.0);
        factor = t * exp(1.0 - t);
    } else {
        float t = clamp(above / GRAIN_CURVE_STEP, 0.0, 7.0);
        int i = index_in(t, 0, 6);
        float g0 = film.grain_curve[2 * layer + i / 4][i % 4];
        float g1 = film.grain_curve[2 * layer + (i + 1) / 4][(i + 1) % 4];
        factor = g0 + (t - float(i)) * (g1 - g0);
    }
    return factor * film.settings.y;
}

// film::Silver::in_film, in_print
vec3 silver_in_film(float strength, vec3 d) {
    if (strength == 0.0) return d;
    float s = strength * ((d.x - film.layers[0].a.x) + (d.y - film.layers[1].a.x) + (d.z - film.layers[2].a.x)) / 3.0;
    return d + vec3(s);
}

vec3 silver_in_print(float strength, vec3 p) {
    if (strength == 0.0) return p;
    float held = 1.0;
    for (int r = 0; r < 3; ++r)
        held *= max(PRINT_LAYERS[r].x * p.x + PRINT_LAYERS[r].y * p.y + PRINT_LAYERS[r].z * p.z, MIN_PRINT_LIGHT);
    float f = pow(held, strength / 3.0);
    return p * f;
}

// measured::PrintTable::light: trilinear in the 33^3 table, red along x,
// green along y, blue along z, the result raised to 2.2.
vec3 print_entry(ivec3 cell) { return load3(print_table, cell).rgb; }

vec3 measured_print(vec3 at) {
    ivec3 cell;
    vec3 f;
    for (int c = 0; c < 3; ++c) {
        float q = (at[c] - film.table_low[c]) / (film.table_high[c] - film.table_low[c]);
        float p = (q > 0.0 ? (q < 1.0 ? q : 1.0) : 0.0) * 32.0;
        cell[c] = index_in(p, 0, PRINT_TABLE_SIZE - 2);
        f[c] = p - float(cell[c]);
    }
    vec3 slices[2];
    for (int b = 0; b < 2; ++b) {
        ivec3 base = cell + ivec3(0, 0, b);
        vec3 n0 = print_entry(base) * (1.0 - f.x) + print_entry(base + ivec3(1, 0, 0)) * f.x;
        vec3 n1 = print_entry(base + ivec3(0, 1, 0)) * (1.0 - f.x) + print_entry(base + ivec3(1, 1, 0)) * f.x;
        slices[b] = n0 * (1.0 - f.y) + n1 * f.y;
    }
    vec3 v = slices[0] * (1.0 - f.z) + slices[1] * f.z;
    return vec3(spow(v.x, PRINT_TABLE_GAMMA), spow(v.y, PRINT_TABLE_GAMMA), spow(v.z, PRINT_TABLE_GAMMA));
}

// print::Print::flashed
float flashed(float exposure) {
    float flash = film.more.z;
    if (flash == 0.0) return exposure;
    return log2(pow(10.0, exposure) * (1.0 - flash) + flash) * 0.30102999566;
}

// print::Print::print: the light of the picture for the film's densities.
vec3 print_light(vec3 d) {
    vec3 e = film.lights.xyz - film.more.x * d;
    if (film.table_low.w != 0.0) {
        e = vec3(flashed(e.x), flashed(e.y), flashed(e.z));
        return measured_print(-e);
    }
    if (film.settings.x == 2.0)
        return vec3(density_to_light(d.x), density_to_light(d.y), density_to_light(d.z));
    if (film.more.w != 0.0) {
        vec3 t;
        for (int l = 0; l < 3; ++l) t[l] = (e[l] - film.paper[l].b.z) * film.paper[l].a.z;
        vec3 moved;
        for (int l = 0; l < 3; ++l) {
            vec4 row = film.scan_colours[l];
            float u = row.x * t.x + row.y * t.y + row.z * t.z;
            moved[l] = e[l] + (u - t[l]) / film.paper[l].a.z;
        }
        e = moved;
    }
    vec3 light;
    for (int l = 0; l < 3; ++l) {
        Curve paper = film.paper[l];
        float el = e[l];
        if (film.more.z != 0.0) el = paper.b.z + flashed(el - paper.b.z);
        light[l] = density_to_light(negative_curve(el, paper) - paper.a.x);
    }
    return light;
}

// film::film_stage_among: the finished picture's light at one pixel.
vec3 apply_film_stage(vec3 light, vec4 grain, bool spreads, vec3 far, vec3 spot) {
    vec3 own = developed_layers(light);
    // spread::around: own + what the far spread brings less the spot's.
    vec3 around = spreads ? (far - spot) + own : own;
    vec3 d = mix_layers_among(own, around);
    if (grain.x != 0.0 || grain.y != 0.0 || grain.z != 0.0) {
        for (int k = 0; k < 3; ++k) {
            Curve c = film.layers[k];
            float above = d[k] - c.a.x;
            float sigma = grain_sigma(k, above);
            float even = grain[k] * sigma;
            float spread = grain.w * sigma;
            if (spread > 0.0) even = even + (even * even - spread * spread) / (6.0 * max(above, spread));
            d[k] = clamp(d[k] + even, c.a.x, c.a.y);
        }
    }
    d = silver_in_film(film.layers[0].b.z, d);
    bool printed = film.settings.x != 0.0 || film.table_low.w != 0.0;
    if (!printed)
        return vec3(density_to_light(d.x - film.layers[0].a.x), density_to_light(d.y - film.layers[1].a.x),
                    density_to_light(d.z - film.layers[2].a.x));
    return silver_in_print(film.layers[1].b.z, print_light(d));
}

// ---- Film grain (film::grain::Grain::counted, pipeline::film_grain_noise) ----

// film::grain::pattern
float grain_pattern(float across[5], float down[5], ivec2 cell, float normaliser, int offset) {
    int ox = wrap_add(cell.x, int(uint(GRAIN_OFFSET_X) * uint(offset)));
    int oy = wrap_add(cell.y, int(uint(GRAIN_OFFSET_Y) * uint(offset)));
    float total = 0.0;
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 5; ++i)
            total += across[i] * down[j] * bell(hash_bits(wrap_add(ox, i - 2), wrap_add(oy, j - 2)));
    return total / normaliser;
}

vec4 counted_grain(float x, float y, float grain_scale, float cloud, float size, float roughness, float colour) {
    if (!(size > 0.0)) return vec4(0.0);
    float pixel = REFERENCE_PATCH_UM * grain_scale;
    float uneven = (clamp(roughness, 0.0, 1.0) - 0.5) * 2.0;
    float full = max(cloud * size * (1.0 + min(uneven, 0.0) * 0.5) / pixel, 0.1);
    float stride = max(full / WIDEST_CLOUD, 1.0);
    float wide = full / stride;
    float gx = x / stride, gy = y / stride;
    float fx = floor(gx), fy = floor(gy);
    ivec2 cell = ivec2(saturate_int(fx), saturate_int(fy));
    float across[5], down[5];
    float sum_a = 0.0, sum_d = 0.0, sq_a = 0.0, sq_d = 0.0;
    for (int k = 0; k < 5; ++k) {
        float dx = (fx + float(k) - 1.5 - gx) / wide;
        float dy = (fy + float(k) - 1.5 - gy) / wide;
        across[k] = exp(-0.5 * (dx * dx));
        down[k] = exp(-0.5 * (dy * dy));
        sum_a += across[k];
        sum_d += down[k];
        sq_a += across[k] * across[k];
        sq_d += down[k] * down[k];
    }
    float all = sum_a * sum_d;
    float strength = size * REFERENCE_PATCH_UM / (pixel * stride);
    vec3 n;
    if (colour == 0.0) {
        n = vec3(grain_pattern(across, down, cell, all, 0));
    } else {
        float keep = 1.0 - colour;
        float shared_pattern = keep != 0.0 ? grain_pattern(across, down, cell, all, 0) : 0.0;
        float norm = sqrt(keep * keep + colour * colour);
        for (int k = 0; k < 3; ++k)
            n[k] = (shared_pattern * keep + grain_pattern(across, down, cell, all, k + 1) * colour) / norm;
    }
    float clumps = clumping(x * grain_scale / size, y * grain_scale / size, uneven);
    return vec4(n * strength * clumps, strength * sqrt(sq_a * sq_d) / all);
}

vec3 film_grain_noise(float x, float y, float size, float roughness, float colour) {
    if (!(size > 0.0)) return vec3(0.0);
    float scale = frame.size.w / size;
    float gx = x * scale, gy = y * scale;
    float shared_noise = rough_noise(gx, gy, roughness) / VALUE_NOISE_STD;
    if (colour == 0.0) return vec3(shared_noise);
    float keep = 1.0 - colour;
    float norm = sqrt(keep * keep + colour * colour);
    vec3 n;
    for (int k = 1; k <= 3; ++k) {
        float own = rough_noise(gx + float(GRAIN_OFFSET_X * k), gy + float(GRAIN_OFFSET_Y * k), roughness) /
                    VALUE_NOISE_STD;
        n[k - 1] = (shared_noise * keep + own * colour) / norm;
    }
    return n;
}

// The film grain of one pixel, twice the grain amount (pipeline's
// film_grain).
vec4 film_grain(float x, float y) {
    if (params.grain_amount == 0.0) return vec4(0.0);
    float cloud = film.more.y, colour = film.settings.z;
    vec4 grain;
    if (cloud > 0.0)
        grain = counted_grain(x, y, frame.size.w, cloud, params.grain_size, params.grain_roughness, colour);
    else
        grain = vec4(film_grain_noise(x, y, params.grain_size, params.grain_roughness, colour), 0.0);
    return grain * (2.0 * params.grain_amount);
}

// ---- Colour and tone after the film ----

// pipeline::contrast, shadows_highlights, saturation, highlight_rolloff,
// lights, fade
vec3 contrast(vec3 rgb, float c) {
    if (c == 1.0) return rgb;
    vec3 o = rgb;
    for (int k = 0; k < 3; ++k)
        if (o[k] > 0.0) o[k] = MIDDLE_GREY * pow(o[k] / MIDDLE_GREY, c);
    return o;
}

vec3 shadows_highlights(vec3 rgb, float shadows, float highlights) {
    if (shadows == 0.0 && highlights == 0.0) return rgb;
    float l = luma(rgb);
    if (!(l > 0.0)) return rgb;
    float s = log2(l / MIDDLE_GREY);
    float ws = smooth_step(0.0, 3.0, -s);
    float wh = smooth_step(0.0, 3.0, s);
    return rgb * exp2(highlights * wh + shadows * ws);
}

vec3 saturation(vec3 rgb, float s) {
    if (s == 1.0) return rgb;
    float l = luma(rgb);
    return vec3(l) + (rgb - vec3(l)) * s;
}

vec3 highlight_rolloff(vec3 rgb, float white_point) {
    if (!(white_point > 0.0)) return rgb;
    float w2 = white_point * white_point;
    vec3 o = rgb;
    for (int k = 0; k < 3; ++k)
        if (o[k] > 0.0) o[k] = o[k] * (1.0 + o[k] / w2) / (1.0 + o[k]);
    return o;
}

vec3 lights(vec3 rgb, float amount) {
    if (amount == 0.0) return rgb;
    float lum = luma(rgb);
    if (!(lum > 0.0)) return rgb;
    float l = pow(lum, 0.45454544);
    const float grey = 0.45865646;
    if (!(l > grey && l < 1.0)) return rgb;
    float bump = 4.0 * (l - grey) * (1.0 - l) / 0.29305285;
    float shifted = l + clamp(amount, -1.0, 1.0) * LIGHTS_MAX_SHIFT * bump;
    return rgb * pow(shifted / l, 2.2);
}

vec3 fade(vec3 rgb, float amount) {
    if (amount == 0.0) return rgb;
    float lift = amount * FADE_MAX_LIFT;
    return rgb * (1.0 - lift) + vec3(lift);
}

// pipeline::by_hue of a band table
float by_hue(float table[8], float hue) {
    vec3 pair = bands_around(hue);
    float a = table[int(pair.x)], b = table[int(pair.y)];
    return a + (b - a) * pair.z;
}

// pipeline::vibrance
vec3 vibrance(vec3 rgb, float v) {
    if (v == 0.0) return rgb;
    vec3 looks = to_perceptual(rgb);
    float hue = rgb_to_hsv(looks).x;
    float top = largest(looks);
    float chroma = top - smallest(looks);
    float place, gain;
    if (v < 0.0) {
        float bright = smooth_step(VIBRANCE_DOWN_BRIGHT_FROM, 1.0, top);
        place = VIBRANCE_DOWN_GREY + (by_hue(VIBRANCE_DOWN_GREY_BRIGHT, hue) - VIBRANCE_DOWN_GREY) * bright;
        float keep = smooth_step(0.0, VIBRANCE_DOWN_KEEP_FADE, chroma) *
                     (VIBRANCE_DOWN_KEEP + VIBRANCE_DOWN_KEEP_PER_CHROMA * chroma) *
                     by_hue(VIBRANCE_DOWN_KEEP_BY_HUE, hue);
        gain = 1.0 + v * (1.0 - clamp(keep, 0.0, 1.0));
    } else {
        float extra = VIBRANCE_UP_GAIN * pow(v, VIBRANCE_UP_CURVE) *
                      spow(max(1.0 - chroma, 0.0), VIBRANCE_UP_SPARE) * by_hue(VIBRANCE_UP_BY_HUE, hue);
        place = by_hue(VIBRANCE_UP_GREY, hue);
        gain = 1.0 + extra;
    }
    float low = smallest(rgb), high = largest(rgb);
    float grey = low + place * (high - low);
    return vec3(grey) + (rgb - vec3(grey)) * gain;
}

// lightroom_mixer::lightroom_bands_around, saturate, lighten,
// lightroom_mixer
vec3 lightroom_bands_around(float hue) {
    float h = hue < LIGHTROOM_BAND_HUES[0] ? hue + 360.0 : hue;
    for (int i = 0; i < 8; ++i) {
        float centre = LIGHTROOM_BAND_HUES[i];
        float end = i + 1 < 8 ? LIGHTROOM_BAND_HUES[i + 1] : LIGHTROOM_BAND_HUES[0] + 360.0;
        if (end > h) return vec3(float(i), float((i + 1) % 8), (h - centre) / (end - centre));
    }
    return vec3(0.0, 1.0, 0.0);
}

vec3 lightroom_saturate(vec3 pro, float s) {
    if (s == 0.0) return pro;
    float high = largest(pro), low = smallest(pro);
    float gain = s < 0.0 ? 1.0 + s
                         : 1.0 + s * SATURATION_UP_GAIN * spow(max(1.0 - (high - low) / high, 0.0), SATURATION_UP_SPARE);
    float grey = (high + low) / 2.0 + SATURATION_GREY_TOWARD_MAX * (high - low) / 2.0;
    return max3(vec3(grey) + (pro - vec3(grey)) * gain, 0.0);
}

float room(float v) { return 1.0 - abs(2.0 * v - 1.0); }

vec3 lightroom_lighten(vec3 pro, float l) {
    float high = largest(pro), low = smallest(pro);
    if (l == 0.0 || !(high > low)) return pro;
    bool up = l > 0.0;
    float strength = up ? LUMINANCE_UP_STRENGTH : LUMINANCE_DOWN_STRENGTH;
    float sat_power = up ? LUMINANCE_UP_SAT_POWER : LUMINANCE_DOWN_SAT_POWER;
    float value_power = up ? LUMINANCE_UP_VALUE_POWER : LUMINANCE_DOWN_VALUE_POWER;
    float sat = (high - low) / high;
    vec3 e = vec3(spow(pro.x, 0.49019608), spow(pro.y, 0.49019608), spow(pro.z, 0.49019608));
    float e_high = largest(e), e_low = smallest(e);
    float lightness = (e_high + e_low) / 2.0;
    float chroma = e_high - e_low;
    if (!(chroma > 0.0)) return pro;
    float moved = lightness * exp(l * strength * spow(sat, sat_power) * spow(high, value_power));
    float scale = max(room(moved), 0.0) / max(room(lightness), chroma);
    vec3 o;
    for (int c = 0; c < 3; ++c) o[c] = spow(max(moved + (e[c] - lightness) * scale, 0.0), LUMINANCE_GAMMA);
    return o;
}

vec3 lightroom_colour_mixer(vec3 rgb) {
    if (!any_band_set()) return rgb;
    if (rgb.r == rgb.g && rgb.g == rgb.b) return rgb;  // a grey, told before the matrix
    vec3 pro = max3(SRGB_TO_PROPHOTO * rgb, 0.0);
    vec3 hsv = rgb_to_hsv(pro);
    if (hsv.z <= 0.0 || hsv.y == 0.0) return rgb;
    vec4 b = blend_bands(lightroom_bands_around(hsv.x));
    pro = hsv_to_rgb(vec3(hsv.x + b.x, hsv.y, hsv.z));
    pro = lightroom_saturate(pro, b.y);
    pro = lightroom_lighten(pro, b.z);
    return PROPHOTO_TO_SRGB * pro;
}

// point_color: turn_between, shift_factor, reach_plateau, reach_skirt,
// fall_off, level_likeness, likeness, point_color
float turn_between(float a, float b) {
    float t = fmod_c(b - a + 180.0, 360.0);
    if (t < 0.0) t += 360.0;
    return t - 180.0;
}

float shift_factor(float shift, float gain) { return shift < 0.0 ? 1.0 / (1.0 - shift * gain) : 1.0 + shift * gain; }

float reach_plateau(vec2 plateau, float r) { return plateau.x + plateau.y * r; }

float reach_skirt(vec3 skirt, float r) {
    if (r < 0.5) return skirt.x + (skirt.y - skirt.x) * (2.0 * r);
    return skirt.y + (skirt.z - skirt.y) * (2.0 * r - 1.0);
}

float fall_off(float x, float skirt) {
    float q = max(x, 0.0) / skirt;
    return exp(-(q * q));
}

float level_likeness(float level, float pick, vec4 points, vec2 plateau_reach, vec3 skirt_reach, float r) {
    float full, none, extra;
    if (level < pick) {
        if (points.y <= 0.0) return 1.0;
        full = pick - points.y;
        none = pick - points.x;
        extra = 0.0;
    } else {
        if (points.z >= 1.0) return 1.0;
        full = points.z - pick;
        none = points.w - pick;
        extra = PLATEAU_ABOVE;
    }
    float plateau = reach_plateau(plateau_reach, r) * full / OWN_PLATEAU + extra;
    float skirt = SKIRT_FLOOR + reach_skirt(skirt_reach, r) * max(none - full, 0.0);
    return fall_off(abs(level - pick) - plateau, skirt);
}

float likeness(PointColor sw, float h, float s, float v) {
    float r = sw.pick.w;
    float away = turn_between(sw.pick.x, h);
    float full, none;
    if (away >= 0.0) {
        full = sw.hue_range.z - 0.5;
        none = sw.hue_range.w - 0.5;
    } else {
        full = 0.5 - sw.hue_range.y;
        none = 0.5 - sw.hue_range.x;
    }
    float plateau = reach_plateau(HUE_REACH_PLATEAU, r) * full / OWN_HUE_PLATEAU;
    float skirt = reach_skirt(HUE_REACH_SKIRT, r) * (none - full) / OWN_HUE_SKIRT;
    return min(s / GREY_FADE, 1.0) * fall_off(abs(away) - plateau, max(skirt, HUE_SKIRT_FLOOR)) *
           level_likeness(s, sw.pick.y, sw.saturation_range, SATURATION_REACH_PLATEAU, SATURATION_REACH_SKIRT, r) *
           level_likeness(linear_to_srgb(v), linear_to_srgb(sw.pick.z), sw.luminance_range,
                          LUMINANCE_REACH_PLATEAU, LUMINANCE_REACH_SKIRT, r);
}

// PointColor::in_use: any shift not 0 (NaN counts as not 0).
bool in_use(PointColor sw) {
    return sw.shift.x != 0.0 || sw.shift.y != 0.0 || sw.shift.z != 0.0 || sw.shift.w != 0.0;
}

bool point_colours_on() {
    for (int i = 0; i < 8; ++i)
        if (in_use(params.point_colors[i])) return true;
    return false;
}

// Every slot in use counts, wherever it sits: an unused slot is passed
// over and the loop goes on, as the CPU stage does.
vec3 point_color(vec3 rgb) {
    vec3 pro = max3(SRGB_TO_PROPHOTO * rgb, 0.0);
    vec3 hsv = rgb_to_hsv(pro);
    float h = hsv.x, s = hsv.y, v = hsv.z;
    if (s == 0.0) return rgb;
    float encoded = spow(v, 1.0 / POINT_LUMINANCE_GAMMA);
    float touched = 0.0, turn = 0.0, sat_move = 0.0, value_move = 0.0, sat_factor = 1.0, value_factor = 1.0;
    for (int i = 0; i < 8; ++i) {
        PointColor sw = params.point_colors[i];
        if (!in_use(sw)) continue;
        float w = likeness(sw, h, s, v);
        float spread = w * sw.shift.w;
        touched += w;
        turn += w * POINT_HUE_DEGREES * sw.shift.x + spread * VARIANCE_HUE * turn_between(sw.pick.x, h);
        sat_move += spread * VARIANCE_SATURATION * (s - sw.pick.y);
        value_move += spread * VARIANCE_LUMINANCE * (encoded - spow(sw.pick.z, 1.0 / POINT_LUMINANCE_GAMMA));
        float reach = w + VARIANCE_REACH * spread * (1.0 - w);
        sat_factor *= 1.0 + (shift_factor(sw.shift.y, POINT_SATURATION_GAIN) - 1.0) * reach;
        value_factor *= 1.0 + (shift_factor(sw.shift.z, POINT_LUMINANCE_GAIN) - 1.0) * w;
    }
    if (touched < LEAST_LIKENESS) return rgb;
    float sat = min(max(s + sat_move, 0.0) * sat_factor, 1.0);
    float value = min(spow(max(encoded + value_move, 0.0) * value_factor, POINT_LUMINANCE_GAMMA), max(v, 1.0));
    vec3 moved = hsv_to_rgb(vec3(h + turn, sat, value));
    return rgb + PROPHOTO_TO_SRGB * (moved - pro);
}

// pipeline::apply_lut, Lut3d::sample: trilinear from eight loads, red
// along x first, then green, then blue.
vec3 lut_sample(vec3 x) {
    int n = int(frame.lut_info.x);
    float top = float(n - 1);
    ivec3 i;
    vec3 f;
    for (int c = 0; c < 3; ++c) {
        float t = (x[c] - frame.lut_min[c]) / (frame.lut_max[c] - frame.lut_min[c]) * top;
        t = isnan(t) ? 0.0 : clamp(t, 0.0, top);
        i[c] = index_in(t, 0, n - 2);
        f[c] = t - float(i[c]);
    }
    vec3 e000 = load3(lut, i).rgb, e100 = load3(lut, i + ivec3(1, 0, 0)).rgb;
    vec3 e010 = load3(lut, i + ivec3(0, 1, 0)).rgb, e110 = load3(lut, i + ivec3(1, 1, 0)).rgb;
    vec3 e001 = load3(lut, i + ivec3(0, 0, 1)).rgb, e101 = load3(lut, i + ivec3(1, 0, 1)).rgb;
    vec3 e011 = load3(lut, i + ivec3(0, 1, 1)).rgb, e111 = load3(lut, i + ivec3(1, 1, 1)).rgb;
    vec3 c00 = e000 * (1.0 - f.x) + e100 * f.x;
    vec3 c10 = e010 * (1.0 - f.x) + e110 * f.x;
    vec3 c01 = e001 * (1.0 - f.x) + e101 * f.x;
    vec3 c11 = e011 * (1.0 - f.x) + e111 * f.x;
    vec3 c0 = c00 * (1.0 - f.y) + c10 * f.y;
    vec3 c1 = c01 * (1.0 - f.y) + c11 * f.y;
    return c0 * (1.0 - f.z) + c1 * f.z;
}

vec3 apply_lut(vec3 rgb, float strength) {
    if (frame.lut_info.y != 1.0 || strength == 0.0) return rgb;
    vec3 looked = lut_sample(linear_to_srgb3(clamp(rgb, 0.0, 1.0)));
    return srgb_to_linear3(looked) * strength + rgb * (1.0 - strength);
}

// pipeline::hue_tint, split_tone_tinted
vec3 hue_tint(float hue) {
    vec3 soft = vec3(0.5) + 0.5 * hsv_to_rgb(vec3(hue, 1.0, 1.0));
    return soft / luma(soft);
}

vec3 split_tone(vec3 rgb) {
    float ss = params.shadow_strength, hs = params.highlight_strength;
    if (ss == 0.0 && hs == 0.0) return rgb;
    vec3 shadow = hue_tint(params.shadow_hue), highlight = hue_tint(params.highlight_hue);
    float l = min(spow(max(luma(rgb), 0.0), 1.0 / 2.2), 1.0);
    float ws = (1.0 - l) * (1.0 - l) * ss;
    float wh = l * l * hs;
    return rgb * (vec3(1.0) + (shadow - vec3(1.0)) * ws) * (vec3(1.0) + (highlight - vec3(1.0)) * wh);
}

// pipeline::curve_tangents, curve_at, tone_curve: the five-point curve.
void curve_tangents(float y[5], out float m[5]) {
    float d[4];
    for (int k = 0; k < 4; ++k) d[k] = (y[k + 1] - y[k]) * 4.0;
    m[0] = d[0];
    m[4] = d[3];
    for (int k = 1; k <= 3; ++k) m[k] = d[k - 1] * d[k] > 0.0 ? (d[k - 1] + d[k]) / 2.0 : 0.0;
    for (int k = 0; k < 4; ++k) {
        if (d[k] == 0.0) {
            m[k] = 0.0;
            m[k + 1] = 0.0;
            continue;
        }
        float a = m[k] / d[k];
        float b = m[k + 1] / d[k];
        float s = a * a + b * b;
        if (s > 9.0) {
            float f = 3.0 / sqrt(s);
            m[k] = f * a * d[k];
            m[k + 1] = f * b * d[k];
        }
    }
}

float curve_at(float y[5], float m[5], float x) {
    x = clamp(x, 0.0, 1.0);
    int i = index_in(4.0 * x, 0, 3);
    float t = (x - 0.25 * float(i)) * 4.0;
    float t2 = t * t;
    float t3 = t2 * t;
    return (2.0 * t3 - 3.0 * t2 + 1.0) * y[i] + (t3 - 2.0 * t2 + t) * 0.25 * m[i] + (3.0 * t2 - 2.0 * t3) * y[i + 1] +
           (t3 - t2) * 0.25 * m[i + 1];
}

vec3 tone_curve(vec3 rgb) {
    float y[5] = float[5](params.curve_0, params.curve_1, params.curve_2, params.curve_3, params.curve_4);
    if (y[0] == 0.0 && y[1] == 0.25 && y[2] == 0.5 && y[3] == 0.75 && y[4] == 1.0) return rgb;
    float m[5];
    curve_tangents(y, m);
    vec3 o;
    for (int c = 0; c < 3; ++c) {
        float v = max(rgb[c], 0.0);
        float inside = min(v, 1.0);
        float x = clamp(linear_to_srgb(inside), 0.0, 1.0);
        float shaped = clamp(curve_at(y, m, x), 0.0, 1.0);
        o[c] = srgb_to_linear(shaped) + (v - inside);
    }
    return o;
}

// profile::encode, decode by the table's encoding code: the sign kept.
float profile_encode(float gamma, float x) {
    float a = abs(x);
    float g;
    if (gamma == 1.0) g = a <= 0.0031308 ? 12.92 * a : 1.055 * pow(a, 1.0 / 2.4) - 0.055;
    else if (gamma == 2.0) g = spow(a, 1.0 / 1.8);
    else if (gamma == 3.0) g = spow(a, 1.0 / 2.2);
    else if (gamma == 4.0) g = a < 0.01805397 ? 4.5 * a : 1.0992968 * pow(a, 0.45) - 0.09929681;
    else return x;
    return x < 0.0 ? -g : g;
}

float profile_decode(float gamma, float x) {
    float a = abs(x);
    float g;
    if (gamma == 1.0) g = a <= 0.04045 ? a / 12.92 : pow((a + 0.055) / 1.055, 2.4);
    else if (gamma == 2.0) g = spow(a, 1.8);
    else if (gamma == 3.0) g = spow(a, 2.2);
    else if (gamma == 4.0) g = a < 0.08124286 ? a / 4.5 : pow((a + 1.0992968 - 1.0) / 1.0992968, 1.0 / 0.45);
    else return x;
    return x < 0.0 ? -g : g;
}

// profile::Grid::at of the RGB table in the "lut" texture: 3-D, or each
// channel along x from its own lane for a one-dimensional table.
vec3 rgb_table_at(vec3 v) {
    int n = int(frame.late_size.x);
    if (frame.late.w == 0.0) return grid_at(lut, n, v);
    vec3 o;
    for (int c = 0; c < 3; ++c) {
        float p = clamp(v[c], 0.0, 1.0) * float(n - 1);
        int i = index_in(floor(p), 0, n - 2);
        float f = p - float(i);
        float a = load3(lut, ivec3(i, 0, 0))[c], b = load3(lut, ivec3(i + 1, 0, 0))[c];
        o[c] = lerp(a, b, f);
    }
    return o;
}

// profile::RgbTable::apply at the prepared amount.
vec3 profile_late(vec3 rgb) {
    float amount = frame.late.x;
    if (amount == 0.0) return rgb;
    float gamma = frame.late.y;
    vec3 v = frame.late_to * rgb;
    vec3 full = vec3(profile_encode(gamma, v.x), profile_encode(gamma, v.y), profile_encode(gamma, v.z));
    vec3 inside = clamp(full, 0.0, 1.0);
    vec3 looked = rgb_table_at(inside);
    vec3 o;
    for (int c = 0; c < 3; ++c) {
        float e = inside[c] + amount * (looked[c] - inside[c]);
        e = frame.late.z != 0.0 ? e + full[c] - inside[c] : clamp(e, 0.0, 1.0);
        o[c] = profile_decode(gamma, e);
    }
    return frame.late_back * o;
}

// grading::wheel_tint, range, grade_weights, shift_display, colour_grade
vec3 wheel_tint(float hue, float sat) {
    vec3 c = hsv_to_rgb(vec3(hue, 1.0, 1.0));
    float n = c.x * GRADE_TINT_BALANCE.x + c.y * GRADE_TINT_BALANCE.y + c.z * GRADE_TINT_BALANCE.z;
    float k = GRADE_TINT_STRENGTH * sat * sat;
    return (c - vec3(n)) * k;
}

float grade_range(float u, float softness) {
    float hard = 1.0 - smooth_step(GRADE_HARD_START, GRADE_HARD_END, u);
    float wide = GRADE_SOFT_PEAK * (1.0 - smooth_step(0.0, GRADE_SOFT_END, u));
    return hard + (wide - hard) * softness;
}

vec3 grade_weights(float l, float blending, float balance) {
    float b = clamp(blending, 0.0, 1.0);
    float softness = b * b;
    float narrowing = exp2(clamp(balance, -1.0, 1.0) * GRADE_BALANCE_STOPS);
    float reach = GRADE_MID_REACH + GRADE_MID_REACH_BLEND * b;
    float peak = GRADE_MID_PEAK + GRADE_MID_PEAK_BLEND * b;
    return vec3(grade_range(l * narrowing, softness), peak * (1.0 - smooth_step(0.0, reach, abs(l - GRADE_MID_CENTRE))),
                grade_range((1.0 - l) / narrowing, softness));
}

float shift_display(float v, float shift) {
    if (shift == 0.0) return v;
    float e = linear_to_srgb(max(v, 0.0));
    float space = shift > 0.0 ? 1.0 - e : e;
    return srgb_to_linear(max(e + shift * smooth_step(0.0, GRADE_LUM_ROOM, space), 0.0));
}

vec3 colour_grade(vec3 rgb) {
    EditParams p = params;
    if (p.grade_shadow_sat == 0.0 && p.grade_shadow_lum == 0.0 && p.grade_midtone_sat == 0.0 &&
        p.grade_midtone_lum == 0.0 && p.grade_highlight_sat == 0.0 && p.grade_highlight_lum == 0.0 &&
        p.grade_global_sat == 0.0 && p.grade_global_lum == 0.0)
        return rgb;
    vec3 shadow = wheel_tint(p.grade_shadow_hue, p.grade_shadow_sat);
    vec3 midtone = wheel_tint(p.grade_midtone_hue, p.grade_midtone_sat);
    vec3 highlight = wheel_tint(p.grade_highlight_hue, p.grade_highlight_sat);
    vec3 global_tint = wheel_tint(p.grade_global_hue, p.grade_global_sat);
    vec3 lums = vec3(p.grade_shadow_lum * GRADE_LUM_SHIFT, p.grade_midtone_lum * GRADE_LUM_SHIFT,
                     p.grade_highlight_lum * GRADE_LUM_SHIFT);
    vec3 pro = SRGB_TO_PROPHOTO * rgb;
    vec3 o;
    for (int c = 0; c < 3; ++c) {
        float v = pro[c];
        float x = clamp(v, 0.0, 1.0);
        float l = spow(x, 1.0 / 2.2);
        vec3 w = grade_weights(l, p.grade_blending, p.grade_balance);
        float tint = shadow[c] * w.x + midtone[c] * w.y + highlight[c] * w.z + global_tint[c];
        float t = (1.0 - x) * tint;
        float tinted = t > 0.0 ? 1.0 + t : exp(t);
        float lift = 1.0 + (1.0 - x) * p.grade_global_lum * GRADE_GLOBAL_LUM;
        float shift = lums.x * w.x + lums.y * w.y + lums.z * w.z;
        o[c] = shift_display(v * tinted * lift, shift);
    }
    return PROPHOTO_TO_SRGB * o;
}

// effects::vignette_distance, vignette_reach, lightroom_vignette_spread,
// lightroom_vignette, vignette
float vignette_distance(float x, float y) {
    float half_w = frame.size.x / 2.0, half_h = frame.size.y / 2.0;
    float roundness = clamp(params.vignette_roundness, -1.0, 1.0);
    float circle = frame.size.z / sqrt(2.0);
    float k = max(roundness, 0.0);
    float ax = half_w + (circle - half_w) * k;
    float ay = half_h + (circle - half_h) * k;
    float u = abs(x - half_w) / ax;
    float v = abs(y - half_h) / ay;
    float e = 2.0 + max(-roundness, 0.0) * VIGNETTE_SQUARE_POWER;
    return spow((spow(u, e) + spow(v, e)) / 2.0, 1.0 / e);
}

float vignette_reach(float x, float y) {
    float r = vignette_distance(x, y);
    float mid = clamp(params.vignette_midpoint, 0.0, 0.99);
    float centre = (mid + 1.0) / 2.0;
    float spread = (1.0 - mid) * clamp(params.vignette_feather, 0.0, 1.0);
    if (spread == 0.0) return r >= centre ? 1.0 : 0.0;
    return smooth_step(centre - spread, centre + spread, r);
}

float lightroom_vignette_spread(float r) {
    float radius = LR_VIGNETTE_RADIUS * (1.0 + clamp(params.vignette_midpoint, 0.0, 0.99)) / 2.0;
    float feather = clamp(params.vignette_feather, 0.0, 1.0);
    if (feather == 0.0) return r < radius ? 0.0 : LR_HARD_EDGE_MASK;
    return spow(r / radius, LR_VIGNETTE_HARDNESS / feather);
}

// The change of a scene-light colour by Lightroom's vignette, each channel
// protected by its share in `bright`.
vec3 vignette_change(vec3 s, vec3 bright, float amount, float k, float mask) {
    if (amount < 0.0) {
        float factor = spow(max(1.0 - k * (1.0 - exp(-mask)), 0.0), LR_VIGNETTE_DARK_POWER);
        for (int c = 0; c < 3; ++c) s[c] *= cpow(factor, 1.0 - bright[c]);
    } else {
        float w = k * LR_VIGNETTE_LIGHT * (1.0 - exp(-LR_VIGNETTE_LIGHT_SPREAD * mask * mask));
        for (int c = 0; c < 3; ++c) s[c] += max(scene_white() - s[c], 0.0) * w;
    }
    return s;
}

vec3 lightroom_vignette(vec3 rgb, float x, float y, float style) {
    float amount = clamp(params.vignette_amount, -1.0, 1.0);
    float mask = lightroom_vignette_spread(vignette_distance(x, y));
    if (mask == 0.0) return rgb;
    float k = 1.0 - spow(1.0 - abs(amount), LR_VIGNETTE_AMOUNT_POWER);
    float keep = clamp(params.vignette_highlights, 0.0, 1.0);
    if (style == 2.0) {
        float l = luma(rgb);
        if (!(l > 0.0)) return rgb;
        float b = keep * smooth_step(0.5, 1.0, pow(l, 1.0 / 2.2));
        vec3 grey = from_scene(vignette_change(to_scene(vec3(l)), vec3(b), amount, k, mask));
        return rgb * (luma(grey) / l);
    }
    vec3 bright;
    for (int c = 0; c < 3; ++c) bright[c] = keep * smooth_step(0.5, 1.0, spow(max(rgb[c], 0.0), 1.0 / 2.2));
    return from_scene(vignette_change(to_scene(rgb), bright, amount, k, mask));
}

vec3 vignette(vec3 rgb, float x, float y) {
    float amount = params.vignette_amount;
    if (amount == 0.0) return rgb;
    float style = round_away(params.vignette_style);
    if (params.film_amount == 0.0 && style != 3.0) return lightroom_vignette(rgb, x, y, style);
    float t = vignette_reach(x, y);
    if (t == 0.0) return rgb;
    if (style == 3.0) {
        float paint = amount < 0.0 ? 0.0 : 1.0;
        float cover = min(abs(amount) * t, 1.0);
        vec3 o;
        for (int c = 0; c < 3; ++c) {
            float q = spow(max(rgb[c], 0.0), 1.0 / 2.2);
            o[c] = spow(q + (paint - q) * cover, 2.2);
        }
        return o;
    }
    float stops = amount * VIGNETTE_STOPS * t;
    float keep = clamp(params.vignette_highlights, 0.0, 1.0);
    if (amount > 0.0 || keep == 0.0) return rgb * exp2(stops);
    if (style == 2.0) {
        float l = spow(max(luma(rgb), 0.0), 1.0 / 2.2);
        return rgb * exp2(stops * (1.0 - keep * smooth_step(0.5, 1.0, l)));
    }
    vec3 o;
    for (int c = 0; c < 3; ++c) {
        float l = spow(max(rgb[c], 0.0), 1.0 / 2.2);
        o[c] = rgb[c] * exp2(stops * (1.0 - keep * smooth_step(0.5, 1.0, l)));
    }
    return o;
}

// effects::GrainShape: a 5 x 5 difference of Gaussians and its gain;
// (blur, wide, narrow top, wide top), gain apart.
float grid_sum(float a, float b) {
    float s = 1.0 + 2.0 * (a + b);
    return s * s;
}

vec4 grain_shape(float blur, float wide, float cut, out float gain) {
    float n1 = exp(-1.0 / (2.0 * blur)), n2 = exp(-4.0 / (2.0 * blur));
    float w1 = exp(-1.0 / (2.0 * wide)), w2 = exp(-4.0 / (2.0 * wide));
    float narrow_top = 1.0 / grid_sum(n1, n2);
    float wide_top = cut / grid_sum(w1, w2);
    float power = narrow_top * narrow_top * grid_sum(n1 * n1, n2 * n2) -
                  2.0 * narrow_top * wide_top * grid_sum(n1 * w1, n2 * w2) +
                  wide_top * wide_top * grid_sum(w1 * w1, w2 * w2);
    gain = sqrt(power);
    return vec4(blur, wide, narrow_top, wide_top);
}

// effects::gaussian_noise
float gaussian_noise(float gx, float gy, vec4 shape) {
    float fx = floor(gx), fy = floor(gy);
    int cx = saturate_int(fx), cy = saturate_int(fy);
    float sum = 0.0, power = 0.0;
    for (int j = -2; j <= 2; ++j) {
        for (int i = -2; i <= 2; ++i) {
            float dx = fx + float(i) + 0.5 - gx;
            float dy = fy + float(j) + 0.5 - gy;
            float d = dx * dx + dy * dy;
            float w = shape.z * exp(-d / (2.0 * shape.x)) - shape.w * exp(-d / (2.0 * shape.y));
            sum += w * grid_noise(wrap_add(cx, i), wrap_add(cy, j));
            power += w * w;
        }
    }
    return sum / sqrt(power);
}

// effects::LightroomGrain::of and effects::grain: Lightroom's grain in
// display levels, fading out near black and white.
vec3 lightroom_grain(vec3 rgb, float x, float y) {
    if (params.grain_amount == 0.0 || !(params.grain_size > 0.0)) return rgb;
    float size = max((params.grain_size - GRAIN_SIZE_AT_ZERO) * 50.0, 0.0);
    float scale = frame.size.w;
    float smooth_by = clamp(2.0 * (1.0 - scale), 0.0, 1.0) * 0.5;
    float least = smooth_by * smooth_by;
    float roughness = clamp(params.grain_roughness, 0.0, 1.0);
    float fine_blur = LR_FINE_BLUR + LR_FINE_BLUR_PER_SIZE * size;
    float fine_wide = LR_FINE_WIDE + LR_FINE_WIDE_PER_SIZE * size;
    float gain, unused;
    grain_shape(fine_blur, fine_wide, 1.0, gain);
    float fine_gain = gain * LR_FINE_STRENGTH;
    vec4 fine = grain_shape(max(fine_blur, least), max(fine_wide, 2.0 * least), 1.0, unused);
    float coarse_blur = LR_COARSE_BLUR + LR_COARSE_BLUR_PER_SIZE * size;
    grain_shape(coarse_blur, 1.0, 0.0, gain);
    float coarse_gain = gain * (LR_COARSE_STRENGTH + LR_COARSE_STRENGTH_PER_SIZE * size) / 255.0;
    vec4 coarse = grain_shape(max(coarse_blur, least), 1.0, 0.0, unused);

    float gx = x * scale, gy = y * scale;
    float n = 0.0;
    if (roughness < 1.0) n += gaussian_noise(gx, gy, fine) * fine_gain * (1.0 - roughness);
    if (roughness > 0.0) n += gaussian_noise(gx + 7919.0, gy + 6271.0, coarse) * coarse_gain * roughness;
    float strength = n * params.grain_amount;
    vec3 pro = SRGB_TO_PROPHOTO * rgb;
    for (int c = 0; c < 3; ++c) {
        float v = linear_to_srgb(max(pro[c], 0.0));
        float ends = smooth_step(0.0, LR_GRAIN_ENDS, v) * smooth_step(0.0, LR_GRAIN_ENDS, 1.0 - v);
        pro[c] = srgb_to_linear(clamp(v + strength * ends, 0.0, max(v, 1.0)));
    }
    return PROPHOTO_TO_SRGB * pro;
}

// pipeline::process_light: the film stage (film on) and every colour and
// tone stage after it (pipeline::colour_and_tone).
vec3 process_light(vec3 light, float x, float y, ivec2 at) {
    bool film_on = params.film_amount != 0.0;
    if (film_on) {
        vec4 grain = film_grain(x, y);
        bool spreads = frame.effects.y == 1.0;
        vec3 far = spreads ? load(layers_far, at).rgb : vec3(0.0);
        vec3 spot = spreads ? load(layers_spot, at).rgb : vec3(0.0);
        vec3 stage = apply_film_stage(light, grain, spreads, far, spot);
        float a = params.film_amount;
        light = light * (1.0 - a) + stage * a;
    }
    vec3 v = light;
    if (film_on) {
        v = contrast(v, params.contrast);
        v = shadows_highlights(v, params.shadows, params.highlights);
    }
    v = vibrance(v, params.vibrance);
    v = saturation(v, params.saturation);
    float a = clamp(params.lightroom_mixer, 0.0, 1.0);
    if (a != 0.0 && any_band_set()) {
        vec3 mixed = lightroom_colour_mixer(v);
        v = v * (1.0 - a) + mixed * a;
    }
    if (point_colours_on()) v = point_color(v);
    v = highlight_rolloff(v, params.white_point);
    v = lights(v, params.lights);
    v = apply_lut(v, params.lut_strength);
    v = split_tone(v);
    v = fade(v, params.fade);
    v = tone_curve(v);
    v = point_curves(basic_tone(v, TONE_AFTER_FILM));
    v = profile_late(v);
    v = colour_grade(v);
    v = vignette(v, x, y);
    if (!film_on) v = lightroom_grain(v, x, y);
    return v;
}

// pipeline::process_pixel
vec3 process_pixel(ivec2 at, float x, float y) { return process_light(light_on_film(at, x, y), x, y, at); }

#endif

#ifdef ENTRY_main
layout(local_size_x = 8, local_size_y = 8) in;
void main() {
    ivec2 at = ivec2(gl_GlobalInvocationID.xy);
    ivec2 size = textureSize(src, 0);
    if (at.x >= size.x || at.y >= size.y) return;
    vec3 rgb = process_pixel(at, float(at.x) + 0.5, float(at.y) + 0.5);
    imageStore(dst, at, vec4(rgb, texelFetch(src, at, 0).w));
}
#endif
#ifdef ENTRY_film_densities
layout(local_size_x = 8, local_size_y = 8) in;
void main() {
    ivec2 at = ivec2(gl_GlobalInvocationID.xy);
    ivec2 size = textureSize(src, 0);
    if (at.x >= size.x || at.y >= size.y) return;
    vec3 light = light_on_film(at, float(at.x) + 0.5, float(at.y) + 0.5);
    imageStore(layers_out, at, vec4(developed_layers(light), 0.0));
}
#endif
