// A preset's look profile: its tables and curve written as a look-profile
// XMP text, its settings folded into the preset's at the look's amount.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "edit/lightroom/import.h"
#include "edit/lightroom/profile.h"
#include "edit/stages/curves.h"
#include "film/stock_file.h"

namespace orvan::lightroom {
namespace {

// The merged keys and their scales, in the order they are merged.
struct ScaledKey {
    std::string key;
    float scale;
};

// Built on the first call and shared afterwards. The scale is both the divisor that brings a value
// to -1..1 and the limit the merged sum is held to: 5 for exposure, 100 for the rest.
const std::vector<ScaledKey>& scaled_keys() {
    static const std::vector<ScaledKey> keys = [] {
        std::vector<ScaledKey> k = {{"Exposure2012", 5}};
        for (const char* key : {"Contrast2012", "Highlights2012", "Shadows2012", "Whites2012", "Blacks2012",
                                "Clarity2012", "Texture", "Dehaze", "Vibrance", "Saturation",
                                "ParametricShadows", "ParametricDarks", "ParametricLights",
                                "ParametricHighlights", "ShadowTint", "RedHue", "RedSaturation", "GreenHue",
                                "GreenSaturation", "BlueHue", "BlueSaturation", "IncrementalTemperature",
                                "IncrementalTint"})
            k.push_back({key, 100});
        for (std::string_view band : kBandNames)
            for (std::string& key : band_keys(band)) k.push_back({std::move(key), 100});
        return k;
    }();
    return keys;
}

// Positions rather than strengths, so merge_look copies them unscaled, and only where the preset
// has none of its own.
constexpr std::string_view kSplitKeys[] = {"ParametricShadowSplit", "ParametricMidtoneSplit",
                                           "ParametricHighlightSplit"};
// Removed from the settings when the file being imported is itself a look.
constexpr std::string_view kLookFileDropped[] = {"ToneCurvePV2012", "CameraProfile",  "Sharpness",
                                                 "SharpenRadius",   "SharpenDetail",  "SharpenEdgeMasking",
                                                 "GrainAmount",     "GrainSize",      "GrainFrequency"};
constexpr std::string_view kChannelCurves[] = {"ToneCurvePV2012Red", "ToneCurvePV2012Green",
                                               "ToneCurvePV2012Blue"};

// A look value v of scale s at amount A: A·v/s, above 1 eased so that
// |v/s| ≤ 1 stays within −1..1.
float at_amount(float v, float s, float amount) {
    // With v = 50, s = 100 and amount 2, t is 0.5 and a is 1, eased by 1.5 to 0.667. With v = 100,
    // a is 2, eased by 2 to exactly 1. At amounts up to 1 the result is plainly proportional.
    const float t = v / s;
    float a = amount * t;
    if (amount > 1) a /= 1 + (amount - 1) * std::fabs(t);
    return a;
}

// Held to −s..s; NaN stays NaN and so reads back as no number.
float held(float v, float s) { return std::isnan(v) ? v : std::clamp(v, -s, s); }

std::string profile_message(const LookBlock& block, std::string_view reason) {
    return fmt::format("Profile: {} ({})", block.name, reason);
}

// A channel curve as the tone conversion reads it, when it counts: a list
// of at least two points that is not the identity.
std::optional<PointCurve> counting_curve(const LightroomSettings& s, std::string_view key) {
    const LightroomList* items = s.list(key);
    if (!items) return std::nullopt;
    PointCurve c = curve_from_items(*items);
    if (c.used() < 2 || c.is_identity()) return std::nullopt;
    return c;
}

// Whether the preset's own absolute white-balance key would be read for
// the incremental key, which writing the incremental key would hide.
bool absolute_white_balance(const LightroomSettings& s, std::string_view incremental) {
    // A finite incremental key is already the one in force, and without custom white balance the
    // absolute keys do not count, so in both cases nothing would be hidden.
    if (s.finite_number(incremental) || !custom_white_balance(s)) return false;
    if (incremental == "IncrementalTemperature") {
        const auto k = s.finite_number("Temperature");
        return k && usable_kelvin(*k);
    }
    if (incremental == "IncrementalTint") return s.finite_number("Tint").has_value();
    return false;
}

}  // namespace

// Writes the text that read_profile reads back: the attributes first, then the name and the curve
// as child elements. The sliders are left out because merge_look folds them into the preset
// instead.
std::string write_look_profile(const LookBlock& block, std::optional<std::string_view> look_table,
                               std::optional<std::string_view> rgb_table, bool curve_usable) {
    const LightroomSettings& p = block.parameters;
    std::string out =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
        " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
        "  <rdf:Description rdf:about=\"\" xmlns:crs=\"http://ns.adobe.com/camera-raw-settings/1.0/\"\n"
        "   crs:PresetType=\"Look\"";
    push_attribute(out, "UUID", block.uuid);
    push_attribute(out, "SupportsAmount", "True");
    // A table needs both its id and its data. The id is written under the table's key and again
    // within the name of the attribute that holds the data, which is how table_data joins the two.
    for (const auto& [key, table] : {std::pair{"LookTable", look_table}, std::pair{"RGBTable", rgb_table}}) {
        const auto id = p.text(key);
        if (!id || !table) continue;
        push_attribute(out, key, *id);
        push_attribute(out, "Table_" + std::string(*id), *table);
    }
    // Copied as text without being read; read_profile takes 1 if it is no finite number.
    if (const auto amount = p.text("RGBTableAmount")) push_attribute(out, "RGBTableAmount", *amount);
    // Closes the opening tag, so every attribute has to be appended before this point.
    out += ">\n";
    out += "   <crs:Name><rdf:Alt><rdf:li xml:lang=\"x-default\">" + escape_xml(block.name) +
           "</rdf:li></rdf:Alt></crs:Name>\n";
    // The points go out as the original item texts, still on the 0..255 scale that
    // tone_curve_points divides by. An unusable curve is left out whole.
    if (const LightroomList* items = p.list("ToneCurvePV2012"); items && curve_usable) {
        out += "   <crs:ToneCurvePV2012><rdf:Seq>";
        for (const std::string& item : *items) out += "<rdf:li>" + escape_xml(item) + "</rdf:li>";
        out += "</rdf:Seq></crs:ToneCurvePV2012>\n";
    }
    out += "  </rdf:Description>\n </rdf:RDF>\n</x:xmpmeta>\n";
    return out;
}

// Changes the preset's settings in place, group by group, each with its own rule: sliders add up,
// split toning yields to the preset's, the vignette replaces the preset's, and channel curves are
// stacked. What the look could not contribute is told in the messages.
void merge_look(LightroomSettings& settings, const LookBlock& block, std::vector<std::string>& messages) {
    // Here the settings already are the look's own, so adding the block to them would count every
    // slider twice.
    if (settings.text("PresetType") == "Look") {
        for (std::string_view key : kLookFileDropped) settings.remove(key);
        return;
    }
    const LightroomSettings& look = block.parameters;
    const float amount = block.amount;

    for (const ScaledKey& k : scaled_keys()) {
        const auto v = look.finite_number(k.key);
        // A zero is skipped before anything is written, so it does not add a key the preset
        // lacked.
        if (!v || *v == 0) continue;
        const float a = at_amount(*v, k.scale, amount);
        // The preset's absolute value stays in force and the look's shift is dropped. The note is
        // left out when the amount brings the shift to 0, as nothing is lost then.
        if (absolute_white_balance(settings, k.key)) {
            if (a != 0) push_note_once(messages, fmt::format("Profile: {}'s white balance", block.name));
            continue;
        }
        const float e = settings.number(k.key).value_or(0);
        // A preset contrast of 30 and a look contrast of 40 at amount 0.5 give 30 + 100 · 0.2 =
        // 50. An exposure of 4 with a look exposure of 2 at amount 1 gives 6, held to 5.
        settings.insert(k.key, stock::shortest_float(held(e + k.scale * a, k.scale)));
    }

    for (std::string_view key : kSplitKeys)
        if (const LightroomValue* v = look.find(key); v && !settings.contains(key))
            settings.insert(std::string(key), *v);

    // A switch cannot be scaled, so the look's value is taken at any amount, even 0.
    if (const LightroomValue* v = look.find("ConvertToGrayscale")) settings.insert("ConvertToGrayscale", *v);

    // Two tonings are not blended: when the preset has its own it is kept and the look's is only
    // noted.
    if (amount > 0 && look.has_toning()) {
        if (settings.has_toning()) {
            push_note_once(messages, fmt::format("Profile: {}'s split toning", block.name));
        } else {
            // Toning keys can be present without having an effect. They are cleared first so that
            // they do not mix with the look's set.
            drop_split_toning_keys(settings);
            for (const auto& [key, value] : look) {
                if (!key.starts_with("SplitToning") && !key.starts_with("ColorGrade")) continue;
                const auto v = look.number(key);
                // Only the saturations carry strength and follow the amount: 40 at amount 0.5
                // becomes 20, and at amount 2 it becomes 57.1. Hues and the other keys are copied
                // as they stand.
                if ((key.ends_with("Sat") || key.ends_with("Saturation")) && v)
                    settings.insert(key, stock::shortest_float(100 * at_amount(*v, 100, amount)));
                else
                    settings.insert(key, value);
            }
        }
    }

    // A vignette in force replaces the preset's whole group, so that its shape keys stay with the
    // amount they belong to. At amount 0 the preset's vignette is untouched.
    if (const auto v = look.finite_number("PostCropVignetteAmount"); amount > 0 && v && *v != 0) {
        drop_post_crop_vignette_keys(settings);
        for (const auto& [key, value] : look)
            if (key.starts_with("PostCropVignette")) settings.insert(key, value);
        // Must follow the loop, which has just copied the amount unscaled.
        settings.insert("PostCropVignetteAmount", stock::shortest_float(100 * at_amount(*v, 100, amount)));
    }

    for (std::string_view key : kChannelCurves) {
        const auto l = counting_curve(look, key);
        if (!l) continue;
        const auto p = counting_curve(settings, key);
        std::vector<CurvePoint> points;
        // Stacking resamples to 16 points. A look curve at full amount with no preset curve
        // beneath it skips that and keeps its own points.
        if (p || amount != 1) {
            const Spline look_spline = Spline::through_points(l->used_points());
            std::optional<Spline> preset_spline;
            if (p) preset_spline = Spline::through_points(p->used_points());
            // A null preset curve stands for the straight line.
            const auto stacked = stack_tone_curves(preset_spline ? &*preset_spline : nullptr, look_spline, amount);
            points.assign(stacked.begin(), stacked.end());
        } else {
            points.assign(l->used_points().begin(), l->used_points().end());
        }
        settings.insert(std::string(key), curve_items(points));
    }
}

// Looks up both tables and tests the profile text before it touches the settings. On any failure
// it returns early with a message, leaving the preset as it was and the profile unset.
TakenLook take_look(LightroomSettings& settings, const LookBlock& block, const TableFinder& finder) {
    TakenLook taken;
    const bool curve_usable = !block.parameters.tone_curve_points().empty();
    const auto look_table = table_data(block, "LookTable", settings, finder);
    if (!look_table) {
        taken.messages.push_back(profile_message(block, look_table.error()));
        return taken;
    }
    const auto rgb_table = table_data(block, "RGBTable", settings, finder);
    if (!rgb_table) {
        taken.messages.push_back(profile_message(block, rgb_table.error()));
        return taken;
    }
    // The views point into the strings held by look_table and rgb_table, which must outlive them.
    const auto view = [](const std::optional<std::string>& t) {
        return t ? std::optional<std::string_view>(*t) : std::nullopt;
    };
    if (*look_table || *rgb_table || curve_usable) {
        std::string xmp = write_look_profile(block, view(*look_table), view(*rgb_table), curve_usable);
        // The text is read back at once, so tables that do not parse are reported here rather than
        // when the profile is used later.
        if (const auto back = read_profile(xmp); !back) {
            taken.messages.push_back(profile_message(block, back.error()));
            return taken;
        }
        taken.profile = LookProfile{block.name, std::move(xmp)};
    } else if (block.parameters.empty()) {
        // With no table, curve or parameter, the block is little more than a name and there is
        // nothing to merge.
        taken.messages.push_back(profile_message(block, "its own file is needed"));
        return taken;
    }
    // A look made only of sliders also arrives here. It is merged like the others, but the profile
    // stays empty.
    merge_look(settings, block, taken.messages);
    taken.amount = block.amount;
    return taken;
}

}  // namespace orvan::lightroom
