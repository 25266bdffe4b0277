#pragma once
// Tone smoothing of the photo map: a fast local Laplacian filter over a
// plane of tones (stops) that removes tonal detail smaller than about SIGMA
// = 1.5 stops and keeps larger steps, so an edge between a dark and a bright
// area does not bleed. The pyramids are built with five-tap reduce and
// expand tables over each line.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace orvan::photo_map {

inline constexpr float SIGMA = 1.5f;

struct Tap {
    std::uint32_t index = 0;
    float weight = 0.0f;
};
// One output position of a line: five taps, the unused ones (weight 0)
// last.
using Taps = std::array<Tap, 5>;

// The index mirrored at the ends of a line of `length` without repeating the
// edge (−i below 0, 2·length − 2 − i from length on), then clamped into it.
std::uint32_t reflect(std::int64_t index, std::size_t length);

// A tone t pulled towards the sample g by (g − t) · exp(−(g − t)² / (2 ·
// SIGMA²)): close tones flatten onto g, distant ones barely move.
float remap_tone(float t, float g);

// ⌈n / 2⌉ records halving a line of n; the half-phase flag chooses the
// even-length variant (four taps 1/8, 3/8, 3/8, 1/8).
std::vector<Taps> reduce_taps(std::size_t n, bool half_phase);
// n records doubling a line of ⌈n / 2⌉ back to n.
std::vector<Taps> expand_taps(std::size_t n, bool half_phase);

// The row table applied to every row of `plane` (width `width`), then the
// column table to every column of that: a plane of rows.size() ×
// columns.size().
std::vector<float> resample(std::span<const float> plane, std::size_t width,
                            std::span<const Taps> rows, std::span<const Taps> columns);

// Pyramid levels of the tone map's smoothing: ⌊log2(max(min(w, h), 5))⌋ − 1;
// of the clarity map's: ⌈log2(max(w, h))⌉ (0 for a longer side of 1).
std::size_t tone_map_levels(std::size_t width, std::size_t height);
std::size_t clarity_map_levels(std::size_t width, std::size_t height);

// The smoothed plane (same size) with `levels` pyramid levels. The tone
// samples run in parallel in groups of a fixed size whose accumulators are
// added in group order, so the result does not depend on the thread count.
std::vector<float> smooth_tones(std::span<const float> tones, std::size_t width, std::size_t height,
                                std::size_t levels, bool half_phase);

}  // namespace orvan::photo_map
