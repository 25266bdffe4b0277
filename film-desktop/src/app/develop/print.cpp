// How a negative is printed, split toning, the vignette and the border.
// Not drawn yet: the section shows its header only.

#include "app/develop/bodies.h"

namespace orvan::develop {

void print_section(App&) {}
void split_toning_section(App&) {}
void vignette_section(App&) {}
void border_section(App&) {}

}  // namespace orvan::develop
