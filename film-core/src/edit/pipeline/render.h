#pragma once
// The CPU render: one photo with one edit, every stage in its order over
// the whole picture on all cores. It is the reference of the system: the GPU
// render runs the same stages in the same order with the same constants.
//
// The picture is changed in place and stays in linear light; its alpha is
// never touched. Border, display encoding and the histogram come after the
// render; a framed render's caller frames the photo first and makes the
// local maps for that framing. Every stage finishes over the whole picture
// before the next begins, because the maps read neighbouring pixels. Each
// working buffer belongs to the render and is freed when it ends, whichever
// stages ran; per-pixel work allocates nothing. Any number of renders may
// run at once on different pictures.

#include <expected>
#include <optional>
#include <string>

#include "edit/frame.h"
#include "edit/stages/scan.h"
#include "film/film.h"

namespace orvan {

struct EditParams;
struct FilmStock;
struct LensCorrection;
struct LinearImage;
struct LocalMaps;
class Lut3d;

namespace pipeline {

class MapReuse;

using orvan::Frame;

// The render's only failure: a working buffer that could not be had. The
// picture then holds whatever the stages before had made of it.
inline constexpr const char* NOT_ENOUGH_MEMORY = "not enough memory for the render";

using Rendered = std::expected<void, std::string>;

// The photo rendered with the edit, its LUT and stock (either may be absent:
// no LUT, the built-in slide), the lens correction and the local maps of
// masks and dust spots (absent: none). Pixels that are not finite numbers
// count as 0, so one bad pixel cannot spread through the maps.
// With `reuse`, the photo map it keeps for copies of this picture serves the
// render (analysis/measures.h), bit for bit the map the render would make.
Rendered apply(LinearImage& image, const EditParams& params, const Lut3d* lut,
               const FilmStock* stock, const LensCorrection& lens, const LocalMaps* locals,
               MapReuse* reuse = nullptr);
// Without local maps.
Rendered apply_without_locals(LinearImage& image, const EditParams& params, const Lut3d* lut,
                              const FilmStock* stock, const LensCorrection& lens);
// Without a lens profile (optical centre in the middle, scale 1) and local
// maps: the small previews. Lens settings that need no profile still apply.
Rendered apply_preview(LinearImage& image, const EditParams& params, const Lut3d* lut,
                       const FilmStock* stock);

// The film of an edit: the stock developed with the film's adjustments
// (none when film_amount is exactly 0) and the print controls applied.
Film film(const EditParams& params, const FilmStock& stock);

// The scan stage's plan for the effective settings and the developed stock.
scan::ScanPlan scan_plan(const EditParams& params, const Frame& frame, const FilmStock& stock);

// Every non-finite red, green or blue set to 0; alpha stays.
void clean_non_finite(LinearImage& image);

}  // namespace pipeline
}  // namespace orvan
