/*
 * Keeps the recent list and the thumbnails beside it in step. Each change runs the entries still
 * on disk through a list edit, writes the result and then creates or deletes thumbnail files.
 * Callers get only the outcome for the list, since thumbnail errors are dropped.
 */
#include "persist/recent.h"

#include <system_error>

#include "interchange/export.h"

namespace orvan::recent {

namespace fs = std::filesystem;

namespace {

fs::path list_path(const fs::path& settings_folder) { return settings_folder / "recent.txt"; }

}  // namespace

fs::path thumb_path(const fs::path& photo, const fs::path& settings_folder) {
    return settings_folder / "thumbs" / (settings::path_key(photo) + ".png");
}

fs::path thumb_to_read(const fs::path& photo, const fs::path& settings_folder) {
    return settings::keyed_file_to_read(settings_folder / "thumbs", photo, ".png");
}

std::vector<fs::path> load_recent(const fs::path& settings_folder) {
    std::vector<fs::path> entries = settings::read_list(list_path(settings_folder));
    std::erase_if(entries, [](const fs::path& p) {
        std::error_code ec;
        // With an error code `exists` answers false instead of throwing, so a photo whose status
        // cannot be read is left out too.
        return !fs::exists(p, ec);
    });
    return entries;
}

settings::ListChange add_recent(const fs::path& photo, const LinearImage& image,
                                const fs::path& settings_folder) {
    settings::ListChange change =
        settings::change_list(list_path(settings_folder),
                              settings::put_first(load_recent(settings_folder), photo, MAX_RECENT));
    const fs::path thumb = thumb_path(photo, settings_folder);
    std::error_code ec;
    fs::create_directories(thumb.parent_path(), ec);
    (void)photo_export::write_photo_default(image.downscale(THUMBNAIL_SIDE), thumb);
    return change;
}

settings::ListChange remove_recent(const fs::path& photo, const fs::path& settings_folder) {
    settings::ListChange change = settings::change_list(
        list_path(settings_folder), settings::without(load_recent(settings_folder), photo));
    // `keyed_files` gives the current key and the names older spellings left, but not a name that
    // is another path's own key, so that photo keeps its thumbnail.
    for (const auto& file : settings::keyed_files(settings_folder / "thumbs", photo, ".png")) {
        std::error_code ec;
        fs::remove(file, ec);
    }
    return change;
}

}  // namespace orvan::recent
