#pragma once
// The colour part of an edit as a 3-D lookup table, for .cube files that
// other programs read. Only what one pixel's colour decides goes into a
// table: the effects that vary over the picture are switched off, and the
// stages that read neighbours are not run at all.

#include <cstdint>
#include <optional>
#include <string>

namespace orvan {

struct EditParams;
struct FilmStock;
class Lut3d;

namespace pipeline {

// Display values in and out: a grid coordinate k / (n − 1) is an sRGB level,
// decoded before the edit; the result is clamped to 0..1 and encoded. The
// size is clamped to 2..256.
Lut3d bake_lut(const EditParams& params, const Lut3d* lut, const FilmStock* stock,
               std::uint32_t size, std::optional<std::string> title);

}  // namespace pipeline
}  // namespace orvan
