#pragma once
// Measured print tables: 61 tables of 33 × 33 × 33 print colours over the
// film's layer densities relative to its middle grey, compiled into the
// program and parsed on first use.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "film/measured_print.h"
#include "film/stock.h"

namespace orvan::measured {

inline constexpr std::size_t PRINT_TABLE_SIZE = 33;
inline constexpr float PRINT_TABLE_GAMMA = 2.2f;
inline constexpr std::size_t PRINT_TABLE_ENTRIES = 35937;
inline constexpr std::size_t PRINT_TABLE_BYTES = 215646;
inline constexpr std::size_t PRINT_TABLE_COUNT = 61;

// The paper variants that have tables of their own, in the column order of
// TABLE_NUMBERS after the default.
inline constexpr std::array<std::uint8_t, 3> TABLE_VARIANTS = {1, 2, 4};

// The stored number of each stock's default, variant-1, variant-2 and
// variant-4 table (-1: the stock has no such variant and prints with its
// default). The generator of the stored tables writes them in this numbering.
inline constexpr std::array<std::array<std::int8_t, 4>, MEASURED_PRINT_COUNT> TABLE_NUMBERS = {{
    {0, 19, 34, 20},   // caravan_400
    {11, 21, 22, 23},  // shade_160
    {1, 24, 25, 26},   // reef_100
    {2, 27, 28, 29},   // afternoon_200
    {3, 35, 36, 37},   // daytrip_400
    {4, 38, 39, 40},   // wadi_400
    {5, 41, 42, 43},   // haze_400
    {6, 44, 45, 46},   // acacia_160
    {7, 47, 48, 49},   // bazaar_400
    {8, -1, -1, -1},   // zenith_100
    {9, -1, -1, -1},   // open_sky_100
    {10, 50, 51, 52},  // courtyard_800
    {12, 53, 54, 55},  // lamplight_500
    {13, -1, -1, -1},  // summit_50
    {14, -1, -1, -1},  // shoreline_100
    {15, -1, -1, -1},  // expedition_64
    {16, 56, 57, 58},  // full_sun_50
    {17, 59, 60, 30},  // horizon_250
    {18, 31, 32, 33},  // evening_200
}};

// Whether the stock has the paper-variant tables 1, 2 and 4.
constexpr bool has_variants(MeasuredPrint stock) { return TABLE_NUMBERS[index_of(stock)][1] >= 0; }

// Interpolation between two grid values is a × (1 − t) + b × t, exact at
// both ends, so a position at `low` or at or beyond `high` reads the corner
// entries themselves.
struct PrintTable {
    std::vector<Vec3> entries;  // u16 / 65535, red step fastest
    Vec3 low{};
    Vec3 high{};

    // Parses one stored table (24-byte header, then 6-byte entries); a short
    // header or a wrong entry count is damaged built-in data and stops the
    // program ("print table size").
    static PrintTable parse(std::span<const std::uint8_t> bytes);
    // Linear print light for relative densities `at`. Positions are clamped
    // to the grid; a density that is not a number reads as `low`.
    Vec3 light(const Vec3& at) const;
    // The table's value there, before its gamma: light is linear^gamma.
    Vec3 linear(const Vec3& at) const;
    // Bilinear value inside blue step cells[2] + blue_offset.
    Vec3 slice_at(const std::array<std::size_t, 3>& cells, const Vec3& fractions,
                  std::size_t blue_offset) const;
};

// The stored number (0..60) of a stock's table for a paper variant.
std::size_t table_number(MeasuredPrint stock, std::uint8_t variant);
// The raw stored bytes of table `number`, as compiled into the program.
std::span<const std::uint8_t> stored_table(std::size_t number);
// The stock's default table, parsed once and shared.
const PrintTable& table(MeasuredPrint stock);
// The table of a stock for a paper variant (1, 2, 4 where the stock has
// variants, otherwise the default), parsed once and shared.
const PrintTable& print_table(MeasuredPrint stock, std::uint8_t variant);
// How often table `number` has been parsed: 0 before its first request,
// 1 ever after.
std::size_t parse_count(std::size_t number);

}  // namespace orvan::measured
