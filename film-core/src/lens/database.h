#pragma once
// The lens database: every XML file of a folder in the lensfun database
// format, read into three lists (mounts, cameras, lenses) in the order the
// records were read (files in path order, each file in document order).
// Nothing is sorted, merged or de-duplicated; the database is read-only
// once loaded, so any thread may search it.
//
// The files come from outside: a file that is not well-formed, nests too
// deeply or is too large is skipped whole with its error kept, never half
// read; entities declared in a document type are never expanded.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace orvan {

struct LensQuery;

struct MountEntry {
    std::string name;                 // empty when the mount has none
    std::vector<std::string> compat;  // mounts whose lenses fit this one

    bool operator==(const MountEntry&) const = default;
};

struct CameraEntry {
    std::vector<std::string> maker;
    std::vector<std::string> model;  // never empty
    std::string mount;               // the first mount, or empty
    float crop_factor = 1;           // always above 0

    bool operator==(const CameraEntry&) const = default;
};

// The radius scale s(r) = c0 + c1·r + c2·r² + c3·r³ + c4·r⁴: a point at
// undistorted radius r lies at distorted radius r·s(r).
struct DistortionEntry {
    float focal = 0;
    float c0 = 1, c1 = 0, c2 = 0, c3 = 0, c4 = 0;

    bool operator==(const DistortionEntry&) const = default;
};

// Red radius scaled by vr + cr·r + br·r², blue by vb + cb·r + bb·r².
struct TcaEntry {
    float focal = 0;
    float vr = 1, cr = 0, br = 0;
    float vb = 1, cb = 0, bb = 0;

    bool operator==(const TcaEntry&) const = default;
};

// Brightness at radius r: 1 + k1·r² + k2·r⁴ + k3·r⁶ of the centre's.
struct VignettingEntry {
    float focal = 0;
    float aperture = 0;
    float distance = 0;
    float k1 = 0, k2 = 0, k3 = 0;

    bool operator==(const VignettingEntry&) const = default;
};

struct CalibrationSet {
    std::vector<DistortionEntry> distortion;
    std::vector<TcaEntry> tca;
    std::vector<VignettingEntry> vignetting;
    float crop_factor = 1;   // of the camera the set was measured on, above 0
    float aspect_ratio = 1.5f;  // long side over short side, at least 1

    bool operator==(const CalibrationSet&) const = default;
    bool has_entries() const noexcept {
        return !distortion.empty() || !tca.empty() || !vignetting.empty();
    }
};

struct LensEntry {
    std::vector<std::string> maker;
    std::vector<std::string> model;  // never empty
    std::vector<std::string> mount;
    std::vector<CalibrationSet> calibrations;
    std::optional<std::pair<float, float>> focal;  // (minimum, maximum) mm

    bool operator==(const LensEntry&) const = default;

    // The set measured on a fitting sensor for a crop factor (see matching).
    static std::optional<CalibrationSet> calibration_for_crop(const LensEntry& lens,
                                                              std::optional<float> crop);
};

struct LensDatabase {
    std::vector<MountEntry> mounts;
    std::vector<CameraEntry> cameras;
    std::vector<LensEntry> lenses;

    bool operator==(const LensDatabase&) const = default;

    // A file that did not load, and why.
    struct Failure {
        std::filesystem::path path;
        std::string message;
    };
    struct Loaded;

    // Every file with the extension xml (any case) of the folder, in byte
    // order of the names; the folder's listing error when it cannot be read.
    static std::expected<Loaded, std::error_code> load(const std::filesystem::path& folder);

    // Appends one file's records, or nothing and the error text.
    static std::expected<void, std::string> parse(LensDatabase& database, std::string_view text);

    // Appends another database's three lists.
    void append(LensDatabase other);

    // The photo's lens and a calibration set for the crop factor: by name
    // when the photo names its lens, else the one lens of a fixed-lens
    // camera (a mount name beginning with a lower-case letter).
    static std::optional<std::pair<LensEntry, CalibrationSet>> find_lens(
        const LensDatabase& database, const LensQuery& query, const CameraEntry* camera,
        std::optional<float> crop);
};

struct LensDatabase::Loaded {
    LensDatabase database;
    std::vector<Failure> failures;
};

// The smallest and largest focal length over every distortion, TCA and
// vignetting entry of the sets (NaN ignored); none without entries.
std::optional<std::pair<float, float>> calibration_focal_span(
    const std::vector<CalibrationSet>& sets);

}  // namespace orvan
