#pragma once
// The learned photo rules behind the film-off Highlights, Shadows and
// Clarity: small ensembles of networks that predict, per photo and tone, how
// many stops each control adds, the scene levels of the photo's light, and
// four linear rules that mix two controls moved together.
//
// The model is one flat run of 207,960 little-endian 32-bit floats, compiled
// into the program (tools/photo-rules writes it) and read in a fixed order;
// every shape is fixed here, the file holds no header or counts.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace orvan {
namespace photo_rules {

inline constexpr std::size_t SCENE_LEVELS = 256;
// Units of both hidden layers of every network.
inline constexpr std::size_t HIDDEN = 64;
// The most inputs and outputs a block has.
inline constexpr std::size_t MAX_INPUTS = 72;
inline constexpr std::size_t MAX_OUTPUTS = 2;

// Shapes of the three blocks: members, inputs, outputs.
struct BlockShape {
    std::size_t members;
    std::size_t inputs;
    std::size_t outputs;
};
inline constexpr BlockShape COMPRESS_SHAPE{4, 28, 2};
inline constexpr BlockShape EXPAND_SHAPE{4, 32, 2};
inline constexpr BlockShape CLARITY_SHAPE{6, 72, 1};

// The four PairMix linear rules: 14 inputs, 3 outputs, a bias and one
// weight per input.
inline constexpr std::size_t MIX_RULES = 4;
inline constexpr std::size_t MIX_INPUTS = 14;
inline constexpr std::size_t MIX_OUTPUTS = 3;

// Values of one ensemble: M × (64·D + 64 + 64·64 + 64 + 64·K + K).
constexpr std::size_t ensemble_floats(const BlockShape& s) {
    return s.members *
           (HIDDEN * s.inputs + HIDDEN + HIDDEN * HIDDEN + HIDDEN + HIDDEN * s.outputs + s.outputs);
}
// Values of one block: means, scales and two ensembles.
constexpr std::size_t block_floats(const BlockShape& s) {
    return 2 * s.inputs + 2 * ensemble_floats(s);
}
inline constexpr std::size_t MODEL_FLOATS =
    SCENE_LEVELS + block_floats(COMPRESS_SHAPE) + block_floats(EXPAND_SHAPE) +
    block_floats(CLARITY_SHAPE) + 2 * MIX_RULES * MIX_INPUTS +
    MIX_RULES * MIX_OUTPUTS * (1 + MIX_INPUTS);
inline constexpr std::size_t MODEL_BYTES = MODEL_FLOATS * sizeof(float);
static_assert(MODEL_FLOATS == 207960);

// The outputs of one prediction; only the first K are meaningful.
using Outputs = std::array<float, MAX_OUTPUTS>;

}  // namespace photo_rules

// M networks of one shape (D inputs, two hidden layers of 64 SiLU units, K
// linear outputs), their arrays member-major as stored: w1 [member][unit]
// [input], b1 [member][unit], w2 [member][unit][first-layer unit], b2, w3
// [member][output][unit], b3 [member][output]. The arrays view the model's
// own storage.
struct Ensemble {
    std::size_t members = 0;
    std::size_t inputs = 0;
    std::size_t outputs = 0;
    std::span<const float> w1, b1, w2, b2, w3, b3;

    // The mean over the members of each network's outputs for the first D
    // values of `x` (already normalised). Sums start from the bias and run in
    // single precision, four partial sums at a time; nothing is allocated.
    photo_rules::Outputs predict(std::span<const float> x) const;
};

// One block: the normalisation of its inputs and its two ensembles.
struct RuleBlock {
    std::span<const float> means;
    std::span<const float> scales;
    Ensemble first;
    Ensemble second;

    // (raw[i] − means[i]) / scales[i] for the block's D inputs, clamped to
    // −4..4 when `clamped`.
    std::array<float, photo_rules::MAX_INPUTS> normalise(std::span<const float> raw,
                                                         bool clamped) const;
};

// The whole model, immutable once loaded. Not copyable: its blocks view its
// own storage (moving keeps that storage in place).
struct PhotoRules {
    std::array<float, photo_rules::SCENE_LEVELS> scene_levels{};
    RuleBlock compress;
    RuleBlock expand;
    RuleBlock clarity;
    std::span<const float> mix_means;
    std::span<const float> mix_scales;
    std::span<const float> mix_weights;

    // Reads a model stream in the fixed order. A stream that holds any other
    // number of whole floats than the layout's (up to three stray bytes at
    // the end are ignored), a value that is infinite or NaN, a scale that is
    // not above 0, or scene levels that do not rise strictly from 0 to 1 are
    // damaged built-in data: the program stops with "photo_rules.bin and its
    // reader disagree".
    static PhotoRules load(std::span<const std::uint8_t> bytes);

    // Output k (0..2) of linear rule r (0..3) for 14 raw inputs: the bias plus
    // each weight times its input normalised and clamped to −4..4.
    float linear_rule(std::size_t rule, std::size_t output, std::span<const float> inputs) const;

    PhotoRules(PhotoRules&&) = default;
    PhotoRules& operator=(PhotoRules&&) = default;
    PhotoRules(const PhotoRules&) = delete;
    PhotoRules& operator=(const PhotoRules&) = delete;

  private:
    PhotoRules() = default;
    std::vector<float> values_;
};

namespace photo_rules {

// The model compiled into the program, loaded on the first call (once per
// process, concurrent first callers wait) and shared read-only after.
const PhotoRules& model();

// The scene level of each sRGB-encoded position i / 255; rises strictly from
// 0 to 1. Loads the model on first use.
std::span<const float, SCENE_LEVELS> scene_levels();

// `model().linear_rule`.
float linear_rule(std::size_t rule, std::size_t output, std::span<const float> inputs);

// The compiled-in model stream, as embedded by the build.
std::span<const std::uint8_t> embedded_bytes();

}  // namespace photo_rules
}  // namespace orvan
