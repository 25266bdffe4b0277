// The detail passes (module "detail"): the CPU detail stage
// (edit/detail/stage.cpp) as 25 small entries that the render chains
// through five textures. Order of the passes, as the render runs them:
//   prepare_chroma -> box twice -> chroma_coeffs -> box twice (colour noise);
//   prepare_luma -> box -> luma_coeffs -> box (brightness noise);
//   denoise -> gauss_rows -> gauss_columns -> finish (sharpening);
//   then, each on the result so far: prepare_tone -> box -> tone_coeffs ->
//   box -> tone_stops (Highlights, then Shadows, which adds the first's);
//   photo_gains; for Lightroom's dehaze haze_dark -> haze_min_rows ->
//   haze_min_columns, then haze_means -> box -> haze_coeffs -> box ->
//   dehaze; prepare_clarity -> box -> texture_coeffs -> box -> texture;
//   prepare_clarity -> box -> clarity_coeffs -> box -> clarity.
// A "box" is box_rows then box_columns. Every entry binds the same layout;
// the render binds placeholders to what a pass leaves out, and no pass
// reads an input its switches turn off. This text is followed by the
// presence, tone-range, photo-rules and photo-map texts.

// The detail plan (GpuDetail on the CPU side, 3056 bytes).
struct Detail {
    float chroma_eps;
    float chroma_mix;
    float luma_eps;
    float sharpen_sigma;
    float sharpen_amount;
    float sharpen_threshold;
    float slope_scale;
    uint sharpen_kernel;
    uint chroma_on;
    uint luma_on;
    float clarity_eps;
    float clarity_amount;
    float clarity_mid;
    uint clarity_on;
    float texture_eps;
    float texture_amount;
    uint texture_on;
    float dehaze_amount;
    float dehaze_eps;
    float clarity_metered;
    vec4 haze;             // the air light and its Rec.709 luminance
    vec4 tones[2];         // Highlights, Shadows: epsilon, brightest share, adds the other's, 0
    vec4 tone_gains[64];   // the two gain tables of 128 values, Highlights' first
    vec4 photo;            // metering in stops, share of haze to remove
    uvec4 photo_on;        // Highlights or Shadows on, Clarity + on
    vec4 photo_air;        // the photo plan's air light
    vec4 photo_spans[4];   // each curve's tone span (lowest, highest)
    vec4 photo_curves[48]; // four curves of 48 values
    vec4 photo_light[64];  // the 256 scene levels
};

// One pass's radii (16 bytes).
struct Radius {
    uint radius;        // box radius in pixels
    uint tone;          // which tone range; Lightroom's clarity or dehaze when 1
    uint mean;          // Lightroom's dark-channel mean radius
    uint patch_radius;  // Lightroom's patch radius
};

layout(std140, binding = 0) uniform DetailBlock { Detail detail; };
layout(std140, binding = 1) uniform RadiusBlock { Radius box; };
layout(binding = 2) uniform sampler2D in0;
layout(binding = 3) uniform sampler2D in1;
layout(binding = 4) uniform sampler2D in2;
layout(binding = 5) uniform sampler2D in3;
layout(binding = 6, rgba32f) uniform writeonly image2D out0;
layout(binding = 7, rgba32f) uniform writeonly image2D out1;

vec3 to_photo(vec3 rgb);
vec3 from_photo(vec3 light);
vec3 photo_clear(vec3 light, ivec2 at, float gain);
vec3 photo_blend(vec3 a, vec3 b, float share);

// The scene level i of the photo's light.
float photo_level(int i) { return detail.photo_light[i / 4][i % 4]; }

ivec2 picture_size() { return textureSize(in0, 0); }

// The invocation's pixel, or none outside the picture.
bool pixel_at(out ivec2 at) {
    at = ivec2(gl_GlobalInvocationID.xy);
    ivec2 size = picture_size();
    return at.x < size.x && at.y < size.y;
}

// A power that is 1 for an exponent of 0 and 0 for a base at or below 0
// otherwise, as the C library's pow gives them.
float cpow(float x, float y) { return y == 0.0 ? 1.0 : spow(x, y); }

// detail::split: colour ratios and brightness.
vec4 split(vec3 rgb) {
    float y = max(luma(rgb), 0.0);
    return vec4(rgb / (y + EPS), sqrt(y));
}

// detail::box_mean along one line: a compensated running sum
// (running_add) over the window's texels inside the line, divided by their
// count.
void box_line(bool rows) {
    int line = int(gl_GlobalInvocationID.x);
    ivec2 size = picture_size();
    if (line >= (rows ? size.y : size.x)) return;
    int n = rows ? size.x : size.y;
    int r = int(min(box.radius, uint(n)));
    ivec2 stride = rows ? ivec2(1, 0) : ivec2(0, 1);
    ivec2 start = rows ? ivec2(0, line) : ivec2(line, 0);
    vec4 sum = vec4(0.0), carry = vec4(0.0);
    for (int j = 0; j < n && j <= r; ++j) running_add(sum, carry, texelFetch(in0, start + stride * j, 0));
    for (int i = 0; i < n; ++i) {
        int first = i > r ? i - r : 0;
        int last = min(n - 1, r >= n ? n - 1 : i + r);
        imageStore(out0, start + stride * i, sum / float(last - first + 1));
        if (r < n && i + r + 1 < n) running_add(sum, carry, texelFetch(in0, start + stride * (i + r + 1), 0));
        if (i >= r) running_add(sum, carry, -texelFetch(in0, start + stride * (i - r), 0));
    }
}

void prepare_chroma() {
    ivec2 at;
    if (!pixel_at(at)) return;
    vec4 s = split(texelFetch(in0, at, 0).rgb);
    imageStore(out0, at, s);
    imageStore(out1, at, vec4(s.rgb * s.w, s.w * s.w));
}

void prepare_luma() {
    ivec2 at;
    if (!pixel_at(at)) return;
    float v = split(texelFetch(in0, at, 0).rgb).w;
    imageStore(out0, at, vec4(v, v * v, 0.0, 0.0));
}

// detail::chroma_coeffs
void chroma_coeffs() {
    ivec2 at;
    if (!pixel_at(at)) return;
    vec4 p = texelFetch(in0, at, 0), q = texelFetch(in1, at, 0);
    float variance = max(q.w - p.w * p.w, 0.0) + detail.chroma_eps;
    vec3 a = (q.rgb - p.rgb * p.w) / variance;
    vec3 b = p.rgb - a * p.w;
    imageStore(out0, at, vec4(a, 0.0));
    imageStore(out1, at, vec4(b, 0.0));
}

// detail::luma_coeffs of box-meaned (u, u²).
vec4 luma_coeffs_of(vec4 t, float epsilon) {
    float variance = max(t.y - t.x * t.x, 0.0);
    float a = variance / (variance + epsilon);
    return vec4(a, t.x * (1.0 - a), 0.0, 0.0);
}

void coeffs_pass(float epsilon) {
    ivec2 at;
    if (!pixel_at(at)) return;
    imageStore(out0, at, luma_coeffs_of(texelFetch(in0, at, 0), epsilon));
}

// detail::chroma_output and detail::denoise
void denoise() {
    ivec2 at;
    if (!pixel_at(at)) return;
    vec4 s = split(texelFetch(in0, at, 0).rgb);
    vec3 colour = s.rgb;
    float v = s.w;
    if (detail.chroma_on != 0u) {
        vec3 filtered = texelFetch(in1, at, 0).rgb * v + texelFetch(in2, at, 0).rgb;
        colour = colour + (filtered - colour) * detail.chroma_mix;
    }
    if (detail.luma_on != 0u) {
        vec4 c = texelFetch(in3, at, 0);
        v = c.x * v + c.y;
    }
    imageStore(out0, at, vec4(colour, v));
}

// detail::gaussian along one axis, edge texels repeated.
void gauss(ivec2 stride) {
    ivec2 at;
    if (!pixel_at(at)) return;
    int k = int(detail.sharpen_kernel);
    float inv = 1.0 / (2.0 * detail.sharpen_sigma * detail.sharpen_sigma);
    vec4 sum = vec4(0.0);
    float total = 0.0;
    for (int j = -k; j <= k; ++j) {
        float w = exp(-float(j * j) * inv);
        sum += w * load(in0, at + stride * j);
        total += w;
    }
    imageStore(out0, at, sum / total);
}

// detail::sharpen and detail::join
void finish() {
    ivec2 at;
    if (!pixel_at(at)) return;
    vec4 s = texelFetch(in0, at, 0);
    float v = s.w;
    if (detail.sharpen_kernel > 0u) {
        float blurred = texelFetch(in1, at, 0).w;
        float mask = 1.0;
        float t = detail.sharpen_threshold;
        if (t > 0.0) {
            float gx = (load(in1, at + ivec2(1, 0)).w - load(in1, at - ivec2(1, 0)).w) * 0.5;
            float gy = (load(in1, at + ivec2(0, 1)).w - load(in1, at - ivec2(0, 1)).w) * 0.5;
            float slope2 = (gx * gx + gy * gy) * (detail.slope_scale * detail.slope_scale);
            mask = slope2 / (slope2 + t * t);
        }
        v = max(v + detail.sharpen_amount * (v - blurred) * mask, 0.0);
    }
    imageStore(out0, at, vec4(s.rgb * (v * v + EPS), texelFetch(in2, at, 0).w));
}

// detail::log_luma, detail::scene_luma
float log_luma(vec3 rgb) { return log2(max(luma(rgb), EPS)); }

float scene_luma(vec3 rgb) {
    float y = max(luma(rgb), 0.0);
    return log2(max(level_to_scene(linear_to_srgb(y)), exp2(SCENE_FLOOR)));
}

// tone_ranges::with_gain: a colour's brightness times a gain in scene
// light, its hue kept.
float level_with_gain(float level, float gain) {
    if (!(level > 0.0)) return 0.0;
    float s = level_to_scene(level) * gain;
    if (!(s > 0.0)) return 0.0;
    return scene_to_level(s);
}

vec3 tone_with_gain(vec3 rgb, float gain) {
    vec3 p = SRGB_TO_PROPHOTO * rgb;
    vec3 c = linear_to_srgb3(vec3(max(p.x, 0.0), max(p.y, 0.0), max(p.z, 0.0)));
    int hi = c.z > c.x && c.z > c.y ? 2 : (c.y > c.x ? 1 : 0);
    int lo = c.z < c.x && c.z < c.y ? 2 : (c.y < c.x ? 1 : 0);
    vec3 moved;
    if (c[hi] - c[lo] < 1e-6 || hi == lo) {
        moved = vec3(level_with_gain(c.x, gain), level_with_gain(c.y, gain), level_with_gain(c.z, gain));
    } else {
        int mid = 3 - hi - lo;
        float h = level_with_gain(c[hi], gain), l = level_with_gain(c[lo], gain);
        moved[hi] = h;
        moved[lo] = l;
        moved[mid] = (c[mid] - c[lo]) * (h - l) / (c[hi] - c[lo]) + l;
    }
    return PROPHOTO_TO_SRGB * srgb_to_linear3(moved);
}

void prepare_clarity() {
    ivec2 at;
    if (!pixel_at(at)) return;
    vec3 rgb = texelFetch(in0, at, 0).rgb;
    float u = box.tone == 1u ? scene_luma(rgb) : log_luma(rgb);
    imageStore(out0, at, vec4(u, u * u, 0.0, 0.0));
}

// detail::clarity, detail::scene_clarity
void clarity() {
    ivec2 at;
    if (!pixel_at(at)) return;
    vec4 px = texelFetch(in0, at, 0);
    vec4 coeffs = texelFetch(in2, at, 0);
    vec3 rgb;
    if (box.tone == 1u) {
        float u = scene_luma(px.rgb);
        float base = coeffs.x * u + coeffs.y;
        float tone = u + detail.clarity_metered;
        float from_mid = (tone - SCENE_SOFT_CENTRE) / SCENE_SOFT_WIDTH;
        float stops = clamp(detail.clarity_amount * SCENE_SOFTEN * (u - base) * exp(-0.5 * from_mid * from_mid),
                            -CLARITY_MAX_STOPS, CLARITY_MAX_STOPS);
        rgb = tone_with_gain(px.rgb, exp2(stops));
    } else {
        float u = log_luma(px.rgb);
        vec4 moments = texelFetch(in1, at, 0);
        float variance = max(moments.y - moments.x * moments.x, 0.0);
        float flatness = 1.0 - variance / (variance + detail.clarity_eps);
        float amount = clamp((u - (coeffs.x * u + coeffs.y)) * flatness, -2.0, 2.0);
        float from_mid = (u - detail.clarity_mid - CLARITY_CENTRE) / CLARITY_MIDTONES;
        float stops = clamp(detail.clarity_amount * amount * exp(-0.5 * from_mid * from_mid), -CLARITY_MAX_STOPS,
                            CLARITY_MAX_STOPS);
        rgb = px.rgb * exp2(stops);
    }
    imageStore(out0, at, vec4(rgb, px.w));
}

void texture_pass();
void haze_dark();
void haze_min(ivec2 stride);
void haze_means();
void haze_coeffs();
void dehaze();
void prepare_tone();
void tone_coeffs();
void tone_stops();
void photo_gains();

#ifdef ENTRY_prepare_chroma
layout(local_size_x = 8, local_size_y = 8) in;
void main() { prepare_chroma(); }
#endif
#ifdef ENTRY_prepare_luma
layout(local_size_x = 8, local_size_y = 8) in;
void main() { prepare_luma(); }
#endif
#ifdef ENTRY_box_rows
layout(local_size_x = 64) in;
void main() { box_line(true); }
#endif
#ifdef ENTRY_box_columns
layout(local_size_x = 64) in;
void main() { box_line(false); }
#endif
#ifdef ENTRY_chroma_coeffs
layout(local_size_x = 8, local_size_y = 8) in;
void main() { chroma_coeffs(); }
#endif
#ifdef ENTRY_luma_coeffs
layout(local_size_x = 8, local_size_y = 8) in;
void main() { coeffs_pass(detail.luma_eps); }
#endif
#ifdef ENTRY_denoise
layout(local_size_x = 8, local_size_y = 8) in;
void main() { denoise(); }
#endif
#ifdef ENTRY_gauss_rows
layout(local_size_x = 8, local_size_y = 8) in;
void main() { gauss(ivec2(1, 0)); }
#endif
#ifdef ENTRY_gauss_columns
layout(local_size_x = 8, local_size_y = 8) in;
void main() { gauss(ivec2(0, 1)); }
#endif
#ifdef ENTRY_finish
layout(local_size_x = 8, local_size_y = 8) in;
void main() { finish(); }
#endif
#ifdef ENTRY_prepare_clarity
layout(local_size_x = 8, local_size_y = 8) in;
void main() { prepare_clarity(); }
#endif
#ifdef ENTRY_clarity_coeffs
layout(local_size_x = 8, local_size_y = 8) in;
void main() { coeffs_pass(detail.clarity_eps); }
#endif
#ifdef ENTRY_clarity
layout(local_size_x = 8, local_size_y = 8) in;
void main() { clarity(); }
#endif
#ifdef ENTRY_texture_coeffs
layout(local_size_x = 8, local_size_y = 8) in;
void main() { coeffs_pass(detail.texture_eps); }
#endif
#ifdef ENTRY_texture
layout(local_size_x = 8, local_size_y = 8) in;
void main() { texture_pass(); }
#endif
#ifdef ENTRY_haze_dark
layout(local_size_x = 8, local_size_y = 8) in;
void main() { haze_dark(); }
#endif
#ifdef ENTRY_haze_min_rows
layout(local_size_x = 8, local_size_y = 8) in;
void main() { haze_min(ivec2(1, 0)); }
#endif
#ifdef ENTRY_haze_min_columns
layout(local_size_x = 8, local_size_y = 8) in;
void main() { haze_min(ivec2(0, 1)); }
#endif
#ifdef ENTRY_haze_means
layout(local_size_x = 8, local_size_y = 8) in;
void main() { haze_means(); }
#endif
#ifdef ENTRY_haze_coeffs
layout(local_size_x = 8, local_size_y = 8) in;
void main() { haze_coeffs(); }
#endif
#ifdef ENTRY_dehaze
layout(local_size_x = 8, local_size_y = 8) in;
void main() { dehaze(); }
#endif
#ifdef ENTRY_prepare_tone
layout(local_size_x = 8, local_size_y = 8) in;
void main() { prepare_tone(); }
#endif
#ifdef ENTRY_tone_coeffs
layout(local_size_x = 8, local_size_y = 8) in;
void main() { tone_coeffs(); }
#endif
#ifdef ENTRY_tone_stops
layout(local_size_x = 8, local_size_y = 8) in;
void main() { tone_stops(); }
#endif
#ifdef ENTRY_photo_gains
layout(local_size_x = 8, local_size_y = 8) in;
void main() { photo_gains(); }
#endif
