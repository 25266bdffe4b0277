// The masks' passes (module "masks", 8 x 8): light mirrors masks::lit (the
// masks' exposure, temperature and tint on the light), print mirrors
// masks::printed (their tone and saturation on the printed picture).

struct Local {
    vec2 map_size;  // the maps' width and height in cells
    vec2 size;      // the picture's width and height in pixels
};

layout(std140, binding = 0) uniform LocalBlock { Local local; };
layout(binding = 1) uniform sampler2D picture;
layout(binding = 2) uniform sampler2D map_a;
layout(binding = 3) uniform sampler2D map_b;
layout(binding = 4, rgba32f) uniform writeonly image2D out_picture;

// LocalMaps::sample: bilinear, the picture position scaled to the map.
vec4 sample_map(sampler2D map, float x, float y) {
    float fx = clamp(x / local.size.x * local.map_size.x - 0.5, 0.0, local.map_size.x - 1.0);
    float fy = clamp(y / local.size.y * local.map_size.y - 0.5, 0.0, local.map_size.y - 1.0);
    int w = int(local.map_size.x);
    int h = int(local.map_size.y);
    int x0 = index_in(fx, 0, w - 1);
    int y0 = index_in(fy, 0, h - 1);
    int x1 = min(x0 + 1, w - 1);
    int y1 = min(y0 + 1, h - 1);
    float tx = fx - float(x0);
    float ty = fy - float(y0);
    vec4 top = load(map, ivec2(x0, y0)) + (load(map, ivec2(x1, y0)) - load(map, ivec2(x0, y0))) * tx;
    vec4 bottom = load(map, ivec2(x0, y1)) + (load(map, ivec2(x1, y1)) - load(map, ivec2(x0, y1))) * tx;
    return top + (bottom - top) * ty;
}

void light() {
    ivec2 at = ivec2(gl_GlobalInvocationID.xy);
    ivec2 size = textureSize(picture, 0);
    if (at.x >= size.x || at.y >= size.y) return;
    vec4 px = texelFetch(picture, at, 0);
    vec4 v = sample_map(map_a, float(at.x) + 0.5, float(at.y) + 0.5);
    vec3 rgb = white_balance(exposure(px.rgb, v.x), v.y, v.z);
    imageStore(out_picture, at, vec4(rgb, px.a));
}

// masks::printed_tone
float printed_tone(float m, vec4 a, float blacks) {
    float contrast = a.x;
    float s = m * m * (3.0 - 2.0 * m);
    float n = 1.0 - m;
    float to = contrast >= 0.0 ? m + contrast * (s - m) : m + contrast * 0.5 * (m - 0.5);
    to += a.y * 0.25 * (256.0 / 27.0) * m * m * m * n;
    to += a.z * 0.25 * (256.0 / 27.0) * n * n * n * m;
    to += a.w * 0.25 * m * m * m;
    to += blacks * 0.2 * n * n * n;
    return clamp(to, 0.0, 1.0);
}

void print() {
    ivec2 at = ivec2(gl_GlobalInvocationID.xy);
    ivec2 size = textureSize(picture, 0);
    if (at.x >= size.x || at.y >= size.y) return;
    vec4 px = texelFetch(picture, at, 0);
    float x = float(at.x) + 0.5;
    float y = float(at.y) + 0.5;
    vec4 a = sample_map(map_a, x, y);
    vec4 b = sample_map(map_b, x, y);
    if (a == vec4(0.0) && b.x == 0.0 && b.y == 0.0) {
        imageStore(out_picture, at, px);
        return;
    }
    vec3 c = clamp(px.rgb, 0.0, 1.0);
    vec3 shown = linear_to_srgb3(c);
    float m = luma(shown);
    float to = printed_tone(m, a, b.x);
    vec3 moved = shown + vec3(to - m);
    vec3 o = clamp(vec3(to) + (moved - vec3(to)) * max(1.0 + b.y, 0.0), 0.0, 1.0);
    vec3 back = srgb_to_linear3(o);
    imageStore(out_picture, at, vec4(px.rgb + back - c, px.a));
}

#ifdef ENTRY_light
layout(local_size_x = 8, local_size_y = 8) in;
void main() { light(); }
#endif
#ifdef ENTRY_print
layout(local_size_x = 8, local_size_y = 8) in;
void main() { print(); }
#endif
