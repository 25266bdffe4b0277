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

struct PrintTable {
    std::vector<Vec3> entries;  // u16 / 65535, red step fastest
    Vec3 low{};
    Vec3 high{};

    static PrintTable parse(std::span<const std::uint8_t> bytes);
    // Linear print light for relative densities `at`.
    Vec3 light(const Vec3& at) const;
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

}  // namespace orvan::measured
