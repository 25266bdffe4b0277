#pragma once
// Small photo-rules models made in the tests: a stream of the reader's
// layout whose parts can be set by name, loaded through the reader.

#include <bit>
#include <cstdint>
#include <span>
#include <vector>

#include "edit/analysis/rules.h"

namespace orvan::rules_fixture {

namespace pr = photo_rules;

// Where each array of an ensemble starts within the stream.
struct EnsembleAt {
    std::size_t w1, b1, w2, b2, w3, b3;
};
struct BlockAt {
    std::size_t means, scales;
    EnsembleAt first, second;
};

inline EnsembleAt ensemble_at(std::size_t& at, const pr::BlockShape& s) {
    EnsembleAt e;
    e.w1 = at;
    at += s.members * pr::HIDDEN * s.inputs;
    e.b1 = at;
    at += s.members * pr::HIDDEN;
    e.w2 = at;
    at += s.members * pr::HIDDEN * pr::HIDDEN;
    e.b2 = at;
    at += s.members * pr::HIDDEN;
    e.w3 = at;
    at += s.members * s.outputs * pr::HIDDEN;
    e.b3 = at;
    at += s.members * s.outputs;
    return e;
}

inline BlockAt block_at(std::size_t& at, const pr::BlockShape& s) {
    BlockAt b;
    b.means = at;
    at += s.inputs;
    b.scales = at;
    at += s.inputs;
    b.first = ensemble_at(at, s);
    b.second = ensemble_at(at, s);
    return b;
}

// A valid model: levels i / 255, every weight and mean 0, every scale 1 (so
// every rule predicts 0 until a test sets something).
struct Stream {
    std::vector<float> v = std::vector<float>(pr::MODEL_FLOATS, 0.0f);
    BlockAt compress, expand, clarity;
    std::size_t mix_means = 0, mix_scales = 0, mix_weights = 0;

    Stream() {
        std::size_t at = 0;
        for (std::size_t i = 0; i < pr::SCENE_LEVELS; ++i) v[i] = static_cast<float>(i) / 255.0f;
        at = pr::SCENE_LEVELS;
        compress = block_at(at, pr::COMPRESS_SHAPE);
        expand = block_at(at, pr::EXPAND_SHAPE);
        clarity = block_at(at, pr::CLARITY_SHAPE);
        mix_means = at;
        at += pr::MIX_RULES * pr::MIX_INPUTS;
        mix_scales = at;
        at += pr::MIX_RULES * pr::MIX_INPUTS;
        mix_weights = at;
        for (const BlockAt* b : {&compress, &expand, &clarity}) {
            const std::size_t d = b->scales - b->means;
            std::fill_n(v.begin() + std::ptrdiff_t(b->scales), d, 1.0f);
        }
        std::fill_n(v.begin() + std::ptrdiff_t(mix_scales), pr::MIX_RULES * pr::MIX_INPUTS, 1.0f);
    }

    std::span<float> part(std::size_t at, std::size_t n) { return std::span(v).subspan(at, n); }

    std::vector<std::uint8_t> bytes() const {
        std::vector<std::uint8_t> b;
        b.reserve(v.size() * 4);
        for (float f : v) {
            const auto u = std::bit_cast<std::uint32_t>(f);
            for (int s = 0; s < 32; s += 8) b.push_back(static_cast<std::uint8_t>(u >> s));
        }
        return b;
    }

    PhotoRules load() const { return PhotoRules::load(bytes()); }
};

}  // namespace orvan::rules_fixture
