// Writes the photo-rules model that film-core embeds: the scene levels
// (levels.cpp) and the networks of the three rule blocks with their input
// normalisation, in the reader's storage order. The output is the same on
// every run.
//
// This first model is deliberately neutral: the hidden layers are fixed
// seeded random weights, every output layer is zero and every input keeps a
// mean of 0 and a scale of 1, so every rule predicts no change.
//
// usage: photo-rules MODEL.bin

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "edit/photo_rules.h"
#include "levels.h"
#include "support/atomic_file.h"

namespace {

namespace pr = orvan::photo_rules;

// splitmix64: a small generator whose sequence is fixed by its seed.
struct Random {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    // Uniform in (0, 1).
    double uniform() { return (static_cast<double>(next() >> 11) + 0.5) / 9007199254740992.0; }
    // Standard normal (Box–Muller, one value a call).
    double normal() {
        const double u = uniform(), v = uniform();
        return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
    }
};

struct Stream {
    std::vector<float> values;
    void put(std::span<const float> v) { values.insert(values.end(), v.begin(), v.end()); }
    void fill(std::size_t n, float v) { values.insert(values.end(), n, v); }
};

// One ensemble with random hidden layers (weights of spread 1/√inputs) and a
// zero output layer.
void put_ensemble(Stream& out, const pr::BlockShape& s, std::uint64_t seed) {
    Random rng{seed};
    std::vector<float> w1(s.members * pr::HIDDEN * s.inputs),
        w2(s.members * pr::HIDDEN * pr::HIDDEN);
    for (float& w : w1) w = static_cast<float>(rng.normal() / std::sqrt(double(s.inputs)));
    for (float& w : w2) w = static_cast<float>(rng.normal() / std::sqrt(double(pr::HIDDEN)));
    out.put(w1);
    out.fill(s.members * pr::HIDDEN, 0.0f);
    out.put(w2);
    out.fill(s.members * pr::HIDDEN, 0.0f);
    out.fill(s.members * s.outputs * pr::HIDDEN, 0.0f);
    out.fill(s.members * s.outputs, 0.0f);
}

void put_block(Stream& out, const pr::BlockShape& s, std::uint64_t seed) {
    out.fill(s.inputs, 0.0f);
    out.fill(s.inputs, 1.0f);
    put_ensemble(out, s, seed);
    put_ensemble(out, s, seed + 1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: photo-rules MODEL.bin\n");
        return 2;
    }
    Stream model;
    const auto levels = photo_rules_gen::scene_levels();
    for (std::size_t i = 1; i < levels.size(); ++i)
        if (!(levels[i - 1] < levels[i])) {
            std::fprintf(stderr, "photo-rules: scene level %zu does not rise\n", i);
            return 1;
        }
    model.put(levels);
    put_block(model, pr::COMPRESS_SHAPE, 101);
    put_block(model, pr::EXPAND_SHAPE, 201);
    put_block(model, pr::CLARITY_SHAPE, 301);
    model.fill(pr::MIX_RULES * pr::MIX_INPUTS, 0.0f);
    model.fill(pr::MIX_RULES * pr::MIX_INPUTS, 1.0f);
    model.fill(pr::MIX_RULES * pr::MIX_OUTPUTS * (1 + pr::MIX_INPUTS), 0.0f);
    if (model.values.size() != pr::MODEL_FLOATS) {
        std::fprintf(stderr, "photo-rules: %zu values instead of %zu\n", model.values.size(),
                     pr::MODEL_FLOATS);
        return 1;
    }
    std::vector<std::byte> bytes;
    bytes.reserve(pr::MODEL_BYTES);
    for (float v : model.values) {
        const auto u = std::bit_cast<std::uint32_t>(v);
        for (int s = 0; s < 32; s += 8) bytes.push_back(static_cast<std::byte>(u >> s));
    }
    // The reader's own checks (layout, finite values, positive scales).
    (void)orvan::PhotoRules::load(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    if (auto written = orvan::files::write_atomic(argv[1], bytes); !written) {
        std::fprintf(stderr, "photo-rules: %s\n", written.error().c_str());
        return 1;
    }
    return 0;
}
