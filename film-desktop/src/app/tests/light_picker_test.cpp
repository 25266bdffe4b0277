// The light picker: the texts of a value (a preset within 1 K, the film's
// own light at 0 or below, else the kelvin) and the film's word.

#include "app/light_picker.h"

#include <gtest/gtest.h>

namespace orvan::light {
namespace {

TEST(LightPicker, TextsOfValues) {
    struct Case {
        float value, film;
        const char* text;
    };
    for (const Case& c :
         {Case{5500.4f, 5500, "Daylight, 5500 K"}, Case{5000, 5500, "5000 K"},
          Case{0, 3200, "What it's made for (lamps)"},
          Case{-1, 5500, "What it's made for (daylight)"},
          Case{0, 4000, "What it's made for (daylight)"}, Case{1900, 5500, "Candlelight, 1900 K"},
          Case{7499.2f, 5500, "Shade, 7500 K"}, Case{2950.6f, 5500, "2951 K"}})
        EXPECT_EQ(value_text(c.value, c.film), c.text) << c.value;
    EXPECT_EQ(film_word(3999), "lamps");
    EXPECT_EQ(film_word(4000), "daylight");
}

}  // namespace
}  // namespace orvan::light
