// The Frame section: turn, straighten and crop.
// Not drawn yet: the section shows its header only.

#include "app/develop/bodies.h"

namespace orvan::develop {

void crop_section(App&) {}

}  // namespace orvan::develop
