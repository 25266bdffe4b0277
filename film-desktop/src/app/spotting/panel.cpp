// The Spot removal section: the spot tool's settings and the list of spots.
// Not drawn yet: the section shows its header only.

#include "app/develop/bodies.h"

namespace orvan::spotting {

void spot_removal_panel(App&) {}

}  // namespace orvan::spotting
