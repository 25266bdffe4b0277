// The Lens & filters rows (filter, graduated ND, diffusion) and the light leak of Print & toning.
// Not drawn yet: the section shows its header only.

#include "app/develop/bodies.h"

namespace orvan::develop {

void filters_section(App&) {}
void leak_section(App&) {}

}  // namespace orvan::develop
