#pragma once
// The rows of the Film section that turn the film on and set its
// development, each group enabled only while it can act on the stock in
// use: the film amount with push/pull and the light under it; softness and
// film size, the layer effect, silver and crossover, the tired developer.

#include <array>
#include <string>
#include <string_view>

namespace orvan {
class App;
}

namespace orvan::film_picker {

struct FilmSize {
    std::string_view name;
    float millimetres;
};
inline constexpr std::array<FilmSize, 9> FILM_SIZES = {{
    {"Super 8", 5.8f},
    {"16 mm", 10.3f},
    {"Half frame", 24},
    {"35 mm", 36},
    {"6×4.5 and 6×6", 56},
    {"6×7", 70},
    {"6×9", 84},
    {"4×5 inch sheet", 121},
    {"8×10 inch sheet", 245},
}};

// The closed text of the film size box: the size within 0.05 mm, or the
// value in whole millimetres.
std::string film_size_text(float film_frame);

// True when a control changed a value this frame.
bool film_amount_row(App& app);
bool film_development_rows(App& app);

}  // namespace orvan::film_picker
