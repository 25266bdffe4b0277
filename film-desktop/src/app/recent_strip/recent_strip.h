#pragma once
// The strip of recent photos along the bottom of the develop page while a
// photo is open: small pictures of the photos opened lately, or, when the
// open photo lies in the open roll's folder, the roll's frames as a
// filmstrip. A click opens a photo; the context menu forgets one.

#include <filesystem>
#include <optional>
#include <vector>

namespace orvan {
class App;
}

namespace orvan::recent_strip {

inline constexpr float TILE_W = 84, TILE_H = 56;

// What the strip lists this frame: the open roll's frames (bag view off, a
// roll loaded, the open photo in its folder), else the recent photos.
std::vector<std::filesystem::path> strip_list(const App& app);

// The strip's body: the tiles in a row that scrolls sideways, then at most
// one removal and one open asked for in the frame.
void recent_panel(App& app);

// The tiles; a removal or an open asked for goes into its slot.
void recent_photos(App& app, std::optional<std::filesystem::path>& remove,
                   std::optional<std::filesystem::path>& open);

// Forgets a photo: off the open roll when it is one of its frames, off the
// recent list with its thumbnail and edit files, out of the caches.
void remove_photo(App& app, const std::filesystem::path& photo);

}  // namespace orvan::recent_strip
