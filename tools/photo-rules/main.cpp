// Writes the photo-rules model that film-core embeds: the scene levels
// (levels.cpp) and the three rule blocks with their input normalisation, in
// the reader's storage order. The output is the same on every run.
//
// How the model is made:
// 1. Synthetic photos (photos.cpp) are smoothed and measured by the same
//    code the photo map uses: the tone map's base (tone smoothing with the
//    tone map's levels) for the compress and expand blocks, the clarity
//    map's base for the clarity block; the block inputs come from the same
//    statistics and feature functions as at render time, at the same 48
//    levels of the same spans.
// 2. The target rule (target.cpp) says for each sample what the block's
//    outputs should be: for the first ensembles (looked up at the local
//    base, over the base span) three quarters of each direction's stops, for
//    the second ensembles (over the tone span) the other quarter; for the
//    clarity block the two curves before the fixed terms the reader adds
//    (out0 = e1 + 0.06·clamp(L − base p90, −3.5, 1), out1 = 1.08·e2).
// 3. Each block's means and scales are the means and standard deviations
//    (at least 0.05) of its raw inputs; each ensemble is fitted (fit.cpp).
// 4. The four linear rules that mix two moved sliders are left at no
//    correction (all 180 weights 0), because no fit helps: the target rule
//    has no interaction of two sliders (its Shadows and Highlights curves
//    cover the two halves of a photo's range and add up to the curve a
//    photographer expects when both move), so what the correction could
//    take away is only the fitted curves' own error. --report measures it:
//    for every rule, on the held-out photos, the rms error of the sum of the
//    two fitted base curves against the target's sum, before and after the
//    best correction of the reader's form (shares of the two curves moved to
//    their references, and a shift) chosen for each photo alone, which
//    bounds what any linear rule over the photo's inputs could reach. That
//    bound takes about a hundredth of a stop off (0.055 to 0.044 stops for
//    both raised, 0.042 to 0.032 for the least) of curves 0.3 to 0.5 stops
//    in size, below what a print shows; a rule fitted across photos gets
//    less, and would fit the blocks' noise. The rules'
//    means and scales are those of their 14 inputs on the photos with the
//    fitted blocks, so a rule fitted later (to a target that has such an
//    interaction) reads normalised inputs.
//
// usage: photo-rules MODEL.bin [--report]

#include <tbb/parallel_for.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

#include "edit/analysis/clarity_rule.h"
#include "edit/analysis/rules.h"
#include "edit/analysis/stats.h"
#include "edit/analysis/tone_smoothing.h"
#include "fit.h"
#include "levels.h"
#include "photos.h"
#include "support/atomic_file.h"
#include "target.h"

namespace {

namespace pr = orvan::photo_rules;
namespace pm = orvan::photo_map;
using namespace photo_rules_gen;

constexpr std::uint32_t kPhotos = 120;
// Photos whose linear-rule inputs give those rules' means and scales.
constexpr std::uint32_t kMixPhotos = 40;

struct Stream {
    std::vector<float> values;
    void put(std::span<const float> v) { values.insert(values.end(), v.begin(), v.end()); }
    void fill(std::size_t n, float v) { values.insert(values.end(), n, v); }
    void put(const EnsembleWeights& e) {
        for (const auto* part : {&e.w1, &e.b1, &e.w2, &e.b2, &e.w3, &e.b3}) put(*part);
    }
};

struct Block {
    Normalisation norm;
    EnsembleWeights first, second;
};

// One photo's samples of the three blocks.
struct PhotoSamples {
    Samples compress_first{28, 2}, compress_second{28, 2};
    Samples expand_first{32, 2}, expand_second{32, 2};
    Samples clarity{72, 2};
};

struct Planes {
    TonePlane plane;
    std::vector<float> tone_base;
};

Planes planes_of(std::uint32_t index) {
    Planes p{synthetic_photo(index), {}};
    const std::size_t w = p.plane.width, h = p.plane.height;
    p.tone_base = pm::smooth_tones(p.plane.tones, w, h, pm::tone_map_levels(w, h), false);
    return p;
}

PhotoSamples samples_of(std::uint32_t index) {
    PhotoSamples out;
    const Planes p = planes_of(index);
    const std::size_t w = p.plane.width, h = p.plane.height;
    const pr::PhotoStats s = pr::photo_stats(p.plane.tones, p.tone_base, w, h);
    const pr::Span base_span = {std::fmin(s.darkest, s.sorted_bases.front()) - 1.0f,
                                std::fmax(s.brightest, s.sorted_bases.back()) + 1.0f};
    const pr::Span tone_span = {s.darkest, std::fmax(s.brightest, s.darkest + 0.001f)};
    for (bool second : {false, true}) {
        const pr::Span& span = second ? tone_span : base_span;
        const double share = second ? 1.0 - BASE_SHARE : BASE_SHARE;
        for (std::size_t k = 0; k < pr::LEVELS; ++k) {
            const float x = pr::level_centre(span, k);
            const std::array<double, 4> t = tone_rule(s, x);
            const double c[2] = {share * t[0], share * t[1]}, e[2] = {share * t[2], share * t[3]};
            const pr::LevelInputs in = pr::level_inputs(s, x);
            (second ? out.compress_second : out.compress_first).add(in.compress.data(), c, index);
            (second ? out.expand_second : out.expand_first).add(in.expand.data(), e, index);
        }
    }
    const std::vector<float> clarity_base =
        pm::smooth_tones(p.plane.tones, w, h, pm::clarity_map_levels(w, h), true);
    const pr::ClarityValues v = pr::clarity_values(p.plane.tones, clarity_base, w, h);
    if (!v.neutral)
        for (std::size_t k = 0; k < pr::LEVELS; ++k) {
            const std::array<double, 2> c = clarity_rule(v, k);
            const double L = pr::clarity_level(v, k);
            const double e[2] = {c[0] - 0.06 * std::clamp(L - double(v.base_p90), -3.5, 1.0),
                                 c[1] / 1.08};
            out.clarity.add(pr::clarity_inputs(v, k).data(), e, index);
        }
    return out;
}

void append(Samples& to, const Samples& from) {
    to.x.insert(to.x.end(), from.x.begin(), from.x.end());
    to.y.insert(to.y.end(), from.y.begin(), from.y.end());
    to.photo.insert(to.photo.end(), from.photo.begin(), from.photo.end());
}

// The clarity block's samples carry both ensembles' targets; each ensemble
// is fitted to its own column.
Samples column(const Samples& s, std::size_t which) {
    Samples out(s.inputs, 1);
    out.x = s.x;
    out.photo = s.photo;
    for (std::size_t i = 0; i < s.count(); ++i) out.y.push_back(s.y[i * 2 + which]);
    return out;
}

std::vector<std::byte> bytes_of(const std::vector<float>& values) {
    std::vector<std::byte> bytes;
    bytes.reserve(values.size() * 4);
    for (float v : values) {
        const auto u = std::bit_cast<std::uint32_t>(v);
        for (int s = 0; s < 32; s += 8) bytes.push_back(static_cast<std::byte>(u >> s));
    }
    return bytes;
}

orvan::PhotoRules load(const std::vector<std::byte>& bytes) {
    return orvan::PhotoRules::load(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// The whole stream; the linear rules' means and scales are given, their
// weights 0.
std::vector<float> stream_of(const std::array<Block, 3>& blocks,
                             const std::vector<float>& mix_means,
                             const std::vector<float>& mix_scales) {
    Stream out;
    out.put(scene_levels());
    for (const Block& b : blocks) {
        out.put(b.norm.means);
        out.put(b.norm.scales);
        out.put(b.first);
        out.put(b.second);
    }
    out.put(mix_means);
    out.put(mix_scales);
    out.fill(pr::MIX_RULES * pr::MIX_OUTPUTS * (1 + pr::MIX_INPUTS), 0.0f);
    return out.values;
}

// The target's base curve of pair q at base level c: its share of the
// direction's stops, weighted for pairs 0 and 3 as the rule curves are.
double wanted_base(const pr::PhotoStats& s, std::size_t q, double c) {
    double weight = 1;
    const double ds = std::clamp((c + 11.0) * 0.25, 0.0, 1.0);
    const double dh = std::clamp((c + 2.5) / 2.5, 0.0, 1.0);
    if (q == 0) weight = 0.65 + 0.35 * (3 - 2 * ds) * ds * ds;
    if (q == 3) weight = 1 - 0.2 * (3 - 2 * dh) * dh * dh;
    return weight * BASE_SHARE * tone_rule(s, c)[q];
}

// Both sliders at full strength through rule m: the squared error of the
// sum of the two base curves against the target's sum over the 48 levels,
// before and after the best correction of the reader's form for this photo
// (least squares over its three amounts, unclamped).
std::array<double, 2> mix_errors(const pr::PhotoStats& s, const pr::RuleCurves& r, std::size_t m) {
    constexpr std::size_t pairs[4][2] = {{0, 3}, {2, 1}, {0, 1}, {2, 3}};
    const std::size_t a = pairs[m][0], b = pairs[m][1];
    const pr::Curve& p = r.pairs[a].base;
    const pr::Curve& q = r.pairs[b].base;
    const std::size_t n = s.sorted_bases.size();
    const float p1 = s.sorted_bases[std::min<std::size_t>(0.01 * (n - 1), n - 1)];
    const float p99 = s.sorted_bases[std::min<std::size_t>(0.99 * (n - 1), n - 1)];
    const double sref = p.at(p1), href = q.at(p99);
    std::array<double, pr::LEVELS> resid{};
    std::array<std::array<double, 3>, pr::LEVELS> f{};
    double before = 0;
    for (std::size_t k = 0; k < pr::LEVELS; ++k) {
        const double c = pr::level_centre({p.lo, p.hi}, k);
        resid[k] = wanted_base(s, a, c) + wanted_base(s, b, c) - (p.values[k] + q.values[k]);
        f[k] = {sref - p.values[k], href - q.values[k], 1.0};
        before += resid[k] * resid[k];
    }
    // Normal equations of the three amounts, solved by Cramer's rule.
    std::array<std::array<double, 3>, 3> g{};
    std::array<double, 3> h{};
    for (std::size_t k = 0; k < pr::LEVELS; ++k)
        for (std::size_t i = 0; i < 3; ++i) {
            h[i] += f[k][i] * resid[k];
            for (std::size_t j = 0; j < 3; ++j) g[i][j] += f[k][i] * f[k][j];
        }
    for (std::size_t i = 0; i < 3; ++i) g[i][i] += 1e-9;
    const auto det = [](const std::array<std::array<double, 3>, 3>& x) {
        return x[0][0] * (x[1][1] * x[2][2] - x[1][2] * x[2][1]) -
               x[0][1] * (x[1][0] * x[2][2] - x[1][2] * x[2][0]) +
               x[0][2] * (x[1][0] * x[2][1] - x[1][1] * x[2][0]);
    };
    const double d = det(g);
    std::array<double, 3> amount{};
    for (std::size_t i = 0; i < 3 && d != 0; ++i) {
        auto gi = g;
        for (std::size_t j = 0; j < 3; ++j) gi[j][i] = h[j];
        amount[i] = det(gi) / d;
    }
    double after = 0;
    for (std::size_t k = 0; k < pr::LEVELS; ++k) {
        double e = resid[k];
        for (std::size_t i = 0; i < 3; ++i) e -= amount[i] * f[k][i];
        after += e * e;
    }
    return {before, after};
}

// On the held-out photos, how far the finished rule curves (weighted and
// made monotone as at render time) lie from the target rule, as root mean
// squares in stops over the 48 levels; and what the mix rules could mend.
void check_curves(const orvan::PhotoRules& model) {
    std::array<double, 4> base_err{}, tone_err{}, base_size{};
    std::array<std::array<double, 2>, 4> mix_err{};
    double c0_err = 0, c1_err = 0, c1_size = 0, count = 0, clarity_count = 0;
    for (std::uint32_t i = 4; i < kPhotos; i += 5) {
        const Planes p = planes_of(i);
        const std::size_t w = p.plane.width, h = p.plane.height;
        const pr::RuleCurves r = pr::rule_curves(model, p.plane.tones, p.tone_base, w, h);
        const pr::PhotoStats s = pr::photo_stats(p.plane.tones, p.tone_base, w, h);
        for (std::size_t k = 0; k < pr::LEVELS; ++k) {
            for (std::size_t q = 0; q < 4; ++q) {
                const pr::Curve& base = r.pairs[q].base;
                const pr::Curve& tone = r.pairs[q].tone;
                const float cb = pr::level_centre({base.lo, base.hi}, k);
                const float ct = pr::level_centre({tone.lo, tone.hi}, k);
                const double want_b = wanted_base(s, q, cb);
                const double want_t = (1 - BASE_SHARE) * tone_rule(s, ct)[q];
                base_err[q] += std::pow(base.values[k] - want_b, 2);
                tone_err[q] += std::pow(tone.values[k] - want_t, 2);
                base_size[q] += want_b * want_b;
            }
            count += 1;
        }
        for (std::size_t m = 0; m < 4; ++m) {
            const auto e = mix_errors(s, r, m);
            mix_err[m][0] += e[0];
            mix_err[m][1] += e[1];
        }
        const std::vector<float> clarity_base =
            pm::smooth_tones(p.plane.tones, w, h, pm::clarity_map_levels(w, h), true);
        const pr::ClarityValues v = pr::clarity_values(p.plane.tones, clarity_base, w, h);
        const pr::CurvePair c = pr::clarity_curves(model, p.plane.tones, clarity_base, w, h);
        if (v.neutral) continue;
        for (std::size_t k = 0; k < pr::LEVELS; ++k) {
            const std::array<double, 2> want = clarity_rule(v, k);
            c0_err += std::pow(c.base.values[k] + c.tone.values[k] - want[0], 2);
            c1_err += std::pow(c.tone.values[k] - want[1], 2);
            c1_size += want[1] * want[1];
            clarity_count += 1;
        }
    }
    const char* names[4] = {"shadows raised", "highlights lowered", "shadows lowered",
                            "highlights raised"};
    for (std::size_t q = 0; q < 4; ++q)
        std::printf("%s: base curve rms error %.4f of %.4f, tone curve %.4f\n", names[q],
                    std::sqrt(base_err[q] / count), std::sqrt(base_size[q] / count),
                    std::sqrt(tone_err[q] / count));
    const char* mixes[4] = {
        "shadows raised, highlights raised", "shadows lowered, highlights lowered",
        "shadows raised, highlights lowered", "shadows lowered, highlights raised"};
    for (std::size_t m = 0; m < 4; ++m)
        std::printf(
            "mix rule %zu (%s): summed base curves rms error %.4f, %.4f after the best "
            "correction of each photo\n",
            m, mixes[m], std::sqrt(mix_err[m][0] / count), std::sqrt(mix_err[m][1] / count));
    std::printf("clarity: c0 rms error %.4f, c1 %.4f of %.4f\n", std::sqrt(c0_err / clarity_count),
                std::sqrt(c1_err / clarity_count), std::sqrt(c1_size / clarity_count));
}

}  // namespace

int main(int argc, char** argv) {
    const bool report = argc == 3 && std::strcmp(argv[2], "--report") == 0;
    if (argc != 2 && !report) {
        std::fprintf(stderr, "usage: photo-rules MODEL.bin [--report]\n");
        return 2;
    }
    const auto levels = scene_levels();
    for (std::size_t i = 1; i < levels.size(); ++i)
        if (!(levels[i - 1] < levels[i])) {
            std::fprintf(stderr, "photo-rules: scene level %zu does not rise\n", i);
            return 1;
        }

    std::vector<PhotoSamples> per_photo(kPhotos);
    tbb::parallel_for(std::uint32_t{0}, kPhotos,
                      [&](std::uint32_t i) { per_photo[i] = samples_of(i); });
    PhotoSamples all;
    for (const PhotoSamples& p : per_photo) {
        append(all.compress_first, p.compress_first);
        append(all.compress_second, p.compress_second);
        append(all.expand_first, p.expand_first);
        append(all.expand_second, p.expand_second);
        append(all.clarity, p.clarity);
    }

    std::array<Block, 3> blocks;
    std::array<std::array<FitReport, 2>, 3> reports;
    blocks[0].norm = normalisation_of({&all.compress_first, &all.compress_second});
    blocks[1].norm = normalisation_of({&all.expand_first, &all.expand_second});
    blocks[2].norm = normalisation_of({&all.clarity});
    blocks[0].first = fit_ensemble(all.compress_first, blocks[0].norm, false, pr::COMPRESS_SHAPE,
                                   101, reports[0][0]);
    blocks[0].second = fit_ensemble(all.compress_second, blocks[0].norm, false, pr::COMPRESS_SHAPE,
                                    102, reports[0][1]);
    blocks[1].first =
        fit_ensemble(all.expand_first, blocks[1].norm, false, pr::EXPAND_SHAPE, 201, reports[1][0]);
    blocks[1].second = fit_ensemble(all.expand_second, blocks[1].norm, false, pr::EXPAND_SHAPE, 202,
                                    reports[1][1]);
    blocks[2].first = fit_ensemble(column(all.clarity, 0), blocks[2].norm, true, pr::CLARITY_SHAPE,
                                   301, reports[2][0]);
    blocks[2].second = fit_ensemble(column(all.clarity, 1), blocks[2].norm, true, pr::CLARITY_SHAPE,
                                    302, reports[2][1]);

    // The linear rules' inputs, from the rule curves of the fitted blocks.
    const std::size_t mix_values = pr::MIX_RULES * pr::MIX_INPUTS;
    const orvan::PhotoRules interim = load(bytes_of(stream_of(
        blocks, std::vector<float>(mix_values, 0.0f), std::vector<float>(mix_values, 1.0f))));
    std::vector<std::array<pr::MixInputs, 4>> mixes(kMixPhotos);
    tbb::parallel_for(std::uint32_t{0}, kMixPhotos, [&](std::uint32_t i) {
        const Planes p = planes_of(i);
        const std::size_t w = p.plane.width, h = p.plane.height;
        const pr::RuleCurves r = pr::rule_curves(interim, p.plane.tones, p.tone_base, w, h);
        const pr::PhotoStats s = pr::photo_stats(p.plane.tones, p.tone_base, w, h);
        constexpr std::size_t pairs[4][2] = {{0, 3}, {2, 1}, {0, 1}, {2, 3}};
        for (std::size_t m = 0; m < 4; ++m)
            mixes[i][m] = pr::mix_inputs(s, r.pairs, pairs[m][0], pairs[m][1]);
    });
    std::vector<float> mix_means, mix_scales;
    for (std::size_t m = 0; m < 4; ++m) {
        Samples inputs{pr::MIX_INPUTS, 0};
        for (std::uint32_t i = 0; i < kMixPhotos; ++i)
            inputs.add(mixes[i][m].inputs.data(), nullptr, i);
        const Normalisation n = normalisation_of({&inputs});
        mix_means.insert(mix_means.end(), n.means.begin(), n.means.end());
        mix_scales.insert(mix_scales.end(), n.scales.begin(), n.scales.end());
    }

    const std::vector<float> model = stream_of(blocks, mix_means, mix_scales);
    if (model.size() != pr::MODEL_FLOATS) {
        std::fprintf(stderr, "photo-rules: %zu values instead of %zu\n", model.size(),
                     pr::MODEL_FLOATS);
        return 1;
    }
    const std::vector<std::byte> bytes = bytes_of(model);
    (void)load(bytes);  // the reader's own checks
    if (auto written = orvan::files::write_atomic(argv[1], bytes); !written) {
        std::fprintf(stderr, "photo-rules: %s\n", written.error().c_str());
        return 1;
    }
    if (report) {
        const char* names[3] = {"compress", "expand", "clarity"};
        for (std::size_t b = 0; b < 3; ++b)
            for (std::size_t e = 0; e < 2; ++e)
                std::printf("%s %s: %s\n", names[b], e ? "second" : "first",
                            reports[b][e].text().c_str());
        check_curves(load(bytes));
        for (std::size_t b = 0; b < 3; ++b) {
            std::printf("%s means/scales:", names[b]);
            for (std::size_t i = 0; i < blocks[b].norm.means.size(); ++i)
                std::printf(" %zu:%.3g/%.3g", i, blocks[b].norm.means[i], blocks[b].norm.scales[i]);
            std::printf("\n");
        }
    }
    return 0;
}
