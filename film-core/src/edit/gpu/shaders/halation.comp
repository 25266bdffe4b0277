// The maps the edit and scan passes read (module "halation"): the sources of
// the glow map, the diffusion map and the scan's two maps (8 x 8), and the
// box blur that the map routine runs three times along rows and columns
// (64 x 1, one invocation a line), mirroring halation::box_blur_line.
//
// The two layouts ("glow threshold", "blur") share no binding, and GL
// counts every declared std140 block as used, so each program declares
// only its own.

struct Blur {
    uint radius;  // half-width of the box, pixels
    uint _pad0;
    uint _pad1;
    uint _pad2;
};

#if defined(ENTRY_blur_rows) || defined(ENTRY_blur_columns)

layout(std140, binding = 3) uniform BlurBlock { Blur blur; };
layout(binding = 4) uniform sampler2D blur_in;
layout(binding = 5, r32f) uniform writeonly image2D blur_out;

// One box pass of radius r along a line of n values, beyond which the
// values are 0 (no light outside the picture); the running sum adds the
// entering value less the leaving one, as the CPU does.
void blur_line(bool rows) {
    int line = int(gl_GlobalInvocationID.x);
    ivec2 size = textureSize(blur_in, 0);
    int lines = rows ? size.y : size.x;
    if (line >= lines) return;
    int n = rows ? size.x : size.y;
    int r = int(min(blur.radius, uint(n) + 1u));
    ivec2 step = rows ? ivec2(1, 0) : ivec2(0, 1);
    ivec2 start = rows ? ivec2(0, line) : ivec2(line, 0);
    float sum = 0.0;
    for (int j = 0; j < n && j <= r; ++j) sum += texelFetch(blur_in, start + step * j, 0).x;
    float width = float(2u * blur.radius + 1u);
    for (int k = 0; k < n; ++k) {
        imageStore(blur_out, start + step * k, vec4(sum / width, 0.0, 0.0, 0.0));
        float enter = k + r + 1 < n ? texelFetch(blur_in, start + step * (k + r + 1), 0).x : 0.0;
        float leave = k >= r ? texelFetch(blur_in, start + step * (k - r), 0).x : 0.0;
        sum += enter - leave;
    }
}

#else

layout(std140, binding = 0) uniform ParamsBlock { EditParams params; };
layout(binding = 1) uniform sampler2D src;
layout(binding = 2, r32f) uniform writeonly image2D glow_out;

// Each source pass writes one value a pixel from the picture: 0 the glow
// map's, 1 the diffusion map's (the luminance of the light through the lens
// above a threshold), 2 the shown brightness, 3 the paper's light for it.
void source_pass(int which) {
    ivec2 at = ivec2(gl_GlobalInvocationID.xy);
    ivec2 size = textureSize(src, 0);
    if (at.x >= size.x || at.y >= size.y) return;
    vec3 rgb = texelFetch(src, at, 0).rgb;
    float value;
    if (which < 2) {
        float threshold = which == 0 ? MIDDLE_GREY * exp2(params.halation_threshold) : diffusion_kind(params).x;
        value = max(luma(scene_light(rgb, float(at.y) + 0.5, float(size.y), params)) - threshold, 0.0);
    } else {
        float m = scan_shown(rgb);
        value = which == 2 ? m : paper_light(m);
    }
    imageStore(glow_out, at, vec4(value, 0.0, 0.0, 0.0));
}

#endif

#ifdef ENTRY_glow_threshold
layout(local_size_x = 8, local_size_y = 8) in;
void main() { source_pass(0); }
#endif
#ifdef ENTRY_diffusion_source
layout(local_size_x = 8, local_size_y = 8) in;
void main() { source_pass(1); }
#endif
#ifdef ENTRY_scan_sharp_source
layout(local_size_x = 8, local_size_y = 8) in;
void main() { source_pass(2); }
#endif
#ifdef ENTRY_scan_mist_source
layout(local_size_x = 8, local_size_y = 8) in;
void main() { source_pass(3); }
#endif
#ifdef ENTRY_blur_rows
layout(local_size_x = 64) in;
void main() { blur_line(true); }
#endif
#ifdef ENTRY_blur_columns
layout(local_size_x = 64) in;
void main() { blur_line(false); }
#endif
