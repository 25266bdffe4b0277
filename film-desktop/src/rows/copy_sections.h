#pragma once
// Parts of one photo's edit copied onto another's: the frame page's "Copy
// from", the settings clipboard's paste and the paste from the previous
// photo all go through here, each with the sections the user ticked.

#include <span>

#include "app/develop/pages.h"
#include "persist/photo_edit.h"

namespace orvan::rows {

// The target with the listed sections taken from the source; neither input
// changes. Each section brings its settings slots, and: Film the stock name
// and the rating, process and expiry; Masks the masks; Spot removal the
// spots; Lens & filters the colour and effect filters; Print & toning the
// toner and the border; Frame the framing; Look tools the LUT name. A look
// text that does not read counts as the default look; a target without
// camera controls gets neutral ones before any section is copied. With
// every look-making section listed (all but Masks, Spot removal, Lens
// corrections and Frame) the result takes the source's look name.
PhotoEdit copy_sections(const PhotoEdit& source, const PhotoEdit& target,
                        std::span<const develop::Section> sections);

// The sections whose flag is set, in section order.
std::vector<develop::Section> ticked_sections(const develop::SectionFlags& ticks);

}  // namespace orvan::rows
