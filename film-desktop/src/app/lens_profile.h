#pragma once
// The lens profile of a photo: its capture information looked up in the
// lens database of the user's and built-in "lensfun" folders (loaded once,
// on first use, from any thread). Never fails: what it found is a text.

#include <filesystem>
#include <optional>
#include <string>

#include "lens/correction.h"
#include "lens/database.h"
#include "persist/folders.h"

namespace orvan::lens_profile {

struct Found {
    std::string status;  // "Profile: {}", "No profile found for {}", …
    std::optional<LensCorrection> lens;
};

Found find_lens_profile(const std::filesystem::path& photo);

// The database of the entry's folders: the user folder's mounts, cameras
// and lenses first, then the built-in folder's, appended as they are (a
// lens in both is there twice). Missing or unlistable folders and files
// that do not read add nothing; never fails.
LensDatabase load_lens_db(const folders::DataFolders& folders);

// The one database of the process: `load_lens_db` of the "lensfun" entry,
// run by the first caller from any thread (others wait for it), then kept
// unchanged until the process ends.
const LensDatabase& lens_db();

}  // namespace orvan::lens_profile
