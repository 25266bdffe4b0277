// The Masks section: the list of masks and the chosen mask's settings.
// Not drawn yet: the section shows its header only.

#include "app/develop/bodies.h"

namespace orvan::masking {

void masks_panel(App&) {}

}  // namespace orvan::masking
