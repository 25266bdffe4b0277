#pragma once
// Multiply-adds over runs of floats, four lanes at a time, for the blur and
// halo loops. Each element gets exactly the scalar acc + k · v (no
// contraction, no reordering), so the results equal the plain loops bit for
// bit; the lanes only spare the compiler from guessing.

#include <array>
#include <cstddef>
#include <cstring>

namespace orvan::lanes {

using F4 = float __attribute__((vector_size(16)));

inline F4 load(const float* p) {
    F4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store(float* p, F4 v) { std::memcpy(p, &v, sizeof v); }

// acc[i] += k · src[i] for i < n.
inline void add_scaled(float* acc, const float* src, float k, std::size_t n) {
    const F4 kk = {k, k, k, k};
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) store(acc + i, load(acc + i) + kk * load(src + i));
    for (; i < n; ++i) acc[i] += k * src[i];
}

// Over n pixels of three floats: acc = k · c, channel by channel
// (k = (red, green, blue) taps).
inline void scale_rgb(float* acc, const float* c, const std::array<float, 3>& k, std::size_t n) {
    const F4 k0 = {k[0], k[1], k[2], k[0]}, k1 = {k[1], k[2], k[0], k[1]},
             k2 = {k[2], k[0], k[1], k[2]};
    std::size_t x = 0;
    for (; x + 4 <= n; x += 4) {
        float* o = acc + 3 * x;
        const float* s = c + 3 * x;
        store(o, k0 * load(s));
        store(o + 4, k1 * load(s + 4));
        store(o + 8, k2 * load(s + 8));
    }
    for (; x < n; ++x)
        for (std::size_t ch = 0; ch < 3; ++ch) acc[3 * x + ch] = k[ch] * c[3 * x + ch];
}

// Over n pixels of three floats: acc += k · (a + b), channel by channel.
inline void add_pair_rgb(float* acc, const float* a, const float* b, const std::array<float, 3>& k,
                         std::size_t n) {
    const F4 k0 = {k[0], k[1], k[2], k[0]}, k1 = {k[1], k[2], k[0], k[1]},
             k2 = {k[2], k[0], k[1], k[2]};
    std::size_t x = 0;
    for (; x + 4 <= n; x += 4) {
        float* o = acc + 3 * x;
        const float* p = a + 3 * x;
        const float* q = b + 3 * x;
        store(o, load(o) + k0 * (load(p) + load(q)));
        store(o + 4, load(o + 4) + k1 * (load(p + 4) + load(q + 4)));
        store(o + 8, load(o + 8) + k2 * (load(p + 8) + load(q + 8)));
    }
    for (; x < n; ++x)
        for (std::size_t ch = 0; ch < 3; ++ch)
            acc[3 * x + ch] += k[ch] * (a[3 * x + ch] + b[3 * x + ch]);
}

}  // namespace orvan::lanes
