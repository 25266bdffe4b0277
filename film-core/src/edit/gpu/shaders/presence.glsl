// Texture and Dehaze of the detail stage (edit/detail/presence.cpp): Texture on
// the log brightness, the ordinary dehaze in linear light with the air
// light of the 256-pixel copy, and Lightroom's (film off, Dehaze above 0)
// in scene light with its dark channel, blended half and half with the
// photo map's haze clearing.

// presence::texture_stops
void texture_pass() {
    ivec2 at;
    if (!pixel_at(at)) return;
    vec4 px = texelFetch(in0, at, 0);
    vec4 moments = texelFetch(in1, at, 0), coeffs = texelFetch(in2, at, 0);
    float u = log_luma(px.rgb);
    float variance = max(moments.y - moments.x * moments.x, 0.0);
    float flatness = 1.0 - variance / (variance + detail.texture_eps);
    float d = (u - (coeffs.x * u + coeffs.y)) * flatness;
    float keep = detail.texture_amount > 0.0 ? d * d / (d * d + TEXTURE_NOISE * TEXTURE_NOISE) : 1.0;
    float from_mid = (u - detail.clarity_mid) / TEXTURE_MIDTONES;
    float midtones = exp(-0.5 * from_mid * from_mid);
    float stops = clamp(detail.texture_amount * d * keep * midtones, -TEXTURE_MAX_STOPS, TEXTURE_MAX_STOPS);
    imageStore(out0, at, vec4(px.rgb * exp2(stops), px.w));
}

// presence::dark_channel: the box mean around the pixel (edges repeated),
// in scene light over the air light, the smallest ratio.
void haze_dark() {
    ivec2 at;
    if (!pixel_at(at)) return;
    int m = int(box.mean);
    vec3 sum = vec3(0.0);
    for (int dy = -m; dy <= m; ++dy)
        for (int dx = -m; dx <= m; ++dx) sum += load(in0, at + ivec2(dx, dy)).rgb;
    float side = float(2 * m + 1);
    vec3 r = to_scene(sum / (side * side)) / detail.haze.rgb;
    imageStore(out0, at, vec4(min(min(r.x, r.y), r.z), 0.0, 0.0, 0.0));
}

// presence::patch_min along one axis, coordinates clamped.
void haze_min(ivec2 stride) {
    ivec2 at;
    if (!pixel_at(at)) return;
    int p = int(box.patch_radius);
    float least = load(in0, at - stride * p).x;
    for (int k = -p + 1; k <= p; ++k) least = min(least, load(in0, at + stride * k).x);
    imageStore(out0, at, vec4(least, 0.0, 0.0, 0.0));
}

// presence::haze_guide, haze_value, scene_guide
float haze_guide(vec3 rgb) { return clamp(luma(rgb) / detail.haze.w, 0.0, 1.0); }

float haze_value(vec3 rgb) {
    vec3 q = rgb / detail.haze.rgb;
    float mean = (q.x + q.y + q.z) / 3.0;
    return clamp(mean + (min(min(q.x, q.y), q.z) - mean) * DEHAZE_DARK_SHARE, 0.0, 1.0);
}

float scene_guide(vec3 rgb) { return linear_to_srgb(clamp(luma(rgb), 0.0, 1.0)); }

void haze_means() {
    ivec2 at;
    if (!pixel_at(at)) return;
    vec3 rgb = texelFetch(in0, at, 0).rgb;
    float g, d;
    if (box.tone == 1u) {
        g = scene_guide(rgb);
        d = sqrt(clamp(texelFetch(in1, at, 0).x, 0.0, SCENE_DARK_MOST));
    } else {
        g = haze_guide(rgb);
        d = haze_value(rgb);
    }
    imageStore(out0, at, vec4(g, d, g * d, g * g));
}

// presence::haze_coeffs
void haze_coeffs() {
    ivec2 at;
    if (!pixel_at(at)) return;
    vec4 m = texelFetch(in0, at, 0);
    float variance = max(m.w - m.x * m.x, 0.0);
    float a = (m.z - m.x * m.y) / (variance + detail.dehaze_eps);
    imageStore(out0, at, vec4(a, m.y - a * m.x, 0.0, 0.0));
}

// presence::dehaze, presence::scene_dehaze and Lightroom's blend with the
// photo map's clearing.
void dehaze() {
    ivec2 at;
    if (!pixel_at(at)) return;
    vec4 px = texelFetch(in0, at, 0);
    vec4 c = texelFetch(in1, at, 0);
    vec3 rgb = px.rgb;
    vec3 air = detail.haze.rgb;
    if (box.tone != 1u) {
        float haze = clamp(c.x * haze_guide(rgb) + c.y, 0.0, 1.0);
        float t = max(1.0 - detail.dehaze_amount * haze, DEHAZE_MIN_TRANSMISSION);
        vec3 cleared = (rgb - air) / t + air;
        imageStore(out0, at, vec4(max(cleared.x, 0.0), max(cleared.y, 0.0), max(cleared.z, 0.0), px.w));
        return;
    }
    float root = max(c.x * scene_guide(rgb) + c.y, 0.0);
    float t = max(1.0 - detail.dehaze_amount * root * root, DEHAZE_MIN_TRANSMISSION);
    vec3 cleared = (to_scene(rgb) - air) / t + air;
    vec3 ours = from_scene(vec3(max(cleared.x, 0.0), max(cleared.y, 0.0), max(cleared.z, 0.0)));
    float gain = detail.photo_on.x + detail.photo_on.y != 0u ? px.w : 1.0;
    vec3 other = from_photo(photo_clear(to_photo(rgb), at, gain));
    imageStore(out0, at, vec4(photo_blend(ours, other, DEHAZE_SHARE), texelFetch(in3, at, 0).w));
}
