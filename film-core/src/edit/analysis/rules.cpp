/*
 * Decodes the model's byte stream into one float array and evaluates the networks and linear rules
 * stored in it. Loading fills that array first, then a cursor hands out consecutive views of it,
 * so the order of the reads is itself the file layout. For a prediction, raw inputs go through a
 * block's normalisation and then into one of its two ensembles, while a linear rule normalises its
 * own inputs. Evaluation writes only to local variables, so threads can share a loaded model.
 */
#include "edit/analysis/rules.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "support/check.h"
#include "support/numeric.h"

namespace orvan {
namespace {

using photo_rules::BlockShape;
using photo_rules::HIDDEN;

constexpr std::string_view kDisagree = "photo_rules.bin and its reader disagree";

// Takes the next n values of the stream.
struct Reader {
    std::span<const float> all;
    std::size_t at = 0;

    // `at` never passes the end, so the subtraction cannot wrap, whereas testing at + n could
    // overflow for a huge n.
    std::span<const float> take(std::size_t n) {
        check(n <= all.size() - at, kDisagree);
        const auto part = all.subspan(at, n);
        at += n;
        return part;
    }
};

// The six takes must stay in this order. For the compress shape (4 members, 28 inputs, 2 outputs)
// they consume 7168, 256, 16384, 256, 512 and 8 values.
Ensemble read_ensemble(Reader& r, const BlockShape& s) {
    Ensemble e;
    e.members = s.members;
    e.inputs = s.inputs;
    e.outputs = s.outputs;
    e.w1 = r.take(s.members * HIDDEN * s.inputs);
    e.b1 = r.take(s.members * HIDDEN);
    e.w2 = r.take(s.members * HIDDEN * HIDDEN);
    e.b2 = r.take(s.members * HIDDEN);
    e.w3 = r.take(s.members * s.outputs * HIDDEN);
    e.b3 = r.take(s.members * s.outputs);
    return e;
}

// Normalisation divides by these values, so a zero must not get through; a NaN also fails the
// comparison.
void check_scales(std::span<const float> scales) {
    for (float s : scales) check(s > 0.0f, kDisagree);
}

RuleBlock read_block(Reader& r, const BlockShape& s) {
    RuleBlock b;
    b.means = r.take(s.inputs);
    b.scales = r.take(s.inputs);
    check_scales(b.scales);
    b.first = read_ensemble(r, s);
    b.second = read_ensemble(r, s);
    return b;
}

// For very negative z the exponential overflows to infinity and the quotient becomes −0, the
// correct limit: z = −100 gives −100 / ∞.
float silu(float z) { return z / (1.0f + std::exp(-z)); }

using F4 = float __attribute__((vector_size(16)));

// Copies the bytes because a float pointer guarantees only 4-byte alignment, less than F4 requires
// for a direct load.
F4 load4(const float* p) {
    F4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Every inner product runs over a whole number of four-lane steps.
static_assert(photo_rules::COMPRESS_SHAPE.inputs % 4 == 0 &&
              photo_rules::EXPAND_SHAPE.inputs % 4 == 0 &&
              photo_rules::CLARITY_SHAPE.inputs % 4 == 0 && HIDDEN % 4 == 0);

// bias + Σ w[i]·x[i] over n values (n a multiple of 4): four running partial
// sums, added pairwise at the end.
float dot_from(float bias, const float* w, const float* x, std::size_t n) {
    // Lane 0 sums indices 0, 4, 8 and so on. Another grouping of the additions would change the
    // rounding of the result.
    F4 acc = {0, 0, 0, 0};
    for (std::size_t i = 0; i < n; i += 4) acc += load4(w + i) * load4(x + i);
    return bias + ((acc[0] + acc[1]) + (acc[2] + acc[3]));
}

}  // namespace

photo_rules::Outputs Ensemble::predict(std::span<const float> x) const {
    check(x.size() >= inputs, "an ensemble needs all its inputs");
    photo_rules::Outputs out{};
    std::array<float, HIDDEN> h1, h2;
    // Each member's weights lie in one contiguous run, so j times the run's length finds its
    // start. Values of x past `inputs` are ignored, and unused entries of `out` stay 0.
    for (std::size_t j = 0; j < members; ++j) {
        const float* w1j = w1.data() + j * HIDDEN * inputs;
        const float* w2j = w2.data() + j * HIDDEN * HIDDEN;
        const float* w3j = w3.data() + j * outputs * HIDDEN;
        for (std::size_t u = 0; u < HIDDEN; ++u)
            h1[u] = silu(dot_from(b1[j * HIDDEN + u], w1j + u * inputs, x.data(), inputs));
        for (std::size_t u = 0; u < HIDDEN; ++u)
            h2[u] = silu(dot_from(b2[j * HIDDEN + u], w2j + u * HIDDEN, h1.data(), HIDDEN));
        for (std::size_t k = 0; k < outputs; ++k)
            out[k] += dot_from(b3[j * outputs + k], w3j + k * HIDDEN, h2.data(), HIDDEN);
    }
    for (std::size_t k = 0; k < outputs; ++k) out[k] /= static_cast<float>(members);
    return out;
}

// Entries past the block's own inputs stay 0, so one fixed-size array serves every block. With
// mean 2 and scale 0.5, a raw 5 becomes 6, or 4 when clamped.
std::array<float, photo_rules::MAX_INPUTS> RuleBlock::normalise(std::span<const float> raw,
                                                                bool clamped) const {
    check(raw.size() >= means.size(), "a block needs all its inputs");
    std::array<float, photo_rules::MAX_INPUTS> x{};
    for (std::size_t i = 0; i < means.size(); ++i) {
        const float v = (raw[i] - means[i]) / scales[i];
        x[i] = clamped ? numeric::clampf(v, -4.0f, 4.0f) : v;
    }
    return x;
}

PhotoRules PhotoRules::load(std::span<const std::uint8_t> bytes) {
    // Whole floats only: up to three stray bytes at the end are ignored.
    check(bytes.size() / sizeof(float) == photo_rules::MODEL_FLOATS, kDisagree);
    PhotoRules m;
    // Sized once, before any view is taken: a later resize could move the storage and leave every
    // span dangling.
    m.values_.resize(photo_rules::MODEL_FLOATS);
    for (std::size_t i = 0; i < m.values_.size(); ++i) {
        const std::uint8_t* b = bytes.data() + 4 * i;
        // Assembling the value byte by byte makes the result independent of the host's byte order
        // and of the alignment of `bytes`.
        const std::uint32_t u = std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 |
                                std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
        m.values_[i] = std::bit_cast<float>(u);
        check(std::isfinite(m.values_[i]), kDisagree);
    }
    Reader r{m.values_};
    const auto levels = r.take(photo_rules::SCENE_LEVELS);
    std::copy(levels.begin(), levels.end(), m.scene_levels.begin());
    // The inverse lookup of the photo's light divides by the step between
    // neighbouring levels.
    check(m.scene_levels.front() == 0.0f && m.scene_levels.back() == 1.0f, kDisagree);
    for (std::size_t i = 1; i < photo_rules::SCENE_LEVELS; ++i)
        check(m.scene_levels[i - 1] < m.scene_levels[i], kDisagree);
    m.compress = read_block(r, photo_rules::COMPRESS_SHAPE);
    m.expand = read_block(r, photo_rules::EXPAND_SHAPE);
    m.clarity = read_block(r, photo_rules::CLARITY_SHAPE);
    m.mix_means = r.take(photo_rules::MIX_RULES * photo_rules::MIX_INPUTS);
    m.mix_scales = r.take(photo_rules::MIX_RULES * photo_rules::MIX_INPUTS);
    check_scales(m.mix_scales);
    m.mix_weights =
        r.take(photo_rules::MIX_RULES * photo_rules::MIX_OUTPUTS * (1 + photo_rules::MIX_INPUTS));
    // The size was checked on entry, so this catches a reader whose takes no longer add up to
    // MODEL_FLOATS.
    check(r.at == r.all.size(), kDisagree);
    return m;
}

float PhotoRules::linear_rule(std::size_t rule, std::size_t output,
                              std::span<const float> inputs) const {
    using photo_rules::MIX_INPUTS;
    check(rule < photo_rules::MIX_RULES && output < photo_rules::MIX_OUTPUTS, "linear rule number");
    check(inputs.size() >= MIX_INPUTS, "a linear rule needs 14 inputs");
    // Each output has 15 values, the bias and then 14 weights, and each rule has three outputs,
    // hence 45. Rule 2, output 1 starts at 2 · 45 + 15 = 105. Both literals depend on MIX_INPUTS
    // and MIX_OUTPUTS.
    const float* w = mix_weights.data() + rule * 45 + output * 15;
    const float* m = mix_means.data() + rule * MIX_INPUTS;
    const float* s = mix_scales.data() + rule * MIX_INPUTS;
    float result = w[0];
    for (std::size_t i = 0; i < MIX_INPUTS; ++i)
        result += w[1 + i] * numeric::clampf((inputs[i] - m[i]) / s[i], -4.0f, 4.0f);
    return result;
}

}  // namespace orvan
