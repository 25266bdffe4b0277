#pragma once
// The lens correction of one photo: its lens profile found in the database
// and fitted to the shot's focal length, aperture and distance, and where
// the optical centre lies in the (framed) picture.

#include <array>
#include <optional>
#include <string>

#include "edit/geometry/framing.h"
#include "lens/database.h"
#include "photo/exif.h"

namespace orvan {

// A lens profile fitted to one shot; made only when at least one of the
// three models is present.
struct LensFit {
    std::string name;  // the lens's first model name
    // s(m) = c0 + c1·m + c2·m² + c3·m³ + c4·m⁴ in the profile's radius m.
    std::optional<std::array<float, 5>> distortion;
    // k1, k2, k3: brightness 1 + k1·r² + k2·r⁴ + k3·r⁶ of the centre's.
    std::optional<std::array<float, 3>> vignetting;
    // vr, cr, br (red), vb, cb, bb (blue).
    std::optional<std::array<float, 6>> tca;
    // The photo's half-diagonal in the profile's radius unit (half the
    // shorter side of the frame the set was measured on): the distortion
    // and TCA radius factor.
    float radius_scale = 1;
    // The set's crop factor over the photo's (1 when unknown): the
    // vignetting radius factor, whose unit is the half-diagonal.
    float crop_ratio = 1;

    bool operator==(const LensFit&) const = default;
};

struct LensCorrection {
    std::optional<LensFit> fit;
    Point centre{0.5f, 0.5f};  // the optical centre, fractions of the picture
    float scale = 1;

    bool operator==(const LensCorrection&) const = default;

    // The lens's measurements fitted to the shot: distortion and TCA by a
    // cubic Hermite spline over the entries' focal lengths (no
    // extrapolation), vignetting by inverse-distance weighting over focal
    // length, aperture and distance. None when nothing could be fitted.
    static std::optional<LensFit> interpolate(const LensEntry& lens, const CalibrationSet& set,
                                              const LensQuery& query, std::optional<float> crop);

    // The same fit placed in the picture a framing makes of a width × height
    // photo: the optical centre where the photo's centre lands in the crop,
    // the scale from the crop's diagonal and the straighten fill.
    static LensCorrection framed(const LensCorrection& correction, const Framing& framing,
                                 const CropRect& crop, std::uint32_t width, std::uint32_t height);
};

namespace lens {

// The photo's camera, then its lens and calibration set, then the fit; none
// when any step finds nothing.
std::optional<LensFit> correction_for_photo(const LensDatabase& database, const LensQuery& query);

}  // namespace lens

}  // namespace orvan
