// The photo map's share of the film-off tone tools (edit/analysis/plan.cpp):
// the gains of Highlights, Shadows and Clarity + from the rule curves and
// the map's cells around a pixel, and the map's haze clearing that
// Lightroom's dehaze blends in. Maps: the tone map (in2 of photo_gains,
// four floats a cell), the clarity map (in3, two), the haze map (in2 of
// dehaze, two), each a few hundred cells on its long side.

// photo_rules::Curve::at: linear between level centres over the curve's
// tone span, the end values beyond the outer centres.
float photo_gain(int which, float tone) {
    vec4 span = detail.photo_spans[which];
    float pos = clamp((tone - span.x) / (span.y - span.x) * float(PHOTO_CURVE) - 0.5, 0.0, float(PHOTO_CURVE - 1));
    int i = index_in(pos, 0, PHOTO_CURVE - 2);
    int j = which * PHOTO_CURVE + i;
    float a = detail.photo_curves[j / 4][j % 4], b = detail.photo_curves[(j + 1) / 4][(j + 1) % 4];
    return a + (pos - float(i)) * (b - a);
}

// photo_map::corners: the four map cells around a pixel and their weights
// (top left, top right, bottom left, bottom right).
struct Corners {
    ivec2 cells[4];
    vec4 weights;
};

Corners corners_of(float fx, float fy, ivec2 cells) {
    fx = clamp(fx, 0.0, float(cells.x - 1));
    fy = clamp(fy, 0.0, float(cells.y - 1));
    int x0 = index_in(fx, 0, cells.x - 1), y0 = index_in(fy, 0, cells.y - 1);
    int x1 = min(x0 + 1, cells.x - 1), y1 = min(y0 + 1, cells.y - 1);
    float tx = fx - float(x0), ty = fy - float(y0);
    Corners c;
    c.cells[0] = ivec2(x0, y0);
    c.cells[1] = ivec2(x1, y0);
    c.cells[2] = ivec2(x0, y1);
    c.cells[3] = ivec2(x1, y1);
    c.weights = vec4((1.0 - tx) * (1.0 - ty), tx * (1.0 - ty), (1.0 - tx) * ty, tx * ty);
    return c;
}

// The photo gains place a pixel at (x + 0.5) × (cells / size) − 0.5.
Corners photo_corners(ivec2 at, ivec2 cells) {
    vec2 size = vec2(picture_size());
    return corners_of((float(at.x) + 0.5) * (float(cells.x) / size.x) - 0.5,
                      (float(at.y) + 0.5) * (float(cells.y) / size.y) - 0.5, cells);
}

// photo_map::base: t + e^(−½ (f t + g)²) (a t + b − t) of a tone-map cell.
float photo_base(vec4 g, float t) {
    float q = g.z * t + g.w;
    return t + exp(-0.5 * (q * q)) * (g.x * t + g.y - t);
}

float photo_luminance(vec3 c) { return c.x * PHOTO_LUMINANCE.x + c.y * PHOTO_LUMINANCE.y + c.z * PHOTO_LUMINANCE.z; }

// photo_map::apply_gains: the stops of the maps and curves at the pixel's
// tone plus half the tone ranges' stops (in1), applied in the photo's
// light. With Lightroom's dehaze to follow, the gain goes out in alpha.
void photo_gains() {
    ivec2 at;
    if (!pixel_at(at)) return;
    vec4 px = texelFetch(in0, at, 0);
    vec3 light = to_photo(px.rgb);
    float tone = max(log2(max(photo_luminance(light), 1e-12)) + detail.photo.x, PHOTO_DARKEST);
    float stops = 0.0;
    if (detail.photo_on.x != 0u) {
        Corners c = photo_corners(at, textureSize(in2, 0));
        float b = 0.0;
        for (int k = 0; k < 4; ++k) b += c.weights[k] * photo_base(load(in2, c.cells[k]), tone);
        stops += photo_gain(0, b) + photo_gain(1, tone);
    }
    if (detail.photo_on.y != 0u) {
        Corners c = photo_corners(at, textureSize(in3, 0));
        float centre = 0.0, smoothed = 0.0;
        for (int k = 0; k < 4; ++k) {
            vec4 cell = load(in3, c.cells[k]);
            centre += c.weights[k] * cell.x;
            smoothed += c.weights[k] * cell.y;
        }
        float off = (tone - centre) / PHOTO_SIGMA;
        float b = tone + exp(-0.5 * (off * off)) * (smoothed - tone);
        stops += photo_gain(2, b) + photo_gain(3, tone);
    }
    float ranges = detail.photo_on.x != 0u ? texelFetch(in1, at, 0).x : 0.0;
    float total = stops + (1.0 - TONE_SHARE) * ranges;
    float gain = exp2(total);
    imageStore(out0, at, vec4(from_photo(light * gain), detail.photo.y > 0.0 ? gain : px.w));
}

// photo_map::clear: the map's haze removal of a colour in the photo's
// light, the air light times `gain`; the haze map (in2) is read at
// (x + 0.5) × cells / size − 0.5.
vec3 photo_clear(vec3 l, ivec2 at, float gain) {
    ivec2 cells = textureSize(in2, 0);
    vec2 size = vec2(picture_size());
    Corners c = corners_of((float(at.x) + 0.5) * float(cells.x) / size.x - 0.5,
                           (float(at.y) + 0.5) * float(cells.y) / size.y - 0.5, cells);
    float slope = 0.0, offset = 0.0;
    for (int k = 0; k < 4; ++k) {
        vec4 cell = load(in2, c.cells[k]);
        slope += c.weights[k] * cell.x;
        offset += c.weights[k] * cell.y;
    }
    vec3 air = vec3(max(detail.photo_air.x * gain, 1e-9), max(detail.photo_air.y * gain, 1e-9),
                    max(detail.photo_air.z * gain, 1e-9));
    float y = photo_luminance(l);
    float guide = clamp(y / max(photo_luminance(air), 1e-9), 0.0, 2.0);
    float weakest = max(min(min(l.x / air.x, l.y / air.y), l.z / air.z), 0.0);
    float haze = min(clamp(slope * guide + offset, 0.0, 1.0), weakest);
    float seen = clamp((max(y, 0.0) * exp2(detail.photo.x) - HAZE_FROM) / (HAZE_FULL - HAZE_FROM), 0.0, 1.0);
    float fade_in = seen * seen * (3.0 - 2.0 * seen);
    float part = min(detail.photo.y * haze * fade_in, MOST_HAZE);
    vec3 cleared = (l - part * air) / (1.0 - part);
    float change = max(photo_luminance(cleared), 0.0) / max(y, 1e-9);
    vec3 floor_light = CHANNEL_FLOOR * l * change;
    return vec3(max(cleared.x, floor_light.x), max(cleared.y, floor_light.y), max(cleared.z, floor_light.z));
}

// photo_map::blend: two colours mixed on display levels.
vec3 photo_blend(vec3 a, vec3 b, float share) {
    vec3 o;
    for (int k = 0; k < 3; ++k) {
        float ea = linear_to_srgb(max(a[k], 0.0)), eb = linear_to_srgb(max(b[k], 0.0));
        o[k] = srgb_to_linear(ea * (1.0 - share) + eb * share);
    }
    return o;
}
