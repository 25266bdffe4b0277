#include "merge/panorama/matching.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "parallel.h"

namespace orvan::panorama {
namespace {

using features::Feature;
using features::kDescriptorSize;

// Four descriptors are compared at once, one in each lane, each lane's sum
// still taken in index order: the same bits as one at a time.
constexpr std::size_t kLanes = 4;
using Lanes = float __attribute__((vector_size(kLanes * sizeof(float))));

// B's descriptors, dimension by dimension, in blocks of four features.
struct Packed {
    std::size_t count = 0;
    std::vector<Lanes> cells;  // cells[block × 64 + k], lane l: feature 4 × block + l
};

Packed pack(std::span<const Feature> b) {
    Packed p;
    p.count = b.size();
    const std::size_t blocks = (b.size() + kLanes - 1) / kLanes;
    p.cells.assign(blocks * kDescriptorSize, Lanes{});
    for (std::size_t i = 0; i < b.size(); ++i)
        for (std::size_t k = 0; k < kDescriptorSize; ++k)
            p.cells[(i / kLanes) * kDescriptorSize + k][i % kLanes] = b[i].descriptor[k];
    return p;
}

// The distances of `a` to every feature of `b`, into out[0 .. b.count).
void distances(const Feature& a, const Packed& b, float* out) {
    for (std::size_t block = 0; block * kLanes < b.count; ++block) {
        const Lanes* cells = b.cells.data() + block * kDescriptorSize;
        Lanes sum = {-0.0f, -0.0f, -0.0f, -0.0f};
        for (std::size_t k = 0; k < kDescriptorSize; ++k) {
            const Lanes d = a.descriptor[k] - cells[k];
            sum += d * d;
        }
        const std::size_t n = std::min(kLanes, b.count - block * kLanes);
        for (std::size_t l = 0; l < n; ++l) out[block * kLanes + l] = sum[l];
    }
}

// Rows of A per work item of the distance table.
constexpr std::size_t kRowsPerItem = 16;
constexpr std::size_t kColumnsPerItem = 64;

}  // namespace

float distance(const Feature& a, const Feature& b) noexcept {
    float sum = -0.0f;
    for (std::size_t k = 0; k < kDescriptorSize; ++k) {
        const float d = a.descriptor[k] - b.descriptor[k];
        sum += d * d;
    }
    return sum;
}

geometry::Edge match_pair(std::span<const PhotoFeatures> photos, std::size_t i, std::size_t j) {
    const std::vector<Feature>& a = photos[i].features;
    const std::vector<Feature>& b = photos[j].features;
    geometry::Edge edge{i, j, {}};
    if (a.empty() || b.empty()) return edge;

    // Every distance once: rows are A's points, columns B's.
    const Packed packed = pack(b);
    const std::size_t nb = b.size();
    std::vector<float> table(a.size() * nb);
    parallel::chunks(a.size(), kRowsPerItem, [&](std::size_t r0, std::size_t r1) {
        for (std::size_t r = r0; r < r1; ++r) distances(a[r], packed, table.data() + r * nb);
    });

    // Each of A's points: B's nearest, when clearly nearer than the second.
    constexpr float far = std::numeric_limits<float>::max();
    const auto tentative =
        parallel::map(a.size(), [&](std::size_t r) -> std::optional<std::size_t> {
            float best = far, second = far;
            std::size_t at = 0;
            const float* row = table.data() + r * nb;
            for (std::size_t c = 0; c < nb; ++c) {
                const float d = row[c];
                if (d < best) {
                    second = best;
                    best = d;
                    at = c;
                } else if (d < second) {
                    second = d;
                }
            }
            if (second * 0.49f > best) return at;
            return std::nullopt;
        });

    // Each of B's points: its nearest among A's (the first of equal ones).
    std::vector<std::size_t> nearest_in_a(nb, 0);
    parallel::chunks(nb, kColumnsPerItem, [&](std::size_t c0, std::size_t c1) {
        std::vector<float> best(c1 - c0, far);
        for (std::size_t r = 0; r < a.size(); ++r) {
            const float* row = table.data() + r * nb;
            for (std::size_t c = c0; c < c1; ++c)
                if (row[c] < best[c - c0]) best[c - c0] = row[c], nearest_in_a[c] = r;
        }
    });

    const double fa = photos[i].reduction, fb = photos[j].reduction;
    for (std::size_t r = 0; r < a.size(); ++r) {
        if (!tentative[r] || nearest_in_a[*tentative[r]] != r) continue;
        const Feature& p = a[r];
        const Feature& q = b[*tentative[r]];
        edge.matches.push_back(
            {(p.x + 0.5) * fa, (p.y + 0.5) * fa, (q.x + 0.5) * fb, (q.y + 0.5) * fb});
    }
    return edge;
}

std::vector<geometry::Edge> match_all_pairs(std::span<const PhotoFeatures> photos) {
    std::vector<std::array<std::size_t, 2>> pairs;
    for (std::size_t i = 0; i < photos.size(); ++i)
        for (std::size_t j = i + 1; j < photos.size(); ++j) pairs.push_back({i, j});
    std::vector<geometry::Edge> edges(pairs.size());
    parallel::chunks(pairs.size(), 1, [&](std::size_t k0, std::size_t k1) {
        for (std::size_t k = k0; k < k1; ++k)
            edges[k] = match_pair(photos, pairs[k][0], pairs[k][1]);
    });
    std::erase_if(edges, [](const geometry::Edge& e) { return e.matches.size() < kFewestMatches; });
    return edges;
}

}  // namespace orvan::panorama
