// The photo's light (photo_map::light, from_light, hue_tone, to_photo,
// from_photo): linear ProPhoto RGB through the photo-rules model's 256
// scene levels by a curve that keeps hue. Appended to the edit and detail
// modules, each of which supplies photo_level(i), the i-th scene level.

// photo_map::light: values at or above 1 unchanged, otherwise the
// sRGB-encoded position read through the levels.
float photo_light(float v) {
    if (v >= 1.0) return v;
    float pos = linear_to_srgb(max(v, 0.0)) * 255.0;
    int i = index_in(pos, 0, 254);
    float a = photo_level(i), b = photo_level(i + 1);
    return a + (b - a) * (pos - float(i));
}

// photo_map::from_light: the last level at or below the light that has a
// level after it, found by halving steps, then back to linear.
float photo_from_light(float l) {
    if (l >= 1.0) return l;
    float x = max(l, 0.0);
    int i = 0;
    for (int stride = 128; stride > 0; stride /= 2)
        if (i + stride < 255 && photo_level(i + stride) <= x) i += stride;
    float lo = photo_level(i), hi = photo_level(i + 1);
    float at = (x - lo) / (hi - lo);
    return srgb_to_linear((float(i) + at) / 255.0);
}

float photo_curve(float v, bool back) { return back ? photo_from_light(v) : photo_light(v); }

// photo_map::hue_tone: the largest and smallest channels through the
// curve, sampled slightly inwards and solved back, the middle channel kept
// at its place between them.
vec3 photo_hue_tone(vec3 colour, bool back) {
    vec3 c = vec3(max(colour.x, 0.0), max(colour.y, 0.0), max(colour.z, 0.0));
    float lo = min(min(c.x, c.y), c.z);
    float hi = max(max(c.x, c.y), c.z);
    float span = hi - lo;
    if (span <= 1e-8) return vec3(photo_curve(hi, back));
    float mid = max(min(c.x, c.y), min(max(c.x, c.y), c.z));
    float q = clamp((mid - lo) / span, 0.0, 1.0);
    float a = 0.5 * (q * q) * (1.0 - q);
    float b = 0.5 * q * ((1.0 - q) * (1.0 - q));
    float y_hi = photo_curve((1.0 - a) * hi + a * lo, back);
    float y_lo = photo_curve(b * hi + (1.0 - b) * lo, back);
    float both = 1.0 - a - b;
    float out_hi = max(((1.0 - b) * y_hi - a * y_lo) / both, 0.0);
    float out_lo = max(((1.0 - a) * y_lo - b * y_hi) / both, 0.0);
    return vec3(out_lo) + (out_hi - out_lo) * (c - vec3(lo)) / span;
}

// photo_map::to_photo, from_photo
vec3 to_photo(vec3 rgb) { return photo_hue_tone(SRGB_TO_PROPHOTO * rgb, false); }
vec3 from_photo(vec3 light) { return PROPHOTO_TO_SRGB * photo_hue_tone(light, true); }
