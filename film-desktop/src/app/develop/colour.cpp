// The Colour section: white balance, saturation, the black-and-white mix, the colour mixer, Point
// Color, grading, calibration. Not drawn yet: the section shows its header only.

#include "app/develop/bodies.h"

namespace orvan::develop {

void colour_section(App&) {}

}  // namespace orvan::develop
