#pragma once
// The rows of the Film section that turn the film on and set its
// development, each group enabled only while it can act on the stock in
// use: the film amount with push/pull and the light under it; softness and
// film size, the layer effect, silver and crossover, the tired developer.

#include <string>

namespace orvan {
class App;
}

namespace orvan::film_picker {

// The closed text of the film size box: the size within 0.05 mm, or the
// value in whole millimetres.
std::string film_size_text(float film_frame);

// True when a control changed a value this frame.
bool film_amount_row(App& app);
bool film_development_rows(App& app);

}  // namespace orvan::film_picker
