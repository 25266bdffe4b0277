#pragma once
// What LibRaw's own raw-identify tool reports of a file, for cross-checks.

#include <array>
#include <filesystem>
#include <optional>
#include <string>

namespace orvan::testing {

struct Identified {
    unsigned width = 0, height = 0;  // "Image size"
    int flip = -1;                   // "Image flip"
    int colors = 0;                  // "Raw colors"
    std::string filter_pattern;      // "Filter pattern" (empty without one)
    unsigned black = 0;
    std::optional<std::array<float, 4>> as_shot;        // white-balance coefficients
    std::optional<std::array<float, 3>> daylight;       // "Derived D65 multipliers"
    std::optional<std::array<float, 9>> camera_to_rgb;  // "Camera2RGB matrix", row-major
    float iso = 0;
    std::string timestamp;  // as printed
};

// Runs `raw-identify -v`; absent when it fails or cannot decode the file.
std::optional<Identified> raw_identify(const std::filesystem::path& file);

}  // namespace orvan::testing
