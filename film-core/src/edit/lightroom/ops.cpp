// Tone-curve lists, Point Color entries, curve stacking and the key groups
// of Lightroom settings.

#include <algorithm>
#include <cmath>

#include "edit/lightroom/lightroom.h"
#include "edit/stages/curves.h"
#include "film/stock_file.h"
#include "support/number_text.h"
#include "support/numeric.h"
#include "support/sort.h"
#include "support/utf8.h"

namespace orvan {
namespace lightroom {
namespace {

std::optional<float> trimmed_float(std::string_view piece) {
    return number_text::read_float(utf8::trim(piece));
}

// The comma-separated pieces of an item, each read; none when any piece
// does not read.
std::optional<std::vector<float>> numbers(std::string_view item) {
    // An item ending in a comma still has a last, empty piece to read, and an empty item has one.
    // A returned list is therefore never empty.
    std::vector<float> out;
    for (std::size_t at = 0;;) {
        const std::size_t comma = item.find(',', at);
        const auto v = trimmed_float(item.substr(at, comma == std::string_view::npos ? item.size() - at : comma - at));
        if (!v) return std::nullopt;
        out.push_back(*v);
        if (comma == std::string_view::npos) return out;
        at = comma + 1;
    }
}

// The items that read as points, in list order.
std::vector<CurvePoint> points_of(std::span<const std::string> items) {
    std::vector<CurvePoint> points;
    points.reserve(items.size());
    for (const std::string& item : items)
        if (const auto p = parse_point(item)) points.push_back(*p);
    // Sorted by x, since the curves built from these points run from left to right.
    sort::by_key(std::span<CurvePoint>(points), [](const CurvePoint& p) { return p.x; });
    return points;
}

float unit(float v) { return numeric::clampf(v, 0.0f, 1.0f); }

}  // namespace

std::optional<CurvePoint> parse_point(std::string_view item) {
    // Split at the first comma only; all that follows it is read as the y value.
    const std::size_t comma = item.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    const auto x = trimmed_float(item.substr(0, comma));
    const auto y = trimmed_float(item.substr(comma + 1));
    if (!x || !y) return std::nullopt;
    return CurvePoint{*x, *y};
}

// Brings the file's 0..255 scale to 0..1, so "128, 64" becomes about 0.502, 0.251. Unlike
// tone_curve_points, it does not hold the values to that range.
PointCurve curve_from_items(std::span<const std::string> items) {
    std::vector<CurvePoint> points = points_of(items);
    for (CurvePoint& p : points) p = {p.x / 255.0f, p.y / 255.0f};
    return PointCurve::from_points(points);
}

// The reverse of the scaling in curve_from_items. Values are not rounded to whole numbers here:
// 0.5 is written from 127.5.
std::vector<std::string> curve_items(std::span<const CurvePoint> points) {
    std::vector<std::string> items;
    items.reserve(points.size());
    for (const CurvePoint& p : points)
        items.push_back(stock::shortest_float(p.x * 255.0f) + ", " + stock::shortest_float(p.y * 255.0f));
    return items;
}

// Samples x at 16 even steps from 0 to 1, both ends included. The preset's curve acts first and
// the look's curve acts on its output.
std::array<CurvePoint, 16> stack_tone_curves(const Spline* preset, const Spline& look, float amount) {
    std::array<CurvePoint, 16> out{};
    for (int i = 0; i < 16; ++i) {
        const float x = static_cast<float>(i) / 15.0f;
        const float b = preset ? unit(preset->at(x)) : x;
        const float e = unit(look.at(b));
        // Up to 1 the amount blends the look in; above 1 it blends towards the look applied twice.
        // If the look takes 0.5 to 0.6 and 0.6 to 0.7, an input of 0.5 gives 0.55 at amount 0.5
        // and 0.65 at amount 1.5.
        const float y = amount <= 1 ? b + (e - b) * amount : e + (unit(look.at(e)) - e) * (amount - 1);
        out[static_cast<std::size_t>(i)] = {x, y};
    }
    return out;
}

// Needs exactly 19 finite numbers. An entry whose colour lies out of range is refused whole, as
// holding it to the range would select a different colour, while shifts that go too far are only
// held to their limits.
std::optional<PointColor> parse_point_color(std::string_view item,
                                            std::optional<std::string_view> variance) {
    const auto v = numbers(item);
    if (!v || v->size() != 19) return std::nullopt;
    for (float x : *v)
        if (!std::isfinite(x)) return std::nullopt;
    const auto& n = *v;
    if (!(n[0] >= 0 && n[0] <= 6) || !(n[1] >= 0 && n[1] <= 1) || !(n[2] >= 0 && n[2] <= 1))
        return std::nullopt;
    PointColor c;
    // The hue is stored in sixths of the circle, so 3 means 180 degrees.
    c.hue = n[0] * 60.0f;
    c.saturation = n[1];
    c.luminance = n[2];
    c.hue_shift = numeric::clampf(n[3], -1, 1);
    c.saturation_shift = numeric::clampf(n[4], -1, 1);
    c.luminance_shift = numeric::clampf(n[5], -1, 1);
    c.range = numeric::clampf(n[6], 0, 1);
    // Three runs of four numbers, starting at 7, 11 and 15 and ending at 18. They are taken as
    // they are, without limits.
    for (std::size_t k = 0; k < 4; ++k) {
        c.hue_range[k] = n[7 + k];
        c.saturation_range[k] = n[11 + k];
        c.luminance_range[k] = n[15 + k];
    }
    // A variance that is absent or does not read leaves the default of PointColor and does not
    // spoil the entry.
    if (variance)
        if (const auto w = trimmed_float(*variance); w && !std::isnan(*w))
            c.variance = numeric::clampf(*w, -1, 1);
    return c;
}

// An entry that does not parse stays in the result as an empty optional, so callers can tell it
// from a slot that was never filled.
std::vector<std::optional<PointColor>> point_colors(std::span<const std::string> items,
                                                    std::span<const std::string> variances) {
    std::vector<std::optional<PointColor>> out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto v = numbers(items[i]);
        // A slot filled with -1 throughout is unused and leaves no entry. Variances are matched by
        // the index in the list, so a skipped slot does not shift those after it.
        if (v && std::ranges::all_of(*v, [](float x) { return x == -1.0f; })) continue;
        out.push_back(parse_point_color(
            items[i], i < variances.size() ? std::optional<std::string_view>(variances[i]) : std::nullopt));
    }
    return out;
}

std::vector<PointColor> used_point_colors(std::span<const std::optional<PointColor>> entries) {
    std::vector<PointColor> used;
    for (const auto& e : entries)
        if (e && e->in_use()) used.push_back(*e);
    return used;
}

// Clears by prefix, the same two that merge_look copies by, so both work on the same group of
// keys.
void drop_split_toning_keys(LightroomSettings& settings) {
    settings.remove_prefixed("SplitToning");
    settings.remove_prefixed("ColorGrade");
}

void drop_post_crop_vignette_keys(LightroomSettings& settings) {
    settings.remove_prefixed("PostCropVignette");
}

// Returned by value, which lets scaled_keys move the strings out.
std::array<std::string, 4> band_keys(std::string_view band) {
    const std::string b(band);
    return {"HueAdjustment" + b, "SaturationAdjustment" + b, "LuminanceAdjustment" + b, "GrayMixer" + b};
}

// Compares the whole text, so temperature and tint dropped for the same look leave a single note.
void push_note_once(std::vector<std::string>& notes, std::string_view text) {
    if (std::ranges::find(notes, text) == notes.end()) notes.emplace_back(text);
}

}  // namespace lightroom

// An empty result means there is no curve to apply: the list is missing, too few points remain, or
// the curve is the identity. take_look relies on this to decide whether the curve is written.
std::vector<CurvePoint> LightroomSettings::tone_curve_points() const {
    const LightroomList* items = list("ToneCurvePV2012");
    if (!items) return {};
    std::vector<CurvePoint> kept;
    for (const CurvePoint& p : lightroom::points_of(*items)) {
        // Held to 0..1 before the spacing check, because points beyond an end land on that end and
        // can then coincide.
        const CurvePoint q{lightroom::unit(p.x / 255.0f), lightroom::unit(p.y / 255.0f)};
        if (!std::isnan(q.x) && !std::isnan(q.y)) kept.push_back(q);
    }
    // Already in order: only the points too close to the last kept go.
    kept = curves::ascending_knots(std::move(kept));
    // Counted after the thinning, which can leave fewer than two points.
    if (kept.size() < 2 || curves::is_identity(kept)) return {};
    return kept;
}

}  // namespace orvan
