#include "app/lens_profile.h"

#include <fmt/format.h>

#include "photo/exif.h"
#include "support/utf8.h"

namespace orvan::lens_profile {

LensDatabase load_lens_db(const folders::DataFolders& folders) {
    LensDatabase all;
    std::vector<std::filesystem::path> dirs;
    if (folders.user) dirs.push_back(*folders.user);
    dirs.push_back(folders.builtin);
    for (const auto& dir : dirs) {
        std::error_code ec;
        if (!std::filesystem::is_directory(dir, ec)) continue;
        auto loaded = LensDatabase::load(dir);
        if (!loaded) continue;
        auto& d = loaded->database;
        all.mounts.insert(all.mounts.end(), d.mounts.begin(), d.mounts.end());
        all.cameras.insert(all.cameras.end(), d.cameras.begin(), d.cameras.end());
        all.lenses.insert(all.lenses.end(), d.lenses.begin(), d.lenses.end());
    }
    return all;
}

const LensDatabase& lens_db() {
    // A function's static is made once, and other threads wait for it.
    static const LensDatabase db = load_lens_db(folders::entry("lensfun"));
    return db;
}

Found find_lens_profile(const std::filesystem::path& photo) {
    const LensDatabase& db = lens_db();
    if (db.lenses.empty()) return {"No lens profiles installed", std::nullopt};
    const LensQuery query = LensQuery::read(photo).value_or(LensQuery{});
    // A camera with a fixed lens may match without naming its lens: look
    // first, then say what the photo lacked.
    if (auto fit = lens::correction_for_photo(db, query)) {
        const std::string found = fit->name;
        LensCorrection c;
        c.fit = std::move(*fit);
        return {fmt::format("Profile: {}", found), std::move(c)};
    }
    const auto name = utf8::trimmed(query.lens);
    if (!name) return {"The photo doesn't say which lens took it", std::nullopt};
    return {fmt::format("No profile found for {}", *name), std::nullopt};
}

}  // namespace orvan::lens_profile
