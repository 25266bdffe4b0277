#pragma once
// Copying chosen inspector sections of one photo's edit onto another's: the
// settings clipboard's pastes and a frame's "Copy from" go through it.

#include <span>

#include "app/develop/pages.h"
#include "persist/photo_edit.h"

namespace orvan::develop {

// `target` with the sections taken from `source`, in list order: each
// section's settings slots, and for Film the stock name and the rating,
// process and expiry, Masks the masks, Spot removal the spots, Lens &
// filters the colour and effect filters, Print & toning the toner and the
// border, Frame the framing, Look tools the LUT name. A look text that
// does not read counts as the default look; a target look without camera
// controls gets neutral ones once any section is copied. The source's look
// name comes along only when every section that makes a look (all but
// Masks, Spot removal, Lens corrections and Frame) is in the list.
PhotoEdit copy_sections(const PhotoEdit& source, const PhotoEdit& target,
                        std::span<const Section> sections);

}  // namespace orvan::develop
