#pragma once
// Fitting one ensemble: fixed seeded random hidden layers, the output layers
// of all members solved together by ridge regression (see fit.cpp).

#include <cstdint>
#include <string>
#include <vector>

#include "edit/analysis/rules.h"

namespace photo_rules_gen {

// Training samples of one ensemble: raw inputs, wanted outputs, and the
// photo each sample came from (to hold photos out for choosing the ridge).
struct Samples {
    Samples(std::size_t in, std::size_t out) : inputs(in), outputs(out) {}
    std::size_t inputs = 0, outputs = 0;
    std::vector<float> x;   // count × inputs
    std::vector<double> y;  // count × outputs
    std::vector<std::uint32_t> photo;

    std::size_t count() const { return photo.size(); }
    void add(const float* in, const double* out, std::uint32_t from) {
        x.insert(x.end(), in, in + inputs);
        y.insert(y.end(), out, out + outputs);
        photo.push_back(from);
    }
};

// Means and spreads (standard deviations, at least 0.05) of the inputs over
// the given sample sets.
struct Normalisation {
    std::vector<float> means, scales;
};
Normalisation normalisation_of(const std::vector<const Samples*>& sets);

// An ensemble in storage order.
struct EnsembleWeights {
    std::vector<float> w1, b1, w2, b2, w3, b3;
};

struct FitReport {
    double lambda = 0;
    double train_rms = 0, held_out_rms = 0, target_rms = 0;
    std::string text() const;
};

// Fits the ensemble to `samples` normalised by `norm` (clamped to −4..4 when
// `clamped`); photos whose number is 4 mod 5 are held out to choose the
// ridge strength, then the fit is made on every sample.
EnsembleWeights fit_ensemble(const Samples& samples, const Normalisation& norm, bool clamped,
                             const orvan::photo_rules::BlockShape& shape, std::uint64_t seed,
                             FitReport& report);

}  // namespace photo_rules_gen
