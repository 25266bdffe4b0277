#pragma once
// Rows of mutually exclusive choices, each a row of selectable buttons bound
// to one stored value: the print paper and the print output of the print
// controls, the film size, and the merge dialog's ghost removal and
// projection. Each draws its buttons on the row its caller opened, shows
// their hover texts, writes the value when a choice that is not selected is
// clicked, and tells whether it did.

#include <array>
#include <cstdint>
#include <string_view>

namespace orvan::choices {

// The print output slot: 0 Portrait, 1 Vivid, 2 Cinema film, 3 scanned,
// 4 the negative; read rounded to the nearest whole number (NaN reads 0).
int output_of(float slot);

// "Portrait paper", "Vivid paper", "Cinema film". Without a paper print
// (`has_paper` false) the row is disabled and says so on hover.
bool paper_row(float& output, bool has_paper);
// "Paper print" (only with a paper print), "Scan", "Negative".
bool output_row(float& output, bool has_paper);

struct FilmSize {
    std::string_view label;
    float millimetres;
};
inline constexpr std::array<FilmSize, 9> FILM_SIZES = {{{"Super 8", 5.8f},
                                                        {"16 mm", 10.3f},
                                                        {"Half frame", 24},
                                                        {"35 mm", 36},
                                                        {"6×4.5 and 6×6", 56},
                                                        {"6×7", 70},
                                                        {"6×9", 84},
                                                        {"4×5 inch sheet", 121},
                                                        {"8×10 inch sheet", 245}}};
// One button per size, selected when the slot equals its value exactly.
bool film_size_row(float& millimetres);

// "Leave out what moved": Off, Low, Medium, High (0..3).
bool ghost_row(std::uint8_t& strength);
// "Drawn on": Cylindrical, Spherical, Perspective (0..2).
bool projection_row(std::uint8_t& projection);

}  // namespace orvan::choices
