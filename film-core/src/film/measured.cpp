/*
 * Turns the embedded table bytes into interpolated print colours. A request maps stock and variant
 * to a table number; the first request for that number parses its bytes into a cell of a static
 * array, and later ones get the same table through an atomic pointer. A lookup then places the
 * three densities on the grid and blends the eight entries around them. Tables are not changed
 * after parsing, so threads can share the returned references.
 */
#include "film/measured.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <memory>
#include <mutex>

#include "support/check.h"
#include "support/numeric.h"
#include "support/vector_math.h"

// The stored tables, embedded by the build (film-core/data.cmake).
extern "C" const std::uint8_t orvan_print_tables[];
extern "C" const std::uint8_t orvan_print_tables_end[];

namespace orvan::measured {
namespace {

float f32_at(std::span<const std::uint8_t> b, std::size_t at) {
    // Assembled lowest byte first, so the result depends neither on the machine's byte order nor
    // on the alignment of `at`.
    const std::uint32_t u = std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 |
                            std::uint32_t{b[at + 2]} << 16 | std::uint32_t{b[at + 3]} << 24;
    return std::bit_cast<float>(u);
}

float u16_at(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<float>(std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8) / 65535.0f;
}

Vec3 lerp(const Vec3& a, const Vec3& b, float t) {
    return {a[0] * (1 - t) + b[0] * t, a[1] * (1 - t) + b[1] * t, a[2] * (1 - t) + b[2] * t};
}

// One once-only cell per stored table: filled by the first request while
// concurrent first requests wait, read without locks afterwards. `ready` is
// the parsed table once it is there, so that the print stage, which asks for
// its table at every pixel, needs only one load.
struct Cell {
    std::once_flag once;
    std::unique_ptr<const PrintTable> table;
    std::atomic<const PrintTable*> ready{nullptr};
    std::atomic<std::size_t> parses{0};
};

Cell& cell(std::size_t number) {
    static std::array<Cell, PRINT_TABLE_COUNT> cells;
    check(number < PRINT_TABLE_COUNT, "print table number");
    return cells[number];
}

const PrintTable& parsed(std::size_t number) {
    Cell& c = cell(number);
    // The acquire pairs with the release store below: a thread that sees the pointer also sees the
    // finished entries behind it.
    if (const PrintTable* t = c.ready.load(std::memory_order_acquire)) return *t;
    std::call_once(c.once, [&] {
        c.table = std::make_unique<const PrintTable>(PrintTable::parse(stored_table(number)));
        ++c.parses;
        c.ready.store(c.table.get(), std::memory_order_release);
    });
    return *c.table;
}

}  // namespace

PrintTable PrintTable::parse(std::span<const std::uint8_t> bytes) {
    check(bytes.size() >= 24, "print table header");
    PrintTable t;
    for (std::size_t c = 0; c < 3; ++c) {
        t.low[c] = f32_at(bytes, 4 * c);
        t.high[c] = f32_at(bytes, 12 + 4 * c);
    }
    // A trailing piece shorter than one entry is ignored.
    const std::size_t count = (bytes.size() - 24) / 6;
    // A full table gives (215646 − 24) / 6 = 35937 = 33³ entries. `slice_at` indexes without a
    // check of its own and relies on this count.
    check(count == PRINT_TABLE_ENTRIES, "print table size");
    t.entries.resize(count);
    for (std::size_t n = 0; n < count; ++n) {
        const std::size_t at = 24 + 6 * n;
        t.entries[n] = {u16_at(bytes, at), u16_at(bytes, at + 2), u16_at(bytes, at + 4)};
    }
    return t;
}

Vec3 PrintTable::slice_at(const std::array<std::size_t, 3>& cells, const Vec3& fractions,
                          std::size_t blue_offset) const {
    // Red steps lie 1 entry apart, green steps 33 and blue steps 1089. With each cell at most 31,
    // the highest index read is 31 + 33 × 31 + 1089 × 32 + 34 = 35936, the last entry.
    const std::size_t n = cells[0] + PRINT_TABLE_SIZE * cells[1] +
                          PRINT_TABLE_SIZE * PRINT_TABLE_SIZE * (cells[2] + blue_offset);
    const Vec3 near = lerp(entries[n], entries[n + 1], fractions[0]);
    const Vec3 far =
        lerp(entries[n + PRINT_TABLE_SIZE], entries[n + PRINT_TABLE_SIZE + 1], fractions[0]);
    return lerp(near, far, fractions[1]);
}

Vec3 PrintTable::light(const Vec3& at) const {
    const Vec3 v = linear(at);
    return {vector_math::pow(v[0], PRINT_TABLE_GAMMA), vector_math::pow(v[1], PRINT_TABLE_GAMMA),
            vector_math::pow(v[2], PRINT_TABLE_GAMMA)};
}

Vec3 PrintTable::linear(const Vec3& at) const {
    std::array<std::size_t, 3> cells;
    Vec3 fractions;
    for (std::size_t c = 0; c < 3; ++c) {
        // With low 0 and high 2, a density of 0.5 gives q = 0.25 and p = 8, the start of cell 8.
        const float q = (at[c] - low[c]) / (high[c] - low[c]);
        // Clamped to the grid; NaN reads as the first step.
        const float p = (q > 0 ? (q < 1 ? q : 1.0f) : 0.0f) * 32;
        // Cells end at 31 so that an upper neighbour exists: p = 32 becomes cell 31 with fraction
        // 1.
        cells[c] = numeric::index_in(p, PRINT_TABLE_SIZE - 2);
        fractions[c] = p - static_cast<float>(cells[c]);
    }
    return lerp(slice_at(cells, fractions, 0), slice_at(cells, fractions, 1), fractions[2]);
}

// Variant 2 of caravan_400 matches k = 1 and gives table 34; for zenith_100 the same column holds
// −1, so the default, 8, is used. Variants 0 and 3 match no column and also take the default.
std::size_t table_number(MeasuredPrint stock, std::uint8_t variant) {
    check(index_of(stock) < MEASURED_PRINT_COUNT, "measured print stock");
    const auto& numbers = TABLE_NUMBERS[index_of(stock)];
    for (std::size_t k = 0; k < TABLE_VARIANTS.size(); ++k)
        if (variant == TABLE_VARIANTS[k] && numbers[k + 1] >= 0)
            return static_cast<std::size_t>(numbers[k + 1]);
    return static_cast<std::size_t>(numbers[0]);
}

std::span<const std::uint8_t> stored_table(std::size_t number) {
    const auto size = static_cast<std::size_t>(orvan_print_tables_end - orvan_print_tables);
    // Tables are found by multiplication alone, so the block must have exactly the expected length
    // before a slice is cut from it.
    check(size == PRINT_TABLE_COUNT * PRINT_TABLE_BYTES, "print table size");
    check(number < PRINT_TABLE_COUNT, "print table number");
    return {orvan_print_tables + number * PRINT_TABLE_BYTES, PRINT_TABLE_BYTES};
}

const PrintTable& table(MeasuredPrint stock) { return parsed(table_number(stock, 0)); }

const PrintTable& print_table(MeasuredPrint stock, std::uint8_t variant) {
    return parsed(table_number(stock, variant));
}

std::size_t parse_count(std::size_t number) { return cell(number).parses.load(); }

}  // namespace orvan::measured
