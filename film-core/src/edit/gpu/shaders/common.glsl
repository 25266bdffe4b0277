// Shared by every shader module, after the generated prelude (SCENE_LOG2,
// the colour matrices and the white-balance constants, written from the C++
// definitions). Each function mirrors the CPU function it is named after
// and must give the same result; the CPU side is the reference.
//
// Rules kept throughout, so that GLSL does what the CPU (and WGSL) define:
// blends are written a + (b - a) t, never mix(); a power of a value at or
// below 0 is 0; every texel load is clamped into the texture; a float
// becomes an index only after it is clamped into range (NaN reads as 0).

const float MIDDLE_GREY = 0.18;
const vec3 LUMA = vec3(0.2126, 0.7152, 0.0722);
const float PRINT_STOPS = 4.0;
const float CALIB_HUE_DEGREES = 30.0;
const float CALIB_SATURATION = 0.5;
const float CALIB_SHADOW_TINT_STOPS = 0.5;
const float CALIB_SHADOW_REACH = MIDDLE_GREY;
const float FILTER_STOPS = 2.0;
const float BW_FILTER_STOPS = 5.0;
const float HALO_WHITE_FROM = 0.8;

// One Point Color adjustment (point_color::PointColor).
struct PointColor {
    vec4 pick;              // hue, saturation, luminance, range
    vec4 shift;             // hue, saturation, luminance, variance
    vec4 hue_range;
    vec4 saturation_range;
    vec4 luminance_range;
};

// The edit settings exactly as the CPU record EditParams lays them out
// (1840 bytes, std140; every field a float, choice codes included).
struct EditParams {
    float exposure_ev;
    float temperature;
    float tint;
    float contrast;
    float saturation;
    float white_point;
    float shadow_hue;
    float shadow_strength;
    float highlight_hue;
    float highlight_strength;
    float vignette_amount;
    float vignette_midpoint;
    float grain_amount;
    float grain_size;
    float fade;
    float shadows;
    float highlights;
    float color_chrome;
    float lut_strength;
    float film_amount;
    float push_pull_stops;
    float halation_amount;
    float halation_radius;
    float halation_threshold;
    vec4 bands[8];  // hue, saturation, luminance, hue_by_lightness; red .. magenta
    float sharpen_amount;
    float sharpen_radius;
    float sharpen_masking;
    float noise_luma;
    float noise_chroma;
    float lights;
    float clarity;
    float grad_nd_stops;
    float grad_nd_position;
    float grad_nd_softness;
    float diffusion_amount;
    float diffusion_radius;
    float leak_amount;
    float leak_seed;
    float curve_0;
    float curve_1;
    float curve_2;
    float curve_3;
    float curve_4;
    float filter_kind;
    float filter_hue;
    float filter_strength;
    float blacks;
    float print_flash;
    float _parametric_0;
    float _parametric_1;
    float _parametric_2;
    float _parametric_3;
    float _parametric_4;
    float _parametric_5;
    float _parametric_6;
    float metered_ev;
    vec4 _curves[36];
    float vibrance;
    float texture;
    float dehaze;
    float whites;
    float grade_shadow_hue;
    float grade_shadow_sat;
    float grade_shadow_lum;
    float grade_midtone_hue;
    float grade_midtone_sat;
    float grade_midtone_lum;
    float grade_highlight_hue;
    float grade_highlight_sat;
    float grade_highlight_lum;
    float grade_global_hue;
    float grade_global_sat;
    float grade_global_lum;
    float grade_blending;
    float grade_balance;
    float calib_shadow_tint;
    float calib_red_hue;
    float calib_red_sat;
    float calib_green_hue;
    float calib_green_sat;
    float calib_blue_hue;
    float calib_blue_sat;
    float monochrome;
    float gray_red;
    float gray_orange;
    float gray_yellow;
    float gray_green;
    float gray_aqua;
    float gray_blue;
    float gray_purple;
    float gray_magenta;
    float vignette_style;
    float vignette_roundness;
    float vignette_feather;
    float vignette_highlights;
    float grain_roughness;
    float lens_profile;
    float lens_distortion;
    float lens_vignetting;
    float lens_ca;
    float lens_manual_distortion;
    float lightroom_mixer;
    float film_softness;
    float halation_lights;
    float print_paper;
    float print_exposure;
    float print_contrast;
    float print_warmth;
    float print_tint;
    float film_frame;
    float layer_effect;
    float layer_reach;
    float film_silver;
    float print_silver;
    float film_light;
    float crossover;
    float crossover_tint;
    float exhaustion;
    float scan_sharpness;
    float print_diffusion;
    float diffusion_kind;
    float diffusion_warmth;
    float _pad_more0;
    float _pad_more1;
    float _pad_more2;
    PointColor point_colors[8];
};

// a + (b - a) t, rounded as the CPU rounds it.
float lerp(float a, float b, float t) { return a + (b - a) * t; }
vec3 lerp3(vec3 a, vec3 b, float t) { return a + (b - a) * t; }

float luma(vec3 c) { return c.x * LUMA.x + c.y * LUMA.y + c.z * LUMA.z; }

// 0 for x <= 0 (and NaN), else x^y.
float spow(float x, float y) { return x > 0.0 ? pow(x, y) : 0.0; }

// The smooth step with the CPU's arithmetic (NaN edges give NaN, not UB).
float smooth_step(float a, float b, float x) {
    float t = clamp((x - a) / (b - a), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// An index from a float: clamped to lo..hi first, NaN gives lo.
int index_in(float v, int lo, int hi) {
    if (!(v > float(lo))) return lo;
    if (v >= float(hi)) return hi;
    return int(v);
}

// Texel loads clamped into the texture, as WGSL's loads are.
vec4 load(sampler2D t, ivec2 p) { return texelFetch(t, clamp(p, ivec2(0), textureSize(t, 0) - 1), 0); }
vec4 load3(sampler3D t, ivec3 p) { return texelFetch(t, clamp(p, ivec3(0), textureSize(t, 0) - 1), 0); }

// numeric::RunningSum::add, four lanes at once: a running sum that
// carries its rounding error; `precise` keeps the compiler from fusing or
// reordering the steps that recover it.
void running_add(inout vec4 sum, inout vec4 carry, vec4 v) {
    precise vec4 y = v - carry;
    precise vec4 t = sum + y;
    precise vec4 c = (t - sum) - y;
    carry = c;
    sum = t;
}

// color::linear_to_srgb / srgb_to_linear, unclamped.
float linear_to_srgb(float c) { return c <= 0.0031308 ? 12.92 * c : 1.055 * pow(c, 0.41666666) - 0.055; }
float srgb_to_linear(float c) { return c <= 0.04045 ? c / 12.92 : pow((c + 0.055) / 1.055, 2.4); }
vec3 linear_to_srgb3(vec3 c) { return vec3(linear_to_srgb(c.x), linear_to_srgb(c.y), linear_to_srgb(c.z)); }
vec3 srgb_to_linear3(vec3 c) { return vec3(srgb_to_linear(c.x), srgb_to_linear(c.y), srgb_to_linear(c.z)); }

// scene_light::level_to_scene
float level_to_scene(float v) {
    if (!(v > 0.0)) return 0.0;
    float level = v * 255.0;
    if (level >= 255.0) return exp2(SCENE_LOG2[255] + log2(srgb_to_linear(v)));
    int i = index_in(level, 0, 254);
    float t = level - float(i);
    return exp2(SCENE_LOG2[i] + (SCENE_LOG2[i + 1] - SCENE_LOG2[i]) * t);
}

// scene_light::scene_to_level
float scene_to_level(float s) {
    if (!(s > 0.0)) return 0.0;
    float l = log2(s);
    if (l >= SCENE_LOG2[255]) return linear_to_srgb(exp2(l - SCENE_LOG2[255]));
    if (l <= SCENE_LOG2[0]) return 0.0;
    int lo = 0;
    int hi = 255;
    while (hi - lo > 1) {
        int mid = (lo + hi) / 2;
        if (SCENE_LOG2[mid] <= l) lo = mid; else hi = mid;
    }
    float t = (l - SCENE_LOG2[lo]) / (SCENE_LOG2[lo + 1] - SCENE_LOG2[lo]);
    return (float(lo) + t) / 255.0;
}

// scene_light::to_scene, from_scene, scene_white
vec3 to_scene(vec3 rgb) {
    vec3 p = max(SRGB_TO_PROPHOTO * rgb, vec3(0.0));
    return vec3(level_to_scene(linear_to_srgb(p.x)), level_to_scene(linear_to_srgb(p.y)),
                level_to_scene(linear_to_srgb(p.z)));
}
vec3 from_scene(vec3 s) {
    vec3 p = vec3(srgb_to_linear(scene_to_level(s.x)), srgb_to_linear(scene_to_level(s.y)),
                  srgb_to_linear(scene_to_level(s.z)));
    return PROPHOTO_TO_SRGB * p;
}
float scene_white() { return exp2(SCENE_LOG2[255]); }

// white_balance::cone_stops
vec3 cone_stops(float temperature, float tint) {
    float warm = temperature * TEMPERATURE_CONE_STOPS;
    float magenta = tint * TINT_CONE_STOPS;
    float red_share = TINT_RED_SHARE - TINT_RED_BEND * magenta;
    vec3 stops = vec3(warm + red_share * magenta, TEMPERATURE_GREEN_SHARE * warm, magenta);
    return stops - min(stops.x, min(stops.y, stops.z));
}

// white_balance::lightroom_white_balance
vec3 lightroom_white_balance(vec3 rgb, float temperature, float tint) {
    if (temperature == 0.0 && tint == 0.0) return rgb;
    vec3 gains = exp2(cone_stops(temperature, tint));
    vec3 s = to_scene(rgb);
    float top = max(scene_white(), max(s.x, max(s.y, s.z)));
    vec3 c = CONES_TO_PROPHOTO * (gains * (PROPHOTO_TO_CONES * s));
    return from_scene(min(c, vec3(top)));
}

// calibration::primary
vec3 calib_primary(vec3 pure, float hue, float sat) {
    vec3 grey = vec3(1.0 / 3.0);
    vec3 axis = vec3(1.0) / sqrt(3.0);
    vec3 off = pure - grey;
    float a = radians(hue * CALIB_HUE_DEGREES);
    return grey + (off * cos(a) + cross(axis, off) * sin(a)) * (1.0 + CALIB_SATURATION * sat);
}

// calibration::calibrate
vec3 calibrate(vec3 rgb, EditParams p) {
    if (p.calib_shadow_tint == 0.0 && p.calib_red_hue == 0.0 && p.calib_red_sat == 0.0 &&
        p.calib_green_hue == 0.0 && p.calib_green_sat == 0.0 && p.calib_blue_hue == 0.0 &&
        p.calib_blue_sat == 0.0)
        return rgb;
    vec3 r = calib_primary(vec3(1.0, 0.0, 0.0), p.calib_red_hue, p.calib_red_sat);
    vec3 g = calib_primary(vec3(0.0, 1.0, 0.0), p.calib_green_hue, p.calib_green_sat);
    vec3 b = calib_primary(vec3(0.0, 0.0, 1.0), p.calib_blue_hue, p.calib_blue_sat);
    vec3 gb = cross(g, b);
    vec3 br = cross(b, r);
    vec3 rg = cross(r, g);
    float det = dot(r, gb);
    vec3 k = vec3(gb.x + gb.y + gb.z, br.x + br.y + br.z, rg.x + rg.y + rg.z) / det;
    vec3 out_rgb = r * (rgb.x * k.x) + g * (rgb.y * k.y) + b * (rgb.z * k.z);
    if (p.calib_shadow_tint != 0.0) {
        vec3 gains = vec3(1.0, exp2(-CALIB_SHADOW_TINT_STOPS * p.calib_shadow_tint), 1.0);
        gains = gains / luma(gains);
        float weight = 1.0 - smooth_step(0.0, CALIB_SHADOW_REACH, max(luma(out_rgb), 0.0));
        out_rgb = out_rgb * (vec3(1.0) + (gains - vec3(1.0)) * weight);
    }
    return out_rgb;
}

// pipeline::exposure, pipeline::white_balance
vec3 exposure(vec3 rgb, float ev) { return ev == 0.0 ? rgb : rgb * exp2(ev); }
vec3 white_balance(vec3 rgb, float temperature, float tint) {
    if (temperature == 0.0 && tint == 0.0) return rgb;
    return rgb * vec3(exp2(0.5 * temperature), exp2(-tint), exp2(-0.5 * temperature));
}

// pipeline::grad_nd_cover, pipeline::grad_nd
float grad_nd_cover(float v, EditParams p) {
    float half_width = max(p.grad_nd_softness, 0.0) * 0.5;
    float at = p.grad_nd_position;
    if (half_width == 0.0) return v < at ? 1.0 : 0.0;
    return 1.0 - smooth_step(at - half_width, at + half_width, v);
}
vec3 grad_nd(vec3 rgb, float y, float height, EditParams p) {
    if (p.grad_nd_stops == 0.0) return rgb;
    return rgb * exp2(-p.grad_nd_stops * grad_nd_cover(y / height, p));
}

// color::hsv_to_rgb, hue in degrees.
vec3 hsv_to_rgb(vec3 hsv) {
    float hue = hsv.x - 360.0 * floor(hsv.x / 360.0);
    float h = hue / 60.0;
    float chroma = hsv.z * hsv.y;
    float x = chroma * (1.0 - abs(h - 2.0 * floor(h / 2.0) - 1.0));
    int sector = index_in(h, 0, 5);
    vec3 c;
    if (sector == 0) c = vec3(chroma, x, 0.0);
    else if (sector == 1) c = vec3(x, chroma, 0.0);
    else if (sector == 2) c = vec3(0.0, chroma, x);
    else if (sector == 3) c = vec3(0.0, x, chroma);
    else if (sector == 4) c = vec3(x, 0.0, chroma);
    else c = vec3(chroma, 0.0, x);
    return c + vec3(hsv.z - chroma);
}

// Rounding half away from zero, as the CPU rounds (round() may go to even).
float round_away(float v) { return sign(v) * floor(abs(v) + 0.5); }

// pipeline::colour_filter
vec3 colour_filter(vec3 rgb, float y, float height, EditParams p) {
    float kind = round_away(p.filter_kind);
    if (p.filter_strength == 0.0) return kind == 3.0 ? vec3(luma(rgb)) : rgb;
    float stops = p.filter_strength * (kind == 3.0 ? BW_FILTER_STOPS : FILTER_STOPS);
    vec3 own = hsv_to_rgb(vec3(p.filter_hue, 1.0, 1.0));
    vec3 passed = exp2(-(vec3(1.0) - own) * stops);
    if (kind == 2.0) return rgb * (vec3(1.0) + (passed - vec3(1.0)) * grad_nd_cover(y / height, p));
    vec3 even = passed / luma(passed);
    if (kind == 1.0) {
        float lit = smooth_step(-3.0, 2.0, log2(max(luma(rgb), 1e-6) / MIDDLE_GREY));
        return rgb * (vec3(1.0) + (even - vec3(1.0)) * lit);
    }
    if (kind == 3.0) return vec3(luma(rgb * passed) / luma(passed));
    return rgb * even;
}

// pipeline::scene_light_at, pipeline::scene_light
vec3 scene_light_at(vec3 rgb, float ev, float y, float height, EditParams p) {
    vec3 c = exposure(rgb, ev + p.metered_ev);
    c = calibrate(c, p);
    if (p.film_amount == 0.0 && p.metered_ev == 0.0)
        c = lightroom_white_balance(c, p.temperature, p.tint);
    else
        c = white_balance(c, p.temperature, p.tint);
    c = grad_nd(c, y, height, p);
    return colour_filter(c, y, height, p);
}
vec3 scene_light(vec3 rgb, float y, float height, EditParams p) {
    return scene_light_at(rgb, p.exposure_ev, y, height, p);
}

// pipeline::halo_light
vec3 halo_light(vec3 rgb, float y, float height, EditParams p) {
    float w = clamp((max(rgb.x, max(rgb.y, rgb.z)) - HALO_WHITE_FROM) / 0.2, 0.0, 1.0);
    float white = w * w * (3.0 - 2.0 * w);
    return scene_light(rgb, y, height, p) * exp2(p.halation_lights * white);
}

// scan::shown, scan::paper_light
float scan_shown(vec3 rgb) { return luma(linear_to_srgb3(clamp(rgb, 0.0, 1.0))); }
float paper_light(float m) { return exp2(PRINT_STOPS * (1.0 - m)); }

// pipeline::DiffusionKind: (threshold, radius factor, strength).
vec3 diffusion_kind(EditParams p) {
    float kind = round_away(p.diffusion_kind);
    if (kind == 1.0) return vec3(0.36, 1.0, 1.0);
    if (kind == 2.0) return vec3(0.72, 0.35, 1.5);
    if (kind == 3.0) return vec3(0.18, 2.5, 1.0);
    return vec3(0.0, 1.0, 1.0);
}

// pipeline::diffusion_tint
vec3 diffusion_tint(EditParams p) {
    float w = clamp(p.diffusion_warmth, -1.0, 1.0) * 0.25;
    vec3 tint = vec3(1.0 + w, 1.0, 1.0 - w);
    return tint / luma(tint);
}

// framing::sample: bilinear at pixel-centre coordinates, clamped to the
// edge pixels, all four channels; texels read with exact integer loads.
vec4 sample_picture(sampler2D t, vec2 at) {
    ivec2 size = textureSize(t, 0);
    float fx = clamp(at.x - 0.5, 0.0, float(size.x - 1));
    float fy = clamp(at.y - 0.5, 0.0, float(size.y - 1));
    int x0 = index_in(fx, 0, size.x - 1);
    int y0 = index_in(fy, 0, size.y - 1);
    int x1 = min(x0 + 1, size.x - 1);
    int y1 = min(y0 + 1, size.y - 1);
    float tx = fx - float(x0);
    float ty = fy - float(y0);
    vec4 top = load(t, ivec2(x0, y0)) + (load(t, ivec2(x1, y0)) - load(t, ivec2(x0, y0))) * tx;
    vec4 bottom = load(t, ivec2(x0, y1)) + (load(t, ivec2(x1, y1)) - load(t, ivec2(x0, y1))) * tx;
    return top + (bottom - top) * ty;
}

// The records of the edit pass (GpuFrame, GpuFilm on the CPU side), in
// std140 with the offsets of their CPU twins; here so that every module
// that reads them sees one declaration.
struct Frame {
    vec4 size;       // width, height, half diagonal, grain scale
    vec4 lut_info;   // LUT size (1 without), 1 for a plain table
    vec4 lut_min;
    vec4 lut_max;
    vec4 halation;   // colour or halo part; w: 0 off, 1 glow map, 2 halo
    vec4 effects;    // diffusion bound, layer spread runs, halo pixels per cell
    vec4 early;      // size of the profile's first table
    vec4 late;       // RGB table: amount, encoding, extends, one-dimensional
    vec4 late_size;
    mat3 late_to;    // columns
    mat3 late_back;
};

struct Curve {
    vec4 a;  // dmin, dmax, gamma, midpoint
    vec4 b;  // shadow softness, highlight softness, extra, 0
};

struct Film {
    Curve layers[3];
    Curve paper[3];
    vec4 interlayer[3];
    vec4 lights;
    vec4 settings;
    vec4 sensitivity[3];
    vec4 table_low;
    vec4 table_high;
    vec4 grain_curve[6];
    vec4 light[243];
    vec4 more;
    vec4 scan_colours[3];
    vec4 curve_fix[24];
    vec4 curve_fix_at[3];
};
