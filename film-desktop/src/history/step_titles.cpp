/*
 * Names a history step by comparing two edit states in a fixed order of rules and returning at the
 * first difference. Films are compared by name, masks and spots with the history's own list
 * comparison, and the settings as a flat array of floats. In that array a field's slot number
 * comes from its byte offset, so the ranges for curves and Point Color depend on the field order
 * of EditParams. The caller supplies the words for single slots, while the labels of the camera
 * choices are kept here.
 */
#include "history/step_titles.h"

#include <fmt/format.h>

#include <array>
#include <cstddef>
#include <cstring>

#include "edit/settings/dials.h"
#include "glue/names.h"

namespace orvan::history {

namespace {

// The film in use: the look's own stock when its switch is on and it has
// one, else the chosen stock. The built-in stock has no record.
struct FilmInUse {
    bool present = false;
    // Borrowed from the state's shared pointer, so it is good only while that state holds the
    // stock.
    const FilmStock* stock = nullptr;
};

// A look's stock record wins even when its stock is null: that is the built-in stock, and the
// chosen one is not consulted.
FilmInUse film_in_use(const EditState& s) {
    if (s.use_look_stock && s.look_stock) return {true, s.look_stock->stock.get()};
    if (s.stock) return {true, s.stock.get()};
    return {};
}

// None stands for the built-in stock, whether there is no stock at all or a look's record with a
// null one.
std::optional<std::string> film_name(const EditState& s) {
    const FilmInUse f = film_in_use(s);
    if (!f.present || !f.stock) return std::nullopt;
    return f.stock->name;
}

std::string short_film_name(const EditState& s) {
    const auto name = film_name(s);
    if (!name) return "Built-in";
    // Cuts a bracketed suffix: "Caravan 400 (shared)" becomes "Caravan 400". Without " (" the
    // search gives npos and the whole name stays.
    return name->substr(0, name->find(" ("));
}

template <class T>
std::size_t length(const std::shared_ptr<const std::vector<T>>& list) {
    return list ? list->size() : 0;
}

// Lists of the same length give no word, so a mask that was only edited shows the title alone.
template <class T>
std::optional<std::string> count_word(const std::shared_ptr<const std::vector<T>>& before,
                                      const std::shared_ptr<const std::vector<T>>& after) {
    if (length(after) > length(before)) return "added";
    if (length(after) < length(before)) return "deleted";
    return std::nullopt;
}

bool floats_equal(float a, float b) { return a == b; }  // NaN never equal

// Turns a byte offset into an index of the `as_floats()` array: with floats of 4 bytes, offset 352
// is slot 88.
constexpr std::uint32_t slot_at(std::size_t offset) {
    return static_cast<std::uint32_t>(offset / sizeof(float));
}

constexpr std::uint32_t POINT_COLOR_SLOT = slot_at(offsetof(EditParams, point_colors));

// The four point curves' counts and points.
constexpr bool in_point_curves(std::uint32_t slot) {
    // The range runs from the start of the first curve to the end of the blue one, so all the
    // point curves must lie between these two fields.
    return slot >= slot_at(offsetof(EditParams, curve_master)) &&
           slot < slot_at(offsetof(EditParams, curve_blue) + sizeof(PointCurve));
}

// The tone curve's unnamed rows: its five points and the parametric
// curve's sliders and splits, which the label table does not name. Any
// other unnamed slot (a choice, a slot of no row) is a plain change.
constexpr bool tone_curve_row(std::uint32_t slot) {
    const auto within = [&](std::size_t first, std::size_t end) {
        return slot >= slot_at(first) && slot < slot_at(end);
    };
    return within(offsetof(EditParams, tone_curve),
                  offsetof(EditParams, tone_curve) + sizeof(EditParams::tone_curve)) ||
           within(offsetof(EditParams, parametric_shadows),
                  offsetof(EditParams, parametric_split_3) + sizeof(float));
}
// A field added or removed ahead of these members shifts their slots and stops the build here, a
// prompt to check the ranges above.
static_assert(POINT_COLOR_SLOT == 300);
static_assert(slot_at(offsetof(EditParams, curve_master)) == 88);

// The lowest differing slot picks the kind of title, and the number of differing slots matters
// only if that slot is an ordinary row. If slots 5 and 90 differ, k is 5 and the detail is "2
// changed"; if 90 and 310 differ, the title is "Tone curve" without a count.
std::optional<StepTitle> settings_change(const EditParams& before, const EditParams& after,
                                         const SlotWords& words) {
    const auto a = before.as_floats(), b = after.as_floats();
    std::optional<std::uint32_t> first;
    std::size_t differing = 0;
    for (std::uint32_t i = 0; i < a.size(); ++i)
        if (!floats_equal(a[i], b[i])) {
            if (!first) first = i;
            ++differing;
        }
    if (!first) return std::nullopt;
    const std::uint32_t k = *first;
    // As k is the lowest difference, nothing before the point colors changed. Any slot from here
    // to the end of the settings takes this title.
    if (k >= POINT_COLOR_SLOT) return StepTitle{"Point Color", std::nullopt};
    // Checked before the count, because one curve edit can change several slots and would
    // otherwise read as several settings.
    if (in_point_curves(k)) return StepTitle{"Tone curve", std::nullopt};
    // Every other slot is a row's, sliders after the curves as much as before.
    if (differing > 1) return StepTitle{"Settings", fmt::format("{} changed", differing)};
    // An empty std::function throws when called, so both are tested before use and a missing one
    // counts as having no words.
    std::optional<std::string> label = words.label ? words.label(k) : std::nullopt;
    if (!label) return StepTitle{tone_curve_row(k) ? "Tone curve" : "Change", std::nullopt};
    return StepTitle{std::move(*label), words.value ? words.value(k, b[k]) : std::nullopt};
}

}  // namespace

// The enum's number is the index, so the names must stay in the enum's order. A number past the
// end takes the first name instead of reading beyond the array.
std::string process_label(Process p) {
    static constexpr std::array<std::string_view, 4> L = {"Normal", "Bleach bypass",
                                                          "Cross-process", "Redscale"};
    const auto i = static_cast<std::size_t>(p);
    return std::string(i < L.size() ? L[i] : L[0]);
}

// Indexed by the enum's number like the processes: fluorescent, the last of the ten, is index 9.
std::string filter_label(LensFilter f) {
    static constexpr std::array<std::string_view, 10> L = {
        "No filter", "Yellow", "Orange", "Red",     "Yellow-green",
        "Warming",   "Blue",   "Amber",  "Cooling", "Fluorescent (magenta)"};
    const auto i = static_cast<std::size_t>(f);
    return std::string(i < L.size() ? L[i] : L[0]);
}

// The same lookup by number; the quarter-strength mist is index 4.
std::string effect_label(EffectFilter e) {
    static constexpr std::array<std::string_view, 6> L = {"No effect filter",
                                                          "Circular polarizer",
                                                          "Graduated ND, 1 stop",
                                                          "Graduated ND, 2 stops",
                                                          "Mist ¼",
                                                          "Mist 1"};
    const auto i = static_cast<std::size_t>(e);
    return std::string(i < L.size() ? L[i] : L[0]);
}

// Index 0 is the absence of a toner, which is also the name for a number out of range.
std::string toner_label(Toner t) {
    static constexpr std::array<std::string_view, 5> L = {"No toner", "Sepia", "Selenium", "Gold",
                                                          "Cyanotype"};
    const auto i = static_cast<std::size_t>(t);
    return std::string(i < L.size() ? L[i] : L[0]);
}

// The order of the checks decides the title when several things changed at once: loading a look
// that also alters settings reads "Look", not "Settings". Moving a check changes the titles of
// such steps.
StepTitle describe_change(const EditState& before, const EditState& after, const SlotWords& words) {
    if (before.look_name != after.look_name)
        return {"Look", names::display_name(std::filesystem::path(after.look_name))};
    // Only names are compared, so exchanging a stock for another of the same name is not a film
    // change here.
    if (film_name(before) != film_name(after)) return {"Film", short_film_name(after)};
    if (!masks_eq(before.masks, after.masks))
        return {"Masks", count_word(before.masks, after.masks)};
    if (!spots_eq(before.spots, after.spots))
        return {"Spot removal", count_word(before.spots, after.spots)};
    if (auto s = settings_change(before.settings, after.settings, words)) return *s;
    const CameraControls &cb = before.camera_controls, &ca = after.camera_controls;
    // A rating or expiry always has a label here, so the later dials are
    // reached only when both are unchanged.
    if (cb.rating_thirds != ca.rating_thirds)
        return {"Rated at", controls::rating_label(ca.rating_thirds)};
    if (cb.process != ca.process) return {"Process", process_label(ca.process)};
    if (cb.expired != ca.expired) return {"Expired", controls::expired_label(ca.expired)};
    if (cb.filter != ca.filter) return {"Filter", filter_label(ca.filter)};
    if (cb.effect != ca.effect) return {"Front slot", effect_label(ca.effect)};
    if (cb.toner != ca.toner) return {"Toner", toner_label(ca.toner)};
    if (!(before.framing == after.framing)) return {"Crop", std::nullopt};
    if (!(before.border == after.border)) return {"Border", std::nullopt};
    // A mix of NaN on both sides counts as changed.
    if (!(before.look_b == after.look_b) || !floats_equal(before.mix, after.mix))
        return {"Mixing looks", std::nullopt};
    // The label stands in for the LUT itself, whose data is not compared here, though the
    // history's own comparison does the reverse.
    if (before.lut_label != after.lut_label || before.use_look_lut != after.use_look_lut)
        return {"LUT", std::nullopt};
    // Reached when the states differ in something no rule looks at, or not at all.
    return {"Change", std::nullopt};
}

}  // namespace orvan::history
