// Detail (clarity, sharpening, noise reduction) and the lens corrections.
// Not drawn yet: the section shows its header only.

#include "app/develop/bodies.h"

namespace orvan::develop {

void presence_section(App&) {}
void lens_section(App&) {}

}  // namespace orvan::develop
