#pragma once
// The Spot removal section's panel: the chosen spot's (or the next new
// spot's) mode, size, feather and opacity, the edge view that makes dust
// visible, and Delete and New source for the chosen spot. The spot list is
// the photo's, shared with renders and history records, so every change
// goes to a new list (copy on write).

#include <cstddef>
#include <string>

namespace orvan {
class App;
}

namespace orvan::spotting {

// "1 spot" or "{} spots".
std::string spot_count_text(std::size_t count);

// Deletes the chosen spot when it is in the list; none is chosen after.
void delete_chosen(App& app);
// A new source for the chosen spot, searched in the preview away from every
// other spot and from the source it uses now; nothing without a preview.
void new_source(App& app);

void spot_removal_panel(App& app);

}  // namespace orvan::spotting
