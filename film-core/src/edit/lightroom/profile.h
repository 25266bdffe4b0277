#pragma once
// Lightroom look profiles: their two binary tables (a look table of hue
// shifts and saturation and value scales over HSV, and an RGB table of its
// own colour space and encoding) and their tone curve, read from the tables'
// text, prepared once per render for an amount, and applied per pixel.
//
// The look table and the curve are baked into one 64³ grid (the "early"
// table, applied to the light before the film), cached in the profile for
// the last amount asked; the RGB table is applied late in the chain as it
// is. A profile never changes once read except for that cache, and is shared
// read-only by every render, thread and the GPU path.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "edit/stages/curves.h"

namespace orvan {

struct CurvePoint;
using Rgb = std::array<float, 3>;

namespace base85 {

// The 85 digits in the order of their values.
inline constexpr std::string_view ALPHABET =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?`'|()[]{}@%$#";

// The digit values of the text, white space (tab, line feed, form feed,
// carriage return, space) skipped; none when any other byte is not a digit
// (the text is damaged).
std::optional<std::vector<std::uint8_t>> decode(std::string_view text);

// Digits in groups of five, the first the least significant, each full
// group four bytes little-endian; a last group of k digits gives its k − 1
// low bytes. None when a full group is 2³² or more.
std::optional<std::vector<std::uint8_t>> to_bytes(std::span<const std::uint8_t> digits);

}  // namespace base85

namespace profile {

// Limits of a table text and of the table it declares.
inline constexpr std::size_t MAX_TEXT = 24'000'096;
inline constexpr std::uint32_t MAX_TABLE = 12'000'048;
// Side of the early grid.
inline constexpr std::size_t EARLY_SIZE = 64;

// A table's text to its bytes: base-85 digits in groups of five (the first
// the least significant), a 32-bit length, then a zlib stream that must
// inflate to exactly that length. Errors: "a table that is too large",
// "a damaged table", "a table cut short".
std::expected<std::vector<std::uint8_t>, std::string> decode_table_text(std::string_view text);

enum class Gamma : std::uint8_t { linear = 0, srgb = 1, gamma18 = 2, gamma22 = 3, rec2020 = 4 };
// sign(x) × curve(|x|); NaN stays NaN.
float encode(Gamma gamma, float x);
float decode(Gamma gamma, float x);

// A table of colours: 3-D with size³ entries, red fastest, looked up
// tetrahedrally; or 1-D per-channel curves of `size` entries.
struct Grid {
    std::vector<Rgb> entries;
    std::size_t size = 0;
    bool one_dimensional = false;

    // Inputs clamped to 0..1 (NaN reads the first cell).
    Rgb at(const Rgb& v) const;
};

struct LookTable {
    // Hue shift (degrees), saturation scale, value scale; index (value ×
    // hue divisions + hue) × saturation divisions + saturation.
    std::vector<Rgb> entries;
    float min_amount = 1;
    float max_amount = 1;
    std::uint32_t hue_divisions = 1;
    std::uint32_t saturation_divisions = 2;
    std::uint32_t value_divisions = 1;
    bool value_srgb = false;
};

struct RgbTable {
    Grid grid;  // values 0..1 in the table's encoding; 1-D at most 1024 entries
    float min_amount = 0;
    float max_amount = 1;
    float to_table[3][3] = {};    // linear sRGB to the table's linear space
    float from_table[3][3] = {};  // its inverse
    float amount = 1;             // the file's amount, 0..2
    bool extend = false;          // values outside 0..1 keep their excess
    Gamma gamma = Gamma::linear;

    // The table at `amount`; the colour unchanged without a table.
    static Rgb apply(const RgbTable* table, float amount, const Rgb& rgb);
};

// A profile prepared for one render: it borrows the profile's RGB table and
// shares the early grid.
struct Ready {
    const RgbTable* rgb = nullptr;  // absent when none or the amount is 0
    float rgb_amount = 0;
    std::shared_ptr<const Grid> early;

    // The early grid on the light (what lies above 1 in ProPhoto passes
    // around it, what lay below 0 is lost); unchanged without one.
    Rgb apply_early(const Rgb& rgb) const;
    // The RGB table at its effective amount; unchanged without one.
    Rgb apply_rgb(const Rgb& colour) const { return RgbTable::apply(rgb, rgb_amount, colour); }
};

// The text of an RGB table with the file's amount for it.
struct RgbTableText {
    std::string_view text;
    float amount = 1;
};

class Profile {
  public:
    Profile();
    Profile(Profile&&) noexcept;
    Profile& operator=(Profile&&) noexcept;
    ~Profile();

    // Reads both tables (the look table first; the first failure ends the
    // call) and the curve (2 or more points). Errors are the short texts of
    // the tables' checks.
    static std::expected<Profile, std::string> from_tables(std::optional<std::string_view> look_table,
                                                           std::optional<RgbTableText> rgb_table,
                                                           std::span<const CurvePoint> curve_points);

    // For lut_strength `amount` (clamped to 0..2; NaN counts as 0). Equal
    // amounts share one early grid; a new amount replaces the cached one.
    // Safe from any thread, also from inside a parallel loop.
    Ready ready(float amount) const;

    std::string name;

    const std::optional<LookTable>& look() const { return look_; }
    const std::optional<RgbTable>& rgb() const { return rgb_; }
    const std::optional<Spline>& curve() const { return curve_; }
    // 64-bit FNV-1a of the inputs: equal inputs, equal fingerprints.
    std::uint64_t fingerprint() const { return fingerprint_; }

  private:
    struct Cache;

    std::shared_ptr<const Grid> build_early(float amount) const;

    std::optional<LookTable> look_;
    std::optional<Spline> curve_;
    std::optional<RgbTable> rgb_;
    std::uint64_t fingerprint_ = 0;
    std::unique_ptr<Cache> cache_;
};

// One colour of a decoded RGB table of grid size n at stored index
// `stored`, its identity coordinates `coords` (R, G, B).
Rgb table_entry(std::span<const std::uint8_t> table, std::size_t stored, std::size_t n,
                std::array<std::size_t, 3> coords);
// The colours of output positions [first, last) of a table of size n, red
// fastest for a 3-D table.
std::vector<Rgb> grid_entries(std::span<const std::uint8_t> table, std::size_t n,
                              bool one_dimensional, std::size_t first, std::size_t last);

// The table's colour space (0 sRGB, 1 Adobe RGB, 2 ProPhoto, 3 Display P3,
// 4 Rec. 2020) from linear sRGB.
std::array<std::array<float, 3>, 3> space_from_srgb(std::uint32_t space);

}  // namespace profile
}  // namespace orvan
