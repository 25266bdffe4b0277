// The spots pass (module "spots", entry mend, 8 x 8), mirroring
// spots::apply: every spot reads the picture as it was before any spot,
// while the spots over one pixel are blended in list order.

const uint MAX_SPOTS = 256u;
const int RING = 32;
const float TAU = 6.283185307;

struct Placed {
    vec2 centre;
    vec2 origin;
    float radius;
    float feather;
    float opacity;
    float heal;  // above 0.5: heal, else clone
};

layout(std140, binding = 0) uniform Spots {
    uint count;
    uint pad_a;
    uint pad_b;
    uint pad_c;
    Placed spots[MAX_SPOTS];
};
layout(binding = 1) uniform sampler2D picture;
layout(binding = 2, rgba32f) uniform writeonly image2D out_picture;

// framing::sample, RGB.
vec3 read_at(vec2 at) { return sample_picture(picture, at).rgb; }

// spots::cover
float cover(float t, float feather, float opacity) {
    if (t >= 1.0) return 0.0;
    if (t <= 1.0 - feather) return opacity;
    float s = clamp((1.0 - t) / max(feather, 1e-6), 0.0, 1.0);
    return opacity * s * s * (3.0 - 2.0 * s);
}

vec2 ring_dir(int k) {
    float a = TAU * float(((k % RING) + RING) % RING) / float(RING);
    return vec2(cos(a), sin(a));
}

// spots::ring: the colour change between the spot's and its source's
// surroundings along one direction, in log ratios.
vec3 ring_change(Placed spot, int k) {
    vec3 here = vec3(0.0);
    vec3 there = vec3(0.0);
    for (int i = 0; i < 3; ++i) {
        vec2 r = ring_dir(k) * (spot.radius * (1.0 + 0.1 * float(i)));
        here += read_at(spot.centre + r);
        there += read_at(spot.origin + r);
    }
    return log(max(here, vec3(1e-5)) / max(there, vec3(1e-5)));
}

float half_tan(vec2 a, vec2 b) { return tan(atan(a.x * b.y - a.y * b.x, dot(a, b)) / 2.0); }

// spots::membrane: mean-value interpolation of the ring changes at p.
vec3 membrane(Placed spot, vec2 p) {
    vec3 sum = vec3(0.0);
    float total = 0.0;
    for (int k = 0; k < RING; ++k) {
        vec2 prev = ring_dir(k - 1) * spot.radius - p;
        vec2 here = ring_dir(k) * spot.radius - p;
        vec2 next = ring_dir(k + 1) * spot.radius - p;
        float len = length(here);
        if (len < 1e-4) return ring_change(spot, k);
        float w = (half_tan(prev, here) + half_tan(here, next)) / len;
        sum += ring_change(spot, k) * w;
        total += w;
    }
    if (abs(total) < 1e-12) return vec3(0.0);
    return sum / total;
}

void mend() {
    ivec2 at = ivec2(gl_GlobalInvocationID.xy);
    ivec2 size = textureSize(picture, 0);
    if (at.x >= size.x || at.y >= size.y) return;
    vec4 px = texelFetch(picture, at, 0);
    vec2 xy = vec2(at) + vec2(0.5);
    vec3 rgb = px.rgb;
    uint n = min(count, MAX_SPOTS);
    for (uint i = 0u; i < n; ++i) {
        Placed spot = spots[i];
        vec2 d = xy - spot.centre;
        if (abs(d.x) >= spot.radius || abs(d.y) >= spot.radius) continue;
        float c = cover(length(d) / spot.radius, spot.feather, spot.opacity);
        if (c <= 0.0) continue;
        vec3 taken = read_at(spot.origin + d);
        if (spot.heal > 0.5) taken = max(taken, vec3(1e-5)) * exp(membrane(spot, d));
        rgb = rgb + (taken - rgb) * c;
    }
    imageStore(out_picture, at, vec4(rgb, px.a));
}

#ifdef ENTRY_mend
layout(local_size_x = 8, local_size_y = 8) in;
void main() { mend(); }
#endif
