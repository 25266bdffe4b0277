// The lens pass (module "lens", entry correct, 8 x 8): distortion,
// chromatic aberration and vignetting of the uploaded photo, as
// LensTable::pixel does on the CPU.

struct Lens {
    vec4 place;  // optical centre x, y in pixels; pixels per unit radius; largest radius
};

layout(std140, binding = 0) uniform LensBlock { Lens lens; };
layout(binding = 1) uniform sampler2D original;
layout(binding = 2) uniform sampler2D lens_table;
layout(binding = 3, rgba32f) uniform writeonly image2D corrected;

// LensTable::lookup: red, green, blue scale and the brightness gain.
vec4 lens_lookup(float r) {
    int last = textureSize(lens_table, 0).x - 1;
    float pos = clamp(r / lens.place.w * float(last), 0.0, float(last));
    int i = min(index_in(pos, 0, last), last - 1);
    float t = pos - float(i);
    vec4 a = load(lens_table, ivec2(i, 0));
    vec4 b = load(lens_table, ivec2(i + 1, 0));
    return a + (b - a) * t;
}

// framing::sample
vec4 lens_sample(vec2 at) { return sample_picture(original, at); }

void correct() {
    ivec2 at = ivec2(gl_GlobalInvocationID.xy);
    ivec2 size = textureSize(original, 0);
    if (at.x >= size.x || at.y >= size.y) return;
    vec2 centre = lens.place.xy;
    vec2 d = vec2(at) + vec2(0.5) - centre;
    vec4 s = lens_lookup(length(d) / lens.place.z);
    vec4 g = lens_sample(centre + d * s.y);
    float red = lens_sample(centre + d * s.x).x;
    float blue = lens_sample(centre + d * s.z).z;
    imageStore(corrected, at, vec4(red * s.w, g.y * s.w, blue * s.w, g.w));
}

#ifdef ENTRY_correct
layout(local_size_x = 8, local_size_y = 8) in;
void main() { correct(); }
#endif
