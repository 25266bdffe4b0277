// The screen picture and its histogram in one pass (module "display", entry
// main, 16 x 16). Mirrors histogram::Histogram::of, histogram::mark_clipping
// and the 8-bit display encoding. The 8-bit values are packed here as
// floor(e * 255 + 0.5) into one word a pixel (R lowest), not left to the
// rounding of a driver's rgba8 store.

const uint BINS = 128u;
const uint COUNTS = 386u;
const uint HIGH = 384u;
const uint LOW = 385u;

layout(std140, binding = 0) uniform DisplayOptions {
    uint clipping;
    float clip_high;
    float clip_low;
    uint _pad;
} options;
layout(binding = 1) uniform sampler2D dst;
layout(binding = 2, r32ui) uniform writeonly uimage2D shown;
layout(std430, binding = 3) buffer Counts { uint counts[]; };

shared uint local_counts[COUNTS];

uint bar(float e) {
    // e lies in 0..1; NaN has been clamped away by the caller.
    return min(uint(e * float(BINS)), BINS - 1u);
}

uint byte_of(float e) { return uint(floor(clamp(e, 0.0, 1.0) * 255.0 + 0.5)); }

void display_main() {
    uint i = gl_LocalInvocationIndex;
    for (uint k = i; k < COUNTS; k += 256u) local_counts[k] = 0u;
    barrier();

    ivec2 at = ivec2(gl_GlobalInvocationID.xy);
    ivec2 size = textureSize(dst, 0);
    if (at.x < size.x && at.y < size.y) {
        vec3 rgb = texelFetch(dst, at, 0).rgb;
        // A NaN channel counts as 0, as the CPU's saturating clamp makes it.
        vec3 v = vec3(rgb.x >= 0.0 ? min(rgb.x, 1.0) : 0.0, rgb.y >= 0.0 ? min(rgb.y, 1.0) : 0.0,
                      rgb.z >= 0.0 ? min(rgb.z, 1.0) : 0.0);
        vec3 e = linear_to_srgb3(v);
        e = vec3(e.x >= 0.0 ? e.x : 0.0, e.y >= 0.0 ? e.y : 0.0, e.z >= 0.0 ? e.z : 0.0);
        atomicAdd(local_counts[bar(e.x)], 1u);
        atomicAdd(local_counts[BINS + bar(e.y)], 1u);
        atomicAdd(local_counts[2u * BINS + bar(e.z)], 1u);
        bool white = rgb.x >= options.clip_high || rgb.y >= options.clip_high || rgb.z >= options.clip_high;
        bool black = !white && rgb.x <= options.clip_low && rgb.y <= options.clip_low &&
                     rgb.z <= options.clip_low;
        if (white) atomicAdd(local_counts[HIGH], 1u);
        else if (black) atomicAdd(local_counts[LOW], 1u);
        vec3 shown_rgb = e;
        if (options.clipping != 0u) {
            if (white) shown_rgb = vec3(1.0, 0.0, 0.0);
            else if (black) shown_rgb = vec3(0.0, 0.34919, 1.0);
        }
        uint word = byte_of(shown_rgb.x) | (byte_of(shown_rgb.y) << 8) | (byte_of(shown_rgb.z) << 16) |
                    (255u << 24);
        imageStore(shown, at, uvec4(word, 0u, 0u, 0u));
    }
    barrier();
    for (uint k = i; k < COUNTS; k += 256u) {
        uint n = local_counts[k];
        if (n != 0u) atomicAdd(counts[k], n);
    }
}

#ifdef ENTRY_main
layout(local_size_x = 16, local_size_y = 16) in;
void main() { display_main(); }
#endif
