// The kernel blur (module "layer spread", entries rows and columns, 8 x 8):
// the film layers' interlayer spread and the film's softness, mirroring
// spread::blur_layers. Beyond the picture the line goes on like its edge.

struct Kernel {
    uint radius;  // the number of taps - 1
    uint _pad0;
    uint _pad1;
    uint _pad2;
    vec4 weights[144];  // tap i for the three layers; tap 0 the middle pixel
};

layout(std140, binding = 0) uniform KernelBlock { Kernel kernel; };
layout(binding = 1) uniform sampler2D blur_in;
layout(binding = 2, rgba32f) uniform writeonly image2D blur_out;

void kernel_line(ivec2 step) {
    ivec2 at = ivec2(gl_GlobalInvocationID.xy);
    ivec2 size = textureSize(blur_in, 0);
    if (at.x >= size.x || at.y >= size.y) return;
    vec4 here = texelFetch(blur_in, at, 0);
    vec3 sum = kernel.weights[0].xyz * here.xyz;
    int taps = int(min(kernel.radius, 143u));
    for (int k = 1; k <= taps; ++k) {
        vec3 before = load(blur_in, at - step * k).xyz;
        vec3 after = load(blur_in, at + step * k).xyz;
        sum += kernel.weights[k].xyz * (before + after);
    }
    imageStore(blur_out, at, vec4(sum, here.w));
}

#ifdef ENTRY_rows
layout(local_size_x = 8, local_size_y = 8) in;
void main() { kernel_line(ivec2(1, 0)); }
#endif
#ifdef ENTRY_columns
layout(local_size_x = 8, local_size_y = 8) in;
void main() { kernel_line(ivec2(0, 1)); }
#endif
