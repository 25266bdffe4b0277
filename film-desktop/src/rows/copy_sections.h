#pragma once
// Copying chosen inspector sections from one photo's edit onto another's:
// the frame page's "Copy from", the settings clipboard's paste and the
// paste from the previous photo all go through here with the sections the
// user ticked.

#include <span>

#include "app/develop/pages.h"
#include "persist/photo_edit.h"

namespace orvan::rows {

// The target with the chosen sections taken from the source; neither input
// changes. A look text that does not read counts as the default look. Each
// section brings its settings slots and its other parts: Film the stock
// name and the rating, process and expiry; Masks the masks; Spot removal
// the spots; Lens & filters the colour and effect filters; Print & toning
// the toner and the border; Frame the framing; Look tools the LUT name. The
// result takes the source's look name only when every section that makes
// up the look (all but Masks, Spot removal, Lens corrections and Frame) is
// copied.
PhotoEdit copy_sections(const PhotoEdit& source, const PhotoEdit& target,
                        std::span<const develop::Section> sections);

}  // namespace orvan::rows
