// The Look tools section: the preset in use, its stock and LUT, look B, matching, LUTs.
// Not drawn yet: the section shows its header only.

#include "app/develop/bodies.h"

namespace orvan::develop {

void look_tools_section(App&) {}

}  // namespace orvan::develop
