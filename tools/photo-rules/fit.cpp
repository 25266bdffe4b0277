// The fit of one ensemble. Every member has fixed random hidden layers drawn
// from its own seed (first layer weights of spread 2/√inputs and biases of
// spread 1, second layer weights of spread 1.5/8 and biases of spread 0.5,
// so the SiLU units see their curved part over the spread of the
// normalised inputs). The ensemble's output is the mean of the members'
// linear output layers over their second hidden layers, which is linear in
// all output weights together: they are solved jointly by ridge regression
// (normal equations in 64-bit floats, Cholesky), every member getting the
// same bias. The ridge strength is the one of 10^−7 … 10^−1 times the mean
// diagonal that predicts the held-out photos best.
#include "fit.h"

#include <fmt/format.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "random.h"

namespace photo_rules_gen {
namespace {

namespace pr = orvan::photo_rules;
using pr::HIDDEN;

float silu(float z) { return z / (1.0f + std::exp(-z)); }

// Four partial sums, as the model's reader adds them.
float dot_from(float bias, const float* w, const float* x, std::size_t n) {
    float acc[4] = {0, 0, 0, 0};
    for (std::size_t i = 0; i < n; i += 4)
        for (std::size_t l = 0; l < 4; ++l) acc[l] += w[i + l] * x[i + l];
    return bias + ((acc[0] + acc[1]) + (acc[2] + acc[3]));
}

// Cholesky solve of the symmetric positive definite a (n × n) for k columns
// of b (n × k); false when a is not positive definite.
bool solve(std::vector<double> a, std::vector<double>& b, std::size_t n, std::size_t k) {
    for (std::size_t j = 0; j < n; ++j) {
        double d = a[j * n + j];
        for (std::size_t p = 0; p < j; ++p) d -= a[j * n + p] * a[j * n + p];
        if (!(d > 0)) return false;
        d = std::sqrt(d);
        a[j * n + j] = d;
        for (std::size_t i = j + 1; i < n; ++i) {
            double s = a[i * n + j];
            for (std::size_t p = 0; p < j; ++p) s -= a[i * n + p] * a[j * n + p];
            a[i * n + j] = s / d;
        }
    }
    for (std::size_t c = 0; c < k; ++c) {
        for (std::size_t i = 0; i < n; ++i) {
            double s = b[i * k + c];
            for (std::size_t p = 0; p < i; ++p) s -= a[i * n + p] * b[p * k + c];
            b[i * k + c] = s / a[i * n + i];
        }
        for (std::size_t i = n; i-- > 0;) {
            double s = b[i * k + c];
            for (std::size_t p = i + 1; p < n; ++p) s -= a[p * n + i] * b[p * k + c];
            b[i * k + c] = s / a[i * n + i];
        }
    }
    return true;
}

bool held_out(std::uint32_t photo) { return photo % 5 == 4; }

}  // namespace

Normalisation normalisation_of(const std::vector<const Samples*>& sets) {
    const std::size_t d = sets.front()->inputs;
    std::vector<double> sum(d, 0.0), squares(d, 0.0);
    double count = 0;
    for (const Samples* s : sets)
        for (std::size_t i = 0; i < s->count(); ++i) {
            for (std::size_t j = 0; j < d; ++j) {
                const double v = s->x[i * d + j];
                sum[j] += v;
                squares[j] += v * v;
            }
            count += 1;
        }
    Normalisation n;
    for (std::size_t j = 0; j < d; ++j) {
        const double mean = sum[j] / count;
        const double spread = std::sqrt(std::max(squares[j] / count - mean * mean, 0.0));
        n.means.push_back(static_cast<float>(mean));
        n.scales.push_back(static_cast<float>(std::max(spread, 0.05)));
    }
    return n;
}

std::string FitReport::text() const {
    return fmt::format("ridge {:.1e}, rms {:.4f} (held out {:.4f}) of targets with rms {:.4f}",
                       lambda, train_rms, held_out_rms, target_rms);
}

EnsembleWeights fit_ensemble(const Samples& samples, const Normalisation& norm, bool clamped,
                             const pr::BlockShape& shape, std::uint64_t seed, FitReport& report) {
    const std::size_t d = shape.inputs, k = shape.outputs, m = shape.members;
    const std::size_t count = samples.count();
    EnsembleWeights e;
    e.w1.resize(m * HIDDEN * d);
    e.b1.resize(m * HIDDEN);
    e.w2.resize(m * HIDDEN * HIDDEN);
    e.b2.resize(m * HIDDEN);
    for (std::size_t j = 0; j < m; ++j) {
        Random rng{seed * 1000003ull + j};
        for (std::size_t i = 0; i < HIDDEN * d; ++i)
            e.w1[j * HIDDEN * d + i] =
                static_cast<float>(rng.normal() * 2.0 / std::sqrt(double(d)));
        for (std::size_t i = 0; i < HIDDEN; ++i)
            e.b1[j * HIDDEN + i] = static_cast<float>(rng.normal());
        for (std::size_t i = 0; i < HIDDEN * HIDDEN; ++i)
            e.w2[j * HIDDEN * HIDDEN + i] = static_cast<float>(rng.normal() * 1.5 / 8.0);
        for (std::size_t i = 0; i < HIDDEN; ++i)
            e.b2[j * HIDDEN + i] = static_cast<float>(rng.normal() * 0.5);
    }

    // The design matrix: each member's second hidden layer divided by M,
    // then 1 for the bias.
    const std::size_t f = m * HIDDEN + 1;
    std::vector<double> z(count * f);
    tbb::parallel_for(std::size_t{0}, count, [&](std::size_t i) {
        std::vector<float> x(d);
        for (std::size_t c = 0; c < d; ++c) {
            const float v = (samples.x[i * d + c] - norm.means[c]) / norm.scales[c];
            x[c] = clamped ? std::clamp(v, -4.0f, 4.0f) : v;
        }
        float h1[HIDDEN], h2[HIDDEN];
        for (std::size_t j = 0; j < m; ++j) {
            for (std::size_t u = 0; u < HIDDEN; ++u)
                h1[u] =
                    silu(dot_from(e.b1[j * HIDDEN + u], &e.w1[(j * HIDDEN + u) * d], x.data(), d));
            for (std::size_t u = 0; u < HIDDEN; ++u)
                h2[u] = silu(
                    dot_from(e.b2[j * HIDDEN + u], &e.w2[(j * HIDDEN + u) * HIDDEN], h1, HIDDEN));
            for (std::size_t u = 0; u < HIDDEN; ++u)
                z[i * f + j * HIDDEN + u] = double(h2[u]) / double(m);
        }
        z[i * f + f - 1] = 1.0;
    });

    // Normal equations of a subset (the training photos, or all of them),
    // summed over fixed blocks of samples in block order.
    const auto normal_equations = [&](bool all, std::vector<double>& a, std::vector<double>& b) {
        constexpr std::size_t kBlock = 512;
        const std::size_t blocks = (count + kBlock - 1) / kBlock;
        std::vector<std::vector<double>> pa(blocks), pb(blocks);
        tbb::parallel_for(std::size_t{0}, blocks, [&](std::size_t q) {
            pa[q].assign(f * f, 0.0);
            pb[q].assign(f * k, 0.0);
            for (std::size_t i = q * kBlock; i < std::min(count, (q + 1) * kBlock); ++i) {
                if (!all && held_out(samples.photo[i])) continue;
                const double* zi = &z[i * f];
                for (std::size_t r = 0; r < f; ++r) {
                    for (std::size_t c = 0; c <= r; ++c) pa[q][r * f + c] += zi[r] * zi[c];
                    for (std::size_t o = 0; o < k; ++o)
                        pb[q][r * k + o] += zi[r] * samples.y[i * k + o];
                }
            }
        });
        a.assign(f * f, 0.0);
        b.assign(f * k, 0.0);
        for (std::size_t q = 0; q < blocks; ++q) {
            for (std::size_t i = 0; i < f * f; ++i) a[i] += pa[q][i];
            for (std::size_t i = 0; i < f * k; ++i) b[i] += pb[q][i];
        }
        for (std::size_t r = 0; r < f; ++r)
            for (std::size_t c = 0; c < r; ++c) a[c * f + r] = a[r * f + c];
    };
    const auto ridge = [&](std::vector<double> a, std::vector<double> b, double lambda) {
        for (std::size_t r = 0; r + 1 < f; ++r) a[r * f + r] += lambda;
        if (!solve(std::move(a), b, f, k)) b.assign(f * k, 0.0);
        return b;
    };
    const auto rms = [&](const std::vector<double>& theta, int which) {
        double s = 0, n = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (which >= 0 && held_out(samples.photo[i]) != (which == 1)) continue;
            for (std::size_t o = 0; o < k; ++o) {
                double p = 0;
                for (std::size_t r = 0; r < f; ++r) p += z[i * f + r] * theta[r * k + o];
                const double err = which == 2 ? samples.y[i * k + o] : p - samples.y[i * k + o];
                s += err * err;
                n += 1;
            }
        }
        return std::sqrt(s / std::max(n, 1.0));
    };

    std::vector<double> a, b;
    normal_equations(false, a, b);
    double diagonal = 0;
    for (std::size_t r = 0; r + 1 < f; ++r) diagonal += a[r * f + r];
    diagonal /= double(f - 1);
    double best = INFINITY;
    for (int p = -7; p <= -1; ++p) {
        const double lambda = std::pow(10.0, p) * diagonal;
        const double err = rms(ridge(a, b, lambda), 1);
        if (err < best) {
            best = err;
            report.lambda = lambda;
        }
    }
    report.held_out_rms = best;
    normal_equations(true, a, b);
    const std::vector<double> theta = ridge(a, b, report.lambda);
    report.train_rms = rms(theta, -1);
    report.target_rms = rms(theta, 2);

    e.w3.resize(m * k * HIDDEN);
    e.b3.resize(m * k);
    for (std::size_t j = 0; j < m; ++j)
        for (std::size_t o = 0; o < k; ++o) {
            for (std::size_t u = 0; u < HIDDEN; ++u)
                e.w3[(j * k + o) * HIDDEN + u] =
                    static_cast<float>(theta[(j * HIDDEN + u) * k + o]);
            e.b3[j * k + o] = static_cast<float>(theta[(f - 1) * k + o]);
        }
    return e;
}

}  // namespace photo_rules_gen
