// The scan pass (module "scan", entry finish, 8 x 8), the last of a render
// with the film on: the scanner's sharpness (an unsharp mask on the shown
// brightness) and the enlarger's mist, as scan::apply does. The blurred
// maps are divided by the blurred rows of ones across and down, so the
// border does not darken.

struct Scan {
    float sharp_on;
    float sharp_weight;
    float mist_on;
    float mist_share;
};

layout(std140, binding = 0) uniform ScanBlock { Scan plan; };
layout(binding = 1) uniform sampler2D picture;
layout(binding = 2) uniform sampler2D sharp_map;
layout(binding = 3) uniform sampler2D mist_map;
layout(binding = 4, rgba32f) uniform writeonly image2D out_picture;
layout(binding = 5) uniform sampler2D sharp_across;
layout(binding = 6) uniform sampler2D sharp_down;
layout(binding = 7) uniform sampler2D mist_across;
layout(binding = 8) uniform sampler2D mist_down;

void finish() {
    ivec2 at = ivec2(gl_GlobalInvocationID.xy);
    ivec2 size = textureSize(picture, 0);
    if (at.x >= size.x || at.y >= size.y) return;
    vec4 px = texelFetch(picture, at, 0);
    vec3 shown = linear_to_srgb3(clamp(px.rgb, 0.0, 1.0));
    float m = luma(shown);
    float to = m;
    if (plan.sharp_on != 0.0) {
        float ones = load(sharp_across, ivec2(at.x, 0)).x * load(sharp_down, ivec2(at.y, 0)).x;
        to += plan.sharp_weight * (m - load(sharp_map, at).x / ones);
    }
    if (plan.mist_on != 0.0) {
        float ones = load(mist_across, ivec2(at.x, 0)).x * load(mist_down, ivec2(at.y, 0)).x;
        float mist = load(mist_map, at).x / ones;
        float light = (1.0 - plan.mist_share) * paper_light(m) + plan.mist_share * mist;
        to += 1.0 - log2(max(light, 1e-6)) / PRINT_STOPS - m;
    }
    vec3 o = clamp(shown + vec3(to - m), 0.0, 1.0);
    imageStore(out_picture, at, vec4(srgb_to_linear3(o), px.w));
}

#ifdef ENTRY_finish
layout(local_size_x = 8, local_size_y = 8) in;
void main() { finish(); }
#endif
