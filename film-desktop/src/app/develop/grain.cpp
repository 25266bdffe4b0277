// Grain and halation.
// Not drawn yet: the section shows its header only.

#include "app/develop/bodies.h"

namespace orvan::develop {

void grain_section(App&) {}
void halation_section(App&) {}

}  // namespace orvan::develop
