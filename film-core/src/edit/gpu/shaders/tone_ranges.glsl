// Lightroom's local Highlights and Shadows (edit/stages/tone_ranges.cpp): each
// range's brightness through a guided filter, its gain table looked up at
// the filtered brightness, in stops. Highlights runs first; Shadows adds
// the Highlights' stops when both run.

vec4 tone_range() { return detail.tones[box.tone]; }

// tone_ranges::brightness: the encoded luminance and the encoded brightest
// channel, mixed geometrically by the range's brightest share.
float tone_brightness(vec3 rgb) {
    float share = tone_range().y;
    float l = linear_to_srgb(clamp(luma(rgb), 0.0, 1.0));
    float t = linear_to_srgb(clamp(max(max(rgb.x, rgb.y), rgb.z), 0.0, 1.0));
    return cpow(l, 1.0 - share) * cpow(t, share);
}

// tone_ranges::gain_at: the range's table at a base brightness.
float tone_gain_at(float l) {
    float pos = clamp(l, 0.0, 1.0) * 127.0;
    int i = index_in(floor(pos), 0, GAIN_STEPS - 2);
    int j = int(box.tone) * GAIN_STEPS + i;
    float a = detail.tone_gains[j / 4][j % 4], b = detail.tone_gains[(j + 1) / 4][(j + 1) % 4];
    return a + (b - a) * (pos - float(i));
}

void prepare_tone() {
    ivec2 at;
    if (!pixel_at(at)) return;
    float l = tone_brightness(texelFetch(in0, at, 0).rgb);
    imageStore(out0, at, vec4(l, l * l, 0.0, 0.0));
}

// The range's guided coefficients (tone_ranges::apply).
void tone_coeffs() {
    ivec2 at;
    if (!pixel_at(at)) return;
    vec4 t = texelFetch(in0, at, 0);
    float variance = max(t.y - t.x * t.x, 0.0);
    float a = variance / (variance + tone_range().x);
    imageStore(out0, at, vec4(a, t.x - a * t.x, 0.0, 0.0));
}

// tone_ranges::add_stops
void tone_stops() {
    ivec2 at;
    if (!pixel_at(at)) return;
    vec4 c = texelFetch(in1, at, 0);
    float stops = tone_gain_at(c.x * tone_brightness(texelFetch(in0, at, 0).rgb) + c.y);
    if (tone_range().z > 0.0) stops = texelFetch(in2, at, 0).x + stops;
    imageStore(out0, at, vec4(stops, 0.0, 0.0, 0.0));
}
