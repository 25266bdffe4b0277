#pragma once
// A setting shown as a row of variations: five slider positions around the
// current one, and the small rendered previews the focused row hangs under
// itself (a click on one sets the row to it).

#include <cstdint>
#include <span>
#include <vector>

#include "history/history.h"
#include "linear_image.h"
#include "platform/textures.h"
#include "rows/row_memory.h"
#include "sliders/spec.h"
#include "strip/cells.h"

namespace orvan::rows {

// At most five positions, ascending, no two equal: a tenth of the range
// apart around the current position (held two steps from either end),
// rounded like the row's positions, with the current position itself in
// place of the nearest.
std::vector<float> strip_values(const sliders::SliderSpec& spec, float position);

// One preview per position, in order: the small picture rendered through the
// look with the slot at that position (look B and the camera controls as the
// photo has them; no lens profile, spots or masks), uploaded as the texture
// "row_strip_{k}".
std::vector<row_memory::RowStripCell> row_strip(std::span<const float> positions,
                                                std::uint32_t slot, const sliders::SliderSpec& spec,
                                                const strip::PhotoLook& photo,
                                                const LinearImage& small, const StockRef& stock,
                                                const LutRef& lut,
                                                platform::TextureStore& textures);

}  // namespace orvan::rows
