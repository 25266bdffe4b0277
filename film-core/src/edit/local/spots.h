#pragma once
// Dust spots: each is covered with a patch from elsewhere in the same
// picture, copied unchanged (clone) or adjusted so that its border blends
// with the surroundings (heal). Stored spots are in fractions of the photo
// before framing; `spots::place` puts them into pixels of the framed
// picture, `spots::apply` covers them, `spots::find_source` proposes a
// source for a new spot.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "edit/geometry/framing.h"
#include "linear_image.h"

namespace orvan {

struct Spot {
    enum class Kind : std::uint8_t { Heal, Clone };

    Kind kind = Kind::Heal;
    Point at;      // the spot's centre, fractions of the unframed photo
    Point from;    // the source's centre, same units
    float radius = 0;   // a fraction of the unframed photo's shorter side
    float feather = 0;  // 0..1, the share of the radius over which the cover fades
    float opacity = 1;  // 0..1

    bool operator==(const Spot&) const = default;
};

// A spot in pixels of the picture being rendered.
struct Placed {
    Point centre;
    Point origin;  // the source's centre
    float radius = 0;
    float feather = 0;  // 0..1
    float opacity = 0;  // above 0, at most 1
    float heal = 0;     // 1 heal, 0 clone

    bool operator==(const Placed&) const = default;
};

namespace spots {

inline constexpr std::size_t RING = 32;
inline constexpr std::size_t MAX_SPOTS = 256;

// One colour change per ring point.
using Ring = std::array<std::array<float, 3>, RING>;

// The stored spots in pixels of the framed picture: only the first
// MAX_SPOTS are looked at; spots with opacity or radius ≤ 0, and spots whose
// circle cannot touch the framed picture, are dropped. Width and height are
// those of the unframed picture.
std::vector<Placed> place(std::span<const Spot> spots, const Framing& framing, const CropRect& crop,
                          std::uint32_t width, std::uint32_t height);

// Covers every placed spot with its source, cloned or healed; every read
// comes from the picture as it was before any spot. Rows in parallel.
void apply(LinearImage& image, std::span<const Placed> placed);

// The log ratios of the light around a heal spot to the light around its
// source at the 32 ring points (zeros for a clone spot).
Ring ring(const LinearImage& picture, const Placed& spot);

// How much of the cover reaches offset d from the centre.
float cover(const Placed& spot, float dx, float dy) noexcept;

// The ring changes interpolated at offset d from the centre (mean-value
// coordinates over the ring).
std::array<float, 3> membrane(const Ring& ring, float radius, float dx, float dy) noexcept;

// A source for a new spot at `at` (fractions) of `radius` (short sides)
// whose surroundings look most like the spot's, away from the other spots;
// fractions 0..1.
Point find_source(const LinearImage& image, Point at, float radius, std::span<const Spot> others);

// The kind's name in the settings files ("heal", "clone") and back.
std::string_view kind_name(Spot::Kind kind) noexcept;
std::optional<Spot::Kind> kind_from_name(std::string_view name) noexcept;

}  // namespace spots
}  // namespace orvan
