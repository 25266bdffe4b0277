#pragma once
// What a frame drew, as one number. Two frames with the same key put the same
// pixels on the screen, so the window rasterises the second one only when
// something asks for it (its surface was exposed or resized): a pointer moving
// over parts that do not react to it costs the frame's layout, not a redraw,
// which on a software rasteriser is most of a core.

#include <imgui.h>

#include <cstdint>

namespace orvan::platform {

// Over the display's place and scale and every list's vertices, indices and
// commands (clip rectangles, textures, offsets, counts, callbacks).
// `textures` counts the textures made so far: a texture name freed and made
// again draws other pixels under the same id.
std::uint64_t draw_key(const ImDrawData& data, std::uint64_t textures);

}  // namespace orvan::platform
