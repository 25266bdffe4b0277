/*
 * Chooses the positions for a preview strip and renders one small picture for each. The values
 * from strip_values fit the positions that row_strip takes, which go through the look, the preview
 * render and the texture upload one at a time. The cells come back in the order of the positions.
 */
#include "rows/strip.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "edit/pipeline/render.h"
#include "interchange/lut.h"

namespace orvan::rows {

std::vector<float> strip_values(const sliders::SliderSpec& spec, float position) {
    const sliders::PositionRange r = spec.position_range();
    const double a = r.lo, b = r.hi, step = (b - a) / 10;
    // Over 0 to 100 the step is 10 and the centre stays within 20 to 80, so all five values fit.
    // The max keeps lo <= hi, which clamp requires, when the range is empty or rounding tips them
    // over.
    const double lo = a + 2 * step, hi = std::max(lo, b - 2 * step);
    // NaN would pass through clamp and break the ordering that sort relies on.
    const double p = std::isnan(position) ? a : position;
    const double centre = std::clamp(p, lo, hi);
    const double s = spec.rounding_scale();
    const auto snapped = [&](double v) {
        return static_cast<float>(std::clamp(std::round(v * s) / s, a, b));
    };
    std::vector<float> values;
    for (int i = -2; i <= 2; ++i) values.push_back(snapped(centre + i * step));
    const float m = snapped(p);
    std::size_t nearest = 0;
    // A tie keeps the lower value: in whole positions, 95 gives 60, 70, 80, 90, 100, and 90 is the
    // one replaced by 95.
    for (std::size_t i = 1; i < values.size(); ++i)
        if (std::fabs(values[i] - m) < std::fabs(values[nearest] - m)) nearest = i;
    values[nearest] = m;
    std::sort(values.begin(), values.end());
    // unique drops only adjacent equals, so the sort must come first. Equals arise when rounding
    // is coarse for a narrow range.
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

std::vector<row_memory::RowStripCell> row_strip(std::span<const float> positions,
                                                std::uint32_t slot, const sliders::SliderSpec& spec,
                                                const strip::PhotoLook& photo,
                                                const LinearImage& small, const StockRef& stock,
                                                const LutRef& lut,
                                                platform::TextureStore& textures) {
    std::vector<row_memory::RowStripCell> cells;
    for (std::size_t k = 0; k < positions.size(); ++k) {
        const float q = positions[k];
        const strip::Variant v = strip::variant_at(photo, slot, spec, q);
        // The render works in place, so each position starts again from the small picture, not
        // from the previous result.
        LinearImage picture = small;
        // The render's only failure is memory; the cell then shows what it got.
        (void)pipeline::apply_preview(picture, v.effective, lut.get(), stock.get());
        const platform::Picture shown{picture.width, picture.height, picture.to_srgba8()};
        cells.push_back({sliders::value_text(spec, q), q,
                         textures.load(fmt::format("row_strip_{}", k), shown)});
    }
    return cells;
}

}  // namespace orvan::rows
