// The halo of a film whose base thickness is known (module "halo", entries
// shrink and spread, 8 x 8 over the cell grid), mirroring Halo::spread:
// the halo light averaged per cell, then every cell gathers the 33 x 33
// cells around it (clamped to the grid) with the halo's weights.

const int HALO_REACH = 16;
const int HALO_SIDE = 17;

struct Halo {
    uint factor;  // pixels per cell, at least 1
    uint _pad0;
    uint _pad1;
    uint _pad2;
    vec4 weights[73];  // weight k = 17 |dy| + |dx| is element k % 4 of group k / 4
};

layout(std140, binding = 0) uniform ParamsBlock { EditParams params; };
layout(std140, binding = 1) uniform HaloBlock { Halo halo; };
layout(binding = 2) uniform sampler2D halo_in;
layout(binding = 3, rgba32f) uniform writeonly image2D halo_out;

float halo_weight(int k) { return halo.weights[k / 4][k % 4]; }

void shrink() {
    ivec2 cell = ivec2(gl_GlobalInvocationID.xy);
    ivec2 grid = imageSize(halo_out);
    if (cell.x >= grid.x || cell.y >= grid.y) return;
    ivec2 size = textureSize(halo_in, 0);
    int f = int(max(halo.factor, 1u));
    ivec2 from = cell * f;
    ivec2 to = min(from + ivec2(f), size);
    vec3 sum = vec3(0.0);
    for (int y = from.y; y < to.y; ++y)
        for (int x = from.x; x < to.x; ++x)
            sum += halo_light(texelFetch(halo_in, ivec2(x, y), 0).rgb, float(y) + 0.5, float(size.y), params);
    float count = float(max((to.x - from.x) * (to.y - from.y), 1));
    imageStore(halo_out, cell, vec4(sum / count, 1.0));
}

void spread() {
    ivec2 cell = ivec2(gl_GlobalInvocationID.xy);
    ivec2 grid = textureSize(halo_in, 0);
    if (cell.x >= grid.x || cell.y >= grid.y) return;
    vec3 sum = vec3(0.0);
    for (int dy = -HALO_REACH; dy <= HALO_REACH; ++dy)
        for (int dx = -HALO_REACH; dx <= HALO_REACH; ++dx)
            sum += load(halo_in, cell + ivec2(dx, dy)).rgb * halo_weight(abs(dy) * HALO_SIDE + abs(dx));
    imageStore(halo_out, cell, vec4(sum, 1.0));
}

#ifdef ENTRY_shrink
layout(local_size_x = 8, local_size_y = 8) in;
void main() { shrink(); }
#endif
#ifdef ENTRY_spread
layout(local_size_x = 8, local_size_y = 8) in;
void main() { spread(); }
#endif
