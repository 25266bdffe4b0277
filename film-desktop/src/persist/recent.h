#pragma once
// Recent photos: "recent.txt" in the settings folder lists the photos opened
// last, newest first, at most 12, each once; "thumbs/<key>.png" holds each
// one's thumbnail (long side at most 160 pixels), <key> the `path_key` of
// the photo's path. The file, not a copy in memory, is what every change
// starts from. Taking a photo off the list deletes its thumbnail but keeps
// its edit file, which roll pages and bag exports still read.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "linear_image.h"
#include "persist/settings_folder.h"

namespace orvan::recent {

inline constexpr std::size_t MAX_RECENT = 12;
inline constexpr std::uint32_t THUMBNAIL_SIDE = 160;

// settings / "thumbs" / <path_key of photo>.png
std::filesystem::path thumb_path(
    const std::filesystem::path& photo,
    const std::filesystem::path& settings_folder = settings::settings_dir());

// The thumbnail to read: `thumb_path`, or the file an older spelling of the
// photo's path left (settings_folder.h).
std::filesystem::path thumb_to_read(
    const std::filesystem::path& photo,
    const std::filesystem::path& settings_folder = settings::settings_dir());

// The listed photos whose files still exist, newest first; the file itself
// is not rewritten (a vanished photo leaves it at the next change).
std::vector<std::filesystem::path> load_recent(
    const std::filesystem::path& settings_folder = settings::settings_dir());

// Puts `photo` in front of the list (an entry equal to it removed, at most
// 12 kept), writes the list and the photo's thumbnail, shrunk from `image`
// by a whole factor. A thumbnail that cannot be written is dropped: the
// recent list then decodes the photo itself.
settings::ListChange add_recent(
    const std::filesystem::path& photo, const LinearImage& image,
    const std::filesystem::path& settings_folder = settings::settings_dir());

// Takes `photo` off the list and deletes its thumbnail; its edit file and
// the photo itself stay.
settings::ListChange remove_recent(
    const std::filesystem::path& photo,
    const std::filesystem::path& settings_folder = settings::settings_dir());

}  // namespace orvan::recent
