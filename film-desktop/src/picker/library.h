#pragma once
// Phone mode's photo library: with no native file dialogs, choosing a photo,
// a preset, a LUT, look B or a reference photo opens this full-window page.
// For photos it browses folders, starting in the first photo source, with
// sub-folders first and the photos next, each by name; for presets and LUTs
// it is a fixed list. It can also ask the platform for access to the photos.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvan {
class PhotoAccess;
}

namespace orvan::picker {

using Source = std::pair<std::string, std::filesystem::path>;

// What the page is for (one byte, as the open dialog's purpose).
inline constexpr std::uint8_t PHOTO = 0, PRESET = 1, LUT = 2, LOOK_B = 3, REFERENCE = 4;
// The page's title for a purpose.
std::string_view title(std::uint8_t purpose);

struct Entry {
    std::filesystem::path path;
    std::string name;
    bool folder = false;
    bool operator==(const Entry&) const = default;
};

// One directory entry as a library entry, or none: hidden names are
// dropped; a directory (not a link standing for another place, which
// counts as a file) is a folder; a file is kept only when its extension
// is one of `extensions`, ignoring ASCII case.
std::optional<Entry> listed_photo_entry(const std::filesystem::directory_entry& item,
                                        std::span<const std::string> extensions);

struct PhoneLibrary {
    // The folder browser's folder; none for the fixed lists.
    std::optional<std::filesystem::path> folder;
    std::vector<Entry> entries;
    std::vector<std::string> extensions;  // the browser's photo extensions
    std::uint8_t purpose = PHOTO;
    // A folder just read is shown from its top on the next frame.
    bool from_top = true;

    // The folder browser, in the first source that is a folder now, else
    // in "/", its entries read at once.
    static PhoneLibrary browser(std::uint8_t purpose, std::span<const Source> sources,
                                std::span<const std::string_view> extensions);
    // A fixed list of files (presets, LUTs), named by stem with "_" shown
    // as spaces, in the order given.
    static PhoneLibrary fixed(std::uint8_t purpose, std::span<const std::filesystem::path> files);

    // Lists the folder (empty when it cannot be read) and shows it from its
    // top: folders, then files, each by name, byte by byte.
    void read_folder(const std::filesystem::path& path);
};

// What the page answered this frame.
struct Result {
    enum class Kind : std::uint8_t { cancelled, chosen };
    Kind kind = Kind::cancelled;
    std::filesystem::path path;
    std::uint8_t purpose = PHOTO;
};

// Draws the page for one frame in the current window and fills `result`
// when it is cancelled or an entry is chosen. `access` is the platform's
// answer (0: the photos may not be read).
void phone_library_page(std::optional<Result>& result, PhoneLibrary& library,
                        std::span<const Source> sources, std::uint8_t access,
                        PhotoAccess* photo_access);

}  // namespace orvan::picker
