// The Light section: exposure and tone, the print curve, the tone curves, Auto.
// Not drawn yet: the section shows its header only.

#include "app/develop/bodies.h"

namespace orvan::develop {

void light_section(App&) {}

}  // namespace orvan::develop
