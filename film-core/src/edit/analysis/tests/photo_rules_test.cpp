/*
 * Checks the model behind the automatic tone and clarity curves: the embedded data, its loading,
 * and the small networks and linear rules it holds. For the shipped model the tests look at
 * properties a photo needs, such as kept tone order. For the arithmetic they start from
 * rules_fixture's Stream, a valid model held as floats, overwrite chosen offsets, load it and
 * compare with a plain evaluation or a hand-worked number.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "edit/analysis/clarity_rule.h"
#include "edit/analysis/rules.h"
#include "edit/analysis/stats.h"
#include "edit/analysis/tests/rules_fixture.h"
#include "edit/analysis/tests/tone_planes.h"
#include "edit/analysis/tone_smoothing.h"

namespace orvan {
namespace {

using rules_fixture::Stream;
namespace pr = photo_rules;

TEST(PhotoRulesModel, ShippedModelHasTheLayoutAndItsTellingLevels) {
    EXPECT_EQ(pr::embedded_bytes().size(), 831840u);
    const auto levels = pr::scene_levels();
    const float first[] = {0.0f, 0.00038036f, 0.00076072f, 0.00113309f, 0.00149490f};
    const float last[] = {0.79712f, 0.82680f, 0.85967f, 0.89750f, 0.94232f, 1.0f};
    // The values are compared exactly at both ends of the table, so a table shifted by one place
    // or read with the wrong type fails at once.
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(levels[i], first[i]) << i;
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(levels[250 + i], last[i]) << 250 + i;
    // A strict rise is what lets the curve through these levels be turned round.
    for (std::size_t i = 1; i < pr::SCENE_LEVELS; ++i) EXPECT_LT(levels[i - 1], levels[i]) << i;
    const PhotoRules& m = pr::model();
    // Repeated calls must give the same object, not a fresh load.
    EXPECT_EQ(&m, &pr::model());
    EXPECT_EQ(m.compress.first.members, 4u);
    EXPECT_EQ(m.compress.first.inputs, 28u);
    EXPECT_EQ(m.expand.second.inputs, 32u);
    EXPECT_EQ(m.clarity.first.members, 6u);
    EXPECT_EQ(m.clarity.first.outputs, 1u);
    // 180 is 4 rules of 3 outputs, each with a bias and 14 weights.
    EXPECT_EQ(m.mix_weights.size(), 180u);
}

TEST(PhotoRulesModel, ShippedNormalisationFitsTheFeatures) {
    const PhotoRules& m = pr::model();
    // The first compress input is brightest − x, the ninth the share of
    // tones at or below x.
    EXPECT_NEAR(m.compress.means[0], 3.75f, 0.3f);
    EXPECT_NEAR(m.compress.means[8], 0.5f, 0.06f);
    // Spreads of stops and of shares; the absolute tones among the expand
    // inputs and the clarity block's wider spans spread a little further.
    for (const RuleBlock* b : {&m.compress, &m.expand, &m.clarity})
        for (float s : b->scales) {
            // Inputs are divided by these scales, so one near 0 would blow a tiny difference up
            // into a huge input.
            EXPECT_GE(s, 0.05f);
            EXPECT_LE(s, b == &m.compress ? 3.0f : 3.5f);
        }
    for (float s : m.mix_scales) EXPECT_GE(s, 0.05f);
}

// Where base and tone agree (a flat area), x plus the stops added must not
// fall as x rises; checked between and beyond the level centres.
template <class Stops>
void expect_tone_order(float from, float to, Stops stops, const char* what) {
    float last = -INFINITY;
    for (float x = from; x <= to; x += 0.01f) {
        // stops(x) is what the curves add at x, so y is the tone after the edit. A curve that
        // falls by more than one stop per stop would turn the order round.
        const float y = x + stops(x);
        // y is compared with the highest value so far, not with the last one, so many small falls
        // can't add up unnoticed. The 2e-3 leaves room for rounding.
        EXPECT_GE(y, last - 2e-3f) << what << " at " << x;
        last = std::fmax(last, y);
    }
}

TEST(PhotoRulesModel, ShippedRuleCurvesKeepToneOrderAndPointTheRightWay) {
    // The scenes span 9, 4 and 14 stops, so the rules meet a normal, a flat and a very contrasty
    // photo.
    const struct {
        float dark, bright, texture;
    } scenes[] = {{-10, -1, 0.2f}, {-6, -2, 0.05f}, {-13, 1, 0.5f}};
    for (const auto& sc : scenes) {
        const auto p = tone_planes::scene(120, 80, sc.dark, sc.bright, sc.texture);
        const std::vector<float> bases = photo_map::smooth_tones(
            p.tones, p.width, p.height, photo_map::tone_map_levels(p.width, p.height), false);
        const pr::RuleCurves r = pr::rule_curves(p.tones, bases, p.width, p.height);
        const pr::PhotoStats s = pr::photo_stats(p.tones, bases, p.width, p.height);
        const char* names[] = {"shadows raised", "highlights lowered", "shadows lowered",
                               "highlights raised"};
        for (std::size_t i = 0; i < 4; ++i) {
            const pr::CurvePair& c = r.pairs[i];
            // The range goes one stop past both ends, because a photo's tones may lie outside the
            // curve and at() must keep order there too.
            expect_tone_order(
                c.base.lo - 1, c.base.hi + 1, [&](float x) { return c.base.at(x) + c.tone.at(x); },
                names[i]);
        }
        const auto total = [&](std::size_t i, float x) {
            return r.pairs[i].base.at(x) + r.pairs[i].tone.at(x);
        };
        // Each slider must do real work at its own end of the tones and with the right sign; the
        // values are stops.
        EXPECT_GT(total(pr::SHADOWS_RAISED, s.darkest), 0.3f);
        EXPECT_LT(total(pr::HIGHLIGHTS_LOWERED, s.brightest), -0.3f);
        EXPECT_LT(total(pr::SHADOWS_LOWERED, s.darkest), -0.2f);
        EXPECT_GT(total(pr::HIGHLIGHTS_RAISED, s.brightest), 0.2f);
        // The median tone should hardly move, so that a slider changes its own end and not the
        // whole photo's brightness.
        for (std::size_t i = 0; i < 4; ++i) EXPECT_LT(std::fabs(total(i, s.p50)), 0.2f) << names[i];

        // Clarity needs its own bases, with its level count and the `true` flag. The ones made
        // above for the tone map are smoothed differently.
        const std::vector<float> clarity_bases = photo_map::smooth_tones(
            p.tones, p.width, p.height, photo_map::clarity_map_levels(p.width, p.height), true);
        const pr::CurvePair c = pr::clarity_curves(p.tones, clarity_bases, p.width, p.height);
        expect_tone_order(
            c.base.lo - 1, c.base.hi + 1, [&](float x) { return c.base.at(x) + c.tone.at(x); },
            "clarity");
        // In a textured area the base stays put while the tones differ, so x plus the tone curve
        // alone must not fall either.
        expect_tone_order(
            c.tone.lo - 1, c.tone.hi + 1, [&](float x) { return c.tone.at(x); }, "clarity tone");
        // More local contrast in the midtones than at the ends.
        const float mid = c.tone.at(s.p50 + 0.5f) - c.tone.at(s.p50 - 0.5f);
        // mid is how much the added stops rise across one stop around the median; above 0.1,
        // contrast there grows by more than a tenth.
        EXPECT_GT(mid, 0.1f);
        EXPECT_GT(mid, c.tone.at(s.brightest + 1) - c.tone.at(s.brightest));
    }
}

TEST(PhotoRulesModel, ConcurrentFirstCallsShareOneModel) {
    std::vector<const PhotoRules*> seen(8);
    std::vector<std::thread> threads;
    // Each thread writes only its own slot of a vector that no longer changes size, so seen needs
    // no lock; join() makes the slots readable below.
    for (std::size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&, t] { seen[t] = &pr::model(); });
    for (auto& t : threads) t.join();
    for (const PhotoRules* p : seen) EXPECT_EQ(p, seen[0]);
}

TEST(PhotoRulesLoad, StreamOfTheLayoutLoadsAndStrayBytesPass) {
    std::vector<std::uint8_t> bytes = Stream().bytes();
    EXPECT_EQ(bytes.size(), pr::MODEL_BYTES);
    const PhotoRules m = PhotoRules::load(bytes);
    EXPECT_EQ(m.scene_levels[255], 1.0f);
    // Index 55 is the last mix scale, 4 rules · 14 inputs, so the reader got to the end of that
    // array.
    EXPECT_EQ(m.mix_scales[55], 1.0f);
    // Three bytes are less than one float and are ignored. Four would be one value too many, which
    // stops the load in the next test.
    bytes.insert(bytes.end(), {1, 2, 3});
    EXPECT_EQ(PhotoRules::load(bytes).scene_levels[1], 1.0f / 255);
}

// The DeathTest ending makes GoogleTest run this suite ahead of the others, before they start
// threads. Each EXPECT_DEATH runs its statement in a child process, so a stop doesn't end the test
// program.
TEST(PhotoRulesLoadDeathTest, DamagedStreamsStop) {
    const char* message = "photo_rules.bin and its reader disagree";
    std::vector<std::uint8_t> longer = Stream().bytes();
    longer.insert(longer.end(), {0, 0, 0, 0});
    EXPECT_DEATH(PhotoRules::load(longer), message);
    std::vector<std::uint8_t> shorter = Stream().bytes();
    shorter.resize(shorter.size() - 4);
    EXPECT_DEATH(PhotoRules::load(shorter), message);

    // Builds a fresh valid stream for every case, so the one change made to it is the sole reason
    // to stop.
    const auto broken = [](auto change) {
        Stream s;
        change(s);
        return s.bytes();
    };
    const float inf = std::numeric_limits<float>::infinity();
    // One value that isn't finite deep inside a weight array is enough to stop the load; it would
    // otherwise reach every prediction of that network.
    EXPECT_DEATH(PhotoRules::load(broken([&](Stream& s) { s.v[s.expand.first.w2 + 9] = NAN; })),
                 message);
    EXPECT_DEATH(PhotoRules::load(broken([&](Stream& s) { s.v[s.mix_weights + 3] = -inf; })),
                 message);
    // A zero scale would divide by zero when the inputs are normalised.
    EXPECT_DEATH(PhotoRules::load(broken([](Stream& s) { s.v[s.clarity.scales + 71] = 0; })),
                 message);
    EXPECT_DEATH(PhotoRules::load(broken([](Stream& s) { s.v[s.mix_scales] = -1; })), message);
    // The levels lie at the start of the stream and must rise strictly, so two equal neighbours
    // are refused.
    EXPECT_DEATH(PhotoRules::load(broken([](Stream& s) { s.v[7] = s.v[6]; })), message);
    // The last level must be exactly 1, so that white maps to white.
    EXPECT_DEATH(PhotoRules::load(broken([](Stream& s) { s.v[255] = 0.999f; })), message);
}

// A plain evaluation of one member, in double precision.
double member_output(const Ensemble& e, std::size_t j, std::size_t k, std::span<const float> x) {
    // Both hidden layers pass through this; the output layer stays linear.
    const auto silu = [](double z) { return z / (1 + std::exp(-z)); };
    std::vector<double> h1(64), h2(64);
    for (std::size_t u = 0; u < 64; ++u) {
        double s = e.b1[j * 64 + u];
        // Member j owns 64 rows of e.inputs weights each. Only the first e.inputs values of x are
        // read, so a longer x is fine but a shorter one is not.
        for (std::size_t d = 0; d < e.inputs; ++d) s += e.w1[(j * 64 + u) * e.inputs + d] * x[d];
        h1[u] = silu(s);
    }
    for (std::size_t u = 0; u < 64; ++u) {
        double s = e.b2[j * 64 + u];
        for (std::size_t v = 0; v < 64; ++v) s += e.w2[(j * 64 + u) * 64 + v] * h1[v];
        h2[u] = silu(s);
    }
    double y = e.b3[j * e.outputs + k];
    for (std::size_t u = 0; u < 64; ++u) y += e.w3[(j * e.outputs + k) * 64 + u] * h2[u];
    return y;
}

// Fills n values from `at` with a fixed sequence of spread `spread`.
void wiggle(Stream& s, std::size_t at, std::size_t n, float spread, std::uint32_t seed) {
    for (std::size_t i = 0; i < n; ++i) {
        // Unsigned overflow wraps by definition, so the sequence is the same on every platform.
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly and give a value from 0 up to but not including 1,
        // which becomes −spread up to spread.
        s.v[at + i] = (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 2 * spread;
    }
}

void wiggle_ensemble(Stream& s, const rules_fixture::EnsembleAt& e, const pr::BlockShape& shape,
                     std::uint32_t seed) {
    // The arrays lie one after another, so the distance to the next start is the length of this
    // one. Each gets its own seed, or they would begin with the same pattern.
    wiggle(s, e.w1, e.b1 - e.w1, 0.4f, seed);
    wiggle(s, e.b1, e.w2 - e.b1, 0.3f, seed + 1);
    wiggle(s, e.w2, e.b2 - e.w2, 0.2f, seed + 2);
    wiggle(s, e.b2, e.w3 - e.b2, 0.3f, seed + 3);
    wiggle(s, e.w3, e.b3 - e.w3, 0.5f, seed + 4);
    // No array of this ensemble follows b3, so its length comes from the shape.
    wiggle(s, e.b3, shape.members * shape.outputs, 1.0f, seed + 5);
}

TEST(EnsemblePredict, IsTheMeanOfItsMembers) {
    Stream s;
    wiggle_ensemble(s, s.compress.first, pr::COMPRESS_SHAPE, 11);
    wiggle_ensemble(s, s.clarity.second, pr::CLARITY_SHAPE, 23);
    const PhotoRules m = s.load();
    // 72 values are enough for the widest block; the compress network reads just the first 28 of
    // them.
    std::vector<float> x(72);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = std::sin(float(i)) * 1.5f;
    for (const Ensemble* e : {&m.compress.first, &m.clarity.second}) {
        const pr::Outputs out = e->predict(x);
        for (std::size_t k = 0; k < e->outputs; ++k) {
            double mean = 0;
            for (std::size_t j = 0; j < e->members; ++j) mean += member_output(*e, j, k, x);
            // The reference is in double and the prediction in float, hence the tolerance.
            EXPECT_NEAR(out[k], mean / double(e->members), 1e-4) << k;
        }
    }
    // The untouched ensembles predict 0.
    EXPECT_EQ(m.expand.first.predict(x)[0], 0.0f);
}

TEST(EnsemblePredict, EqualMembersGiveOneMembersOutput) {
    Stream s;
    const auto& e = s.expand.second;
    const pr::BlockShape sh = pr::EXPAND_SHAPE;
    wiggle_ensemble(s, e, sh, 7);
    // Copy member 0 over the others, array by array.
    const std::pair<std::size_t, std::size_t> arrays[] = {
        {e.w1, 64 * sh.inputs}, {e.b1, 64}, {e.w2, 64 * 64}, {e.b2, 64}, {e.w3, 64 * 2}, {e.b3, 2}};
    // Each array keeps its members one after another with `per` values each, so member j starts at
    // at + j · per.
    for (auto [at, per] : arrays)
        for (std::size_t j = 1; j < sh.members; ++j)
            std::copy_n(s.v.begin() + std::ptrdiff_t(at), per,
                        s.v.begin() + std::ptrdiff_t(at + j * per));
    const PhotoRules m = s.load();
    const std::vector<float> x(32, 0.7f);
    const pr::Outputs out = m.expand.second.predict(x);
    // The mean of equal members is member 0, so a wrong divisor or a skipped member shows here.
    EXPECT_NEAR(out[0], member_output(m.expand.second, 0, 0, x), 1e-5);
    EXPECT_NEAR(out[1], member_output(m.expand.second, 0, 1, x), 1e-5);
}

TEST(LinearRule, NormalisesAndClampsEachInput) {
    Stream s;
    // Rule 2, output 1: bias 0.5, weights 1..14; means 1, scales 2.
    const std::size_t w = s.mix_weights + 2 * 45 + 15;
    s.v[w] = 0.5f;
    for (std::size_t i = 0; i < 14; ++i) {
        s.v[w + 1 + i] = float(i + 1);
        // Means and scales have 14 entries per rule, without an output index: the outputs of a
        // rule share them.
        s.v[s.mix_means + 2 * 14 + i] = 1.0f;
        s.v[s.mix_scales + 2 * 14 + i] = 2.0f;
    }
    const PhotoRules m = s.load();
    std::vector<float> v(14, 1.0f);  // every input at its mean
    EXPECT_EQ(m.linear_rule(2, 1, v), 0.5f);
    v[0] = 1.0f + 10 * 2.0f;  // 10 scales above: counts as 4
    // (21 − 1) / 2 = 10 is held at 4, and the first weight is 1, so 4 is added to the bias.
    EXPECT_EQ(m.linear_rule(2, 1, v), 0.5f + 4.0f);
    v[0] = 1.0f;
    v[13] = 1.0f - 3.0f;  // 1.5 scales below
    // (−2 − 1) / 2 = −1.5 lies inside the limit and counts in full: times weight 14 it gives −21,
    // for −20.5 in all.
    EXPECT_EQ(m.linear_rule(2, 1, v), 0.5f - 1.5f * 14);
    // The other output and the other rule still give 0, so the offsets above reached only the
    // output meant.
    EXPECT_EQ(m.linear_rule(2, 0, v), 0.0f);
    EXPECT_EQ(m.linear_rule(1, 1, v), 0.0f);
}

TEST(RuleBlockNormalise, ClampsOnlyWhenAsked) {
    Stream s;
    s.v[s.clarity.means] = 2.0f;
    s.v[s.clarity.scales] = 0.5f;
    const PhotoRules m = s.load();
    std::vector<float> raw(72, 0.0f);
    raw[0] = 5.0f;
    // (5 − 2) / 0.5 = 6 passes as it is here; with clamping asked for, the same input stops at 4.
    EXPECT_EQ(m.clarity.normalise(raw, false)[0], 6.0f);
    EXPECT_EQ(m.clarity.normalise(raw, true)[0], 4.0f);
}

}  // namespace
}  // namespace orvan
