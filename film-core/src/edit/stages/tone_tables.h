#pragma once
// The fitted tables of the Lightroom-style sliders. Each has row keys
// (slider values, rising), column keys (levels on the 0..255 scale, rising)
// and rows × columns values, row-major. In a level table a value is an output
// level and the row for slider 0 is the identity; in the Exposure table it is
// a change in scene stops and the row for 0 is all zeros.
//
// The tables are generated at build time (tools/tone-tables) through every
// value known of them.

#include <cstddef>
#include <cstdint>
#include <span>

namespace orvan::curves {

struct FittedTable {
    std::span<const float> row_keys;
    std::span<const std::uint8_t> column_keys;
    std::span<const float> values;

    std::span<const float> row(std::size_t i) const {
        return values.subspan(i * column_keys.size(), column_keys.size());
    }
};

// Level tables, 65 columns (0, 4, …, 252, 255): 17, 15 and 9 rows.
extern const FittedTable WHITES;
extern const FittedTable BLACKS;
extern const FittedTable CONTRAST;
// Changes in stops, 15 rows, 70 columns (0, 4, …, 248, 249, …, 255).
extern const FittedTable EXPOSURE;
// Level tables, 5 rows, 69 columns (0, 2, …, 16, 20, 24, …, 252, 255).
extern const FittedTable SHADOWS;
extern const FittedTable HIGHLIGHTS;

}  // namespace orvan::curves
