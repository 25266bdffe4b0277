#pragma once
// The Masks section's panel: masks added by shape, listed with their on/off
// switch and Delete, one chosen, and the chosen mask's shape, brush and
// local settings. The list is the photo's, shared with renders and history
// records, so every change goes to a new list (copy on write); the panel
// edits a working copy of the chosen mask and writes it back only when it
// differs, and a delete asked for by a list row is carried out after the
// list has been drawn.

#include <optional>
#include <string>

#include "edit/local/masks.h"

namespace orvan {
class App;
}

namespace orvan::masking {

// The shapes the Add buttons give.
Shape linear_shape();
Shape radial_shape();
Shape brush_shape();

// The name a list row shows: the mask's own, else its shape's.
std::string shown_name(const Mask& mask);

// Deletes mask `index` when it is in the list; the chosen mask follows its
// mask (none when it was the one deleted).
void delete_mask(App& app, std::size_t index);

// Replaces mask `index` by `mask` when it is in the list and differs; true
// when it did.
bool write_back(App& app, std::size_t index, const Mask& mask);

void masks_panel(App& app);

}  // namespace orvan::masking
