#pragma once
// The lens profile of a photo: its capture information looked up in the
// lens database of the user's and built-in "lensfun" folders (loaded once,
// on first use, from any thread). Never fails: what it found is a text.

#include <filesystem>
#include <optional>
#include <string>

#include "lens/correction.h"

namespace orvan::lens_profile {

struct Found {
    std::string status;  // "Profile: {}", "No profile found for {}", …
    std::optional<LensCorrection> lens;
};

Found find_lens_profile(const std::filesystem::path& photo);

}  // namespace orvan::lens_profile
