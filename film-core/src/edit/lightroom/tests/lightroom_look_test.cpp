// A preset's look block: the look-profile XMP it becomes (checked by
// xmllint and read back) and its settings merged at the look's amount.

#include <gtest/gtest.h>

#include "edit/lightroom/import.h"
#include "edit/lightroom/tests/lightroom_fixtures.h"
#include "edit/stages/curves.h"
#include "film/stock_file.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;
using Keys = std::vector<std::pair<std::string, std::string>>;
using Notes = std::vector<std::string>;
using Items = std::vector<std::string>;

// Thirty-two hexadecimal digits, the length a table identifier must have. TablesThatCannotBeHad
// drops the last digit to get the "damaged" answer and uses this one whole to get past that check.
constexpr const char* kId = "00112233445566778899aabbccddeeff";

// Inserts each pair as a text value. Curves are lists, not text, so the tests that need one insert
// a LightroomList themselves.
LightroomSettings settings_of(const Keys& keys) {
    LightroomSettings s;
    for (const auto& [k, v] : keys) s.insert(k, v);
    return s;
}

// Builds a look block without reading any XMP. The default name matters: it is the "Mood" that the
// expected messages quote, as in "Profile: Mood's white balance".
LookBlock look(const Keys& parameters, float amount = 1, std::string name = "Mood") {
    return {std::move(name), "UUID-1", settings_of(parameters), amount};
}

// The preset's settings after merging the look, and the messages.
struct Merged {
    LightroomSettings settings;
    Notes messages;
};
// Runs merge_look on a copy of the preset's settings, which it changes in place, while what it
// could not take over is appended to the messages.
Merged merged(const Keys& preset, const LookBlock& block) {
    Merged m{settings_of(preset), {}};
    lightroom::merge_look(m.settings, block, m.messages);
    return m;
}

// Returns an owned copy of the text, so the result does not depend on the settings object. Several
// tests call this on the settings of a temporary Merged. A missing key gives nullopt, which is
// different from an empty text.
std::optional<std::string> text_of(const LightroomSettings& s, const char* key) {
    const auto t = s.text(key);
    return t ? std::optional<std::string>(*t) : std::nullopt;
}

// Numeric keys add up: the look's value, scaled by the amount, goes on top of the preset's value,
// and the sum is held to the key's scale. Exposure 0.5 with a look of 1 gives 1.5, and 3 with 4
// gives 5 rather than 7.
TEST(LightroomMerge, ScaledKeys) {
    struct Case {
        const char* key;
        const char* look;
        float amount;
        // Nullopt leaves the key out of the preset altogether, which is not the same case as a
        // preset value of 0 or one that cannot be read.
        std::optional<const char*> preset;
        std::optional<std::string> want;
    };
    // Above amount 1 the scaling is no plain product. A look value of 50 at amount 2 adds
    // 66.66667, not 100, so with the preset's 10 the sum is 76.66667; a look value of 100 stays
    // 100.
    const Case cases[] = {
        {"Exposure2012", "1", 1, "0.5", "1.5"},
        {"Exposure2012", "4", 1, "3", "5"},       // held to the scale
        {"Exposure2012", "-4", 1, "-3", "-5"},
        {"Contrast2012", "40", 0.5f, std::nullopt, "20"},
        {"Contrast2012", "50", 2, "10", "76.66667"},  // t 0.5, a 1 / 1.5
        {"Contrast2012", "100", 2, std::nullopt, "100"},
        {"Contrast2012", "30", 0, "250", "100"},  // at 0 the preset's own value, held
        {"Contrast2012", "30", 0, std::nullopt, "0"},
        {"Contrast2012", "0", 1, "15", "15"},     // a look value of 0 leaves the key alone
        {"Contrast2012", "much", 1, "15", "15"},
        {"Contrast2012", "20", 1, "lots", "20"},  // a preset value that is no number counts as 0
        {"HueAdjustmentAqua", "-20", 1, "5", "-15"},
        {"GrayMixerMagenta", "10", 1, std::nullopt, "10"},
        {"IncrementalTint", "10", 1, std::nullopt, "10"},
    };
    for (const Case& c : cases) {
        Keys preset;
        if (c.preset) preset.push_back({c.key, *c.preset});
        const Merged m = merged(preset, look({{c.key, c.look}}, c.amount));
        // The comparison is between texts, so it also fixes how numbers are written: "5" without
        // decimals and "76.66667" in the shortest form.
        EXPECT_EQ(text_of(m.settings, c.key), c.want) << c.key << " " << c.look << " at " << c.amount;
        // Values that were held to the scale or could not be read are dealt with silently; they
        // give no message.
        EXPECT_TRUE(m.messages.empty());
    }
}

// These keys do not add up. A shadow split is taken from the look where the preset has none, the
// grey switch is taken over whatever the amount, and toning is taken or left as one group.
TEST(LightroomMerge, SplitsGreyAndToning) {
    // The preset's own split of 20 stands. Adding or replacing would give 50 or 30.
    EXPECT_EQ(text_of(merged({{"ParametricShadowSplit", "20"}}, look({{"ParametricShadowSplit", "30"}})).settings,
                      "ParametricShadowSplit"),
              "20");
    EXPECT_EQ(text_of(merged({}, look({{"ParametricShadowSplit", "30"}})).settings, "ParametricShadowSplit"), "30");
    // Checked at amount 0 on purpose: the switch has no half way, so even there the look's True
    // replaces the preset's False.
    EXPECT_EQ(text_of(merged({{"ConvertToGrayscale", "False"}}, look({{"ConvertToGrayscale", "True"}}, 0)).settings,
                      "ConvertToGrayscale"),
              "True");

    // The preset has a balance and a blending but no toning saturation, so the look's toning goes
    // in and the preset's leftovers of the group go out. Mixed with the look's colours they would
    // change its toning.
    const Merged toned = merged({{"SplitToningBalance", "10"}, {"ColorGradeBlending", "50"}, {"Saturation", "5"}},
                                look({{"SplitToningShadowSaturation", "40"}, {"SplitToningShadowHue", "200"}}, 0.5f));
    // The saturation follows the amount, 40 × 0.5 = 20, while the hue below is an angle and is
    // copied as it is.
    EXPECT_EQ(text_of(toned.settings, "SplitToningShadowSaturation"), "20");
    EXPECT_EQ(text_of(toned.settings, "SplitToningShadowHue"), "200");
    EXPECT_FALSE(toned.settings.contains("SplitToningBalance"));
    EXPECT_FALSE(toned.settings.contains("ColorGradeBlending"));
    // Saturation is not part of the toning group although its name resembles those keys, so it
    // must survive the clearing.
    EXPECT_EQ(text_of(toned.settings, "Saturation"), "5");

    // Here both sides tone. Two tonings cannot be added, so the preset keeps its 10 and the look's
    // is reported as not taken over.
    const Merged both = merged({{"ColorGradeMidtoneSat", "10"}}, look({{"ColorGradeMidtoneSat", "30"}}));
    EXPECT_EQ(both.messages, Notes{"Profile: Mood's split toning"});
    EXPECT_EQ(text_of(both.settings, "ColorGradeMidtoneSat"), "10");

    // At amount 0 the look's toning has no effect, so the group must not be cleared for it: the
    // preset's balance stays and no key of the look is written.
    const Merged at_zero = merged({{"SplitToningBalance", "10"}}, look({{"ColorGradeMidtoneSat", "30"}}, 0));
    EXPECT_EQ(text_of(at_zero.settings, "SplitToningBalance"), "10");
    EXPECT_FALSE(at_zero.settings.contains("ColorGradeMidtoneSat"));
}

// The look's vignette replaces the preset's as a group. The amount becomes -40 × 0.5 = -20, where
// adding would give -30, the style is copied unscaled, and the preset's feather goes because it
// belonged to the replaced vignette.
TEST(LightroomMerge, Vignette) {
    const Keys preset = {{"PostCropVignetteAmount", "-10"}, {"PostCropVignetteFeather", "20"}};
    const Merged m = merged(preset, look({{"PostCropVignetteAmount", "-40"}, {"PostCropVignetteStyle", "2"}}, 0.5f));
    EXPECT_EQ(text_of(m.settings, "PostCropVignetteAmount"), "-20");
    EXPECT_EQ(text_of(m.settings, "PostCropVignetteStyle"), "2");
    EXPECT_FALSE(m.settings.contains("PostCropVignetteFeather"));
    // At amount 0 nothing is replaced, and the whole settings are compared so that a lost feather
    // would show up too.
    const Merged none = merged(preset, look({{"PostCropVignetteAmount", "-40"}}, 0));
    EXPECT_EQ(none.settings, settings_of(preset));
}

TEST(LightroomMerge, ChannelCurves) {
    // Merges a look that holds just a red curve and returns the red curve that results. A missing
    // key comes back as an empty list, so Items{} below means that no curve was written.
    const auto with_red = [](Items items, float amount, std::optional<Items> preset = std::nullopt) {
        LookBlock b = look({}, amount);
        b.parameters.insert("ToneCurvePV2012Red", LightroomList(std::move(items)));
        LightroomSettings s;
        if (preset) s.insert("ToneCurvePV2012Red", LightroomList(std::move(*preset)));
        Notes notes;
        lightroom::merge_look(s, b, notes);
        const LightroomList* l = s.list("ToneCurvePV2012Red");
        return l ? *l : Items{};
    };
    const Items curve = {"0, 0", "128, 150", "255, 255"};
    // At full amount with no curve in the preset the look's items pass through word for word,
    // without resampling.
    EXPECT_EQ(with_red(curve, 1), curve);
    EXPECT_EQ(with_red({"0, 0", "255, 255"}, 1), Items{});  // the identity changes nothing
    // A single point is no curve, so nothing is written here, and in the next check the preset's
    // curve stays as it was.
    EXPECT_EQ(with_red({"0, 10"}, 1), Items{});
    EXPECT_EQ(with_red({"0, 10"}, 1, Items{"0, 5", "255, 250"}), (Items{"0, 5", "255, 250"}));

    // Half way between the identity and the look's curve, at 16 points.
    const Items half = with_red(curve, 0.5f);
    ASSERT_EQ(half.size(), 16u);
    const PointCurve h = lightroom::curve_from_items(half);
    const PointCurve full = lightroom::curve_from_items(curve);
    // The expected values are worked out from the look's own spline, built from the same points
    // the merge reads, rather than from a table of stored numbers.
    const Spline look_spline = Spline::through_points(full.used_points());
    for (std::size_t i = 0; i < 16; ++i) {
        const float x = static_cast<float>(i) / 15.0f;
        EXPECT_NEAR(h.points[i].x, x, 1e-6);
        // The look's curve is held to 0..1 before it is mixed with the identity. If it gives 0.7
        // at x 0.5, half the amount gives 0.5 + (0.7 - 0.5) × 0.5 = 0.6.
        EXPECT_NEAR(h.points[i].y, x + (std::clamp(look_spline.at(x), 0.0f, 1.0f) - x) * 0.5f, 1e-6);
    }
    // With a preset curve of its own, the look's curve comes after it.
    const Items stacked = with_red(curve, 1, Items{"0, 40", "255, 215"});
    // Two curves applied in turn cannot be written with the points of either, so the result is
    // sampled at 16 points even at amount 1.
    ASSERT_EQ(stacked.size(), 16u);
    // The first point shows the order. At x 0 the preset gives 40/255 and the look's curve is read
    // there; the other way round the look would give 0 first and the item would be "0, 40".
    EXPECT_EQ(stacked.front(), "0, " + stock::shortest_float(std::clamp(look_spline.at(40 / 255.0f), 0.0f, 1.0f) * 255));
}

// A look brings its white balance as a shift. Where the preset sets a valid temperature of its
// own, that one wins and the shift is dropped with a message; otherwise the shift is merged like
// other numeric keys.
TEST(LightroomMerge, WhiteBalanceOfThePresetIsKept) {
    struct Case {
        Keys preset;
        float amount;
        std::optional<std::string> incremental;  // IncrementalTemperature after the merge
        Notes messages;
    };
    // The look's shift is 20 in each case. "As Shot" makes the preset's 6500 count for nothing, so
    // the shift goes in; a preset with a shift of its own gets the sum, 5 + 20 = 25. At amount 0
    // nothing is lost, so there is no message.
    const Case cases[] = {
        {{{"Temperature", "6500"}}, 1, std::nullopt, {"Profile: Mood's white balance"}},
        {{{"Temperature", "6500"}, {"WhiteBalance", "Custom"}}, 0, std::nullopt, {}},
        {{{"Temperature", "6500"}, {"WhiteBalance", "As Shot"}}, 1, "20", {}},
        {{{"Temperature", "6500"}, {"IncrementalTemperature", "5"}}, 1, "25", {}},
        {{{"Temperature", "0"}}, 1, "20", {}},
        {{{"Temperature", "+8"}}, 1, "20", {}},  // no temperature Lightroom accepts
        {{}, 1, "20", {}},
    };
    for (const Case& c : cases) {
        const Merged m = merged(c.preset, look({{"IncrementalTemperature", "20"}}, c.amount));
        EXPECT_EQ(text_of(m.settings, "IncrementalTemperature"), c.incremental) << c.preset.size();
        EXPECT_EQ(m.messages, c.messages) << c.preset.size();
        // The conversion then reads the preset's own white balance.
        EditParams e;
        Notes notes;
        lightroom::convert_colour(m.settings, e, notes);
        // This picks the cases where the preset's 6500 won. They must convert to the same
        // temperature at amount 1 and at amount 0, since the look had no part in it.
        if (!c.incremental && !c.preset.empty()) {
            EXPECT_NEAR(e.temperature, 0.5709f, 1e-4);
        }
    }
    // Tint the same way, independently of the temperature.
    const Merged tint = merged({{"Tint", "30"}, {"IncrementalTemperature", "0"}},
                               look({{"IncrementalTint", "20"}, {"IncrementalTemperature", "20"}}));
    // The preset's Tint keeps out the look's tint shift, but its temperature is itself a shift, so
    // that one still adds up: 0 + 20 = 20. One message covers the white balance.
    EXPECT_FALSE(tint.settings.contains("IncrementalTint"));
    EXPECT_EQ(text_of(tint.settings, "IncrementalTemperature"), "20");
    EXPECT_EQ(tint.messages, Notes{"Profile: Mood's white balance"});
}

// A preset that is itself a look profile is not merged with its own values, which would count them
// twice: at 0.5 the exposure would become 0.75 and the contrast 30. The merge just removes nine
// keys and leaves the rest unscaled.
TEST(LightroomMerge, ALookProfileFileLosesNineKeysAndKeepsTheRest) {
    Keys preset = {{"PresetType", "Look"}, {"Exposure2012", "0.5"}, {"Contrast2012", "20"}};
    for (const char* k : {"ToneCurvePV2012", "CameraProfile", "Sharpness", "SharpenRadius", "SharpenDetail",
                          "SharpenEdgeMasking", "GrainAmount", "GrainSize", "GrainFrequency"})
        preset.push_back({k, "1"});
    LightroomSettings s = settings_of(preset);
    Notes notes;
    // The block holds a copy of the same settings, made before the merge starts to remove keys
    // from s.
    lightroom::merge_look(s, LookBlock{"Profile", "", s, 0.5f}, notes);
    EXPECT_EQ(s, settings_of({{"PresetType", "Look"}, {"Exposure2012", "0.5"}, {"Contrast2012", "20"}}));
}

// Runs take_look and checks the profile text it writes with a second XML reader besides the
// library's own.
class LightroomTakeLook : public lightroom_fixtures::LightroomFixtures {
  protected:
    // xmllint accepts the text as well-formed XML.
    void expect_well_formed(const std::string& xmp) {
        const fs::path f = write("look.xmp", xmp);
        // With --noout xmllint prints no document, so the output shown on failure is its error
        // text. The XMP itself is cut to 2000 characters there because tables can make it long.
        const auto r = testing_tools::run("xmllint --noout " + testing_tools::quoted(f), true);
        EXPECT_EQ(r.code, 0) << r.out << xmp.substr(0, 2000);
    }
    // The default is an empty finder, which stands for having no other file to search for a table.
    lightroom::TakenLook take(LightroomSettings& s, const LookBlock& b,
                              const lightroom::TableFinder& finder = {}) {
        return lightroom::take_look(s, b, finder);
    }
};

// When a table the look names cannot be found, take_look gives up as a whole: a message with the
// reason, no profile, no amount and no change to the settings.
TEST_F(LightroomTakeLook, TablesThatCannotBeHad) {
    struct Case {
        const char* id;
        std::string reason;
    };
    // The first identifier has 31 digits and is refused for its form. The second is well formed,
    // but neither the block, the settings nor a finder has its table.
    for (const Case& c : {Case{"00112233445566778899aabbccddeef", "damaged"}, Case{kId, "its own file is needed"}}) {
        LightroomSettings s = settings_of({{"Exposure2012", "0.5"}});
        const LightroomSettings before = s;
        const auto taken = take(s, look({{"LookTable", c.id}, {"Exposure2012", "1"}}));
        EXPECT_EQ(taken.messages, Notes{"Profile: Mood (" + c.reason + ")"});
        EXPECT_FALSE(taken.profile);
        EXPECT_FALSE(taken.amount);
        // The look's exposure of 1 must not be merged either. A look taken by halves would give a
        // picture that is neither the preset's nor the look's.
        EXPECT_EQ(s, before);
    }
    LightroomSettings s;
    // A look with no tables, no curve and no settings has nothing to apply, so it is reported like
    // one whose table is missing.
    const auto empty = take(s, look({}));
    EXPECT_EQ(empty.messages, Notes{"Profile: Mood (its own file is needed)"});
    // Plain settings need no profile. They are merged straight into the preset, 1 × 0.5 = "0.5",
    // and the amount is still returned.
    const auto parameters_only = take(s, look({{"Exposure2012", "1"}}, 0.5f));
    EXPECT_TRUE(parameters_only.messages.empty());
    EXPECT_FALSE(parameters_only.profile);
    EXPECT_EQ(parameters_only.amount, 0.5f);
    EXPECT_EQ(s.text("Exposure2012"), "0.5");
}

TEST_F(LightroomTakeLook, ACurveOnlyLookBecomesAProfile) {
    // The name holds an ampersand, quotes and angle brackets, each of which would break the XML if
    // written unescaped.
    LookBlock b = look({}, 1, "Soft & \"warm\" <1>");
    b.parameters.insert("ToneCurvePV2012", LightroomList{"0, 20", "255, 235"});
    LightroomSettings s;
    const auto taken = take(s, b);
    ASSERT_TRUE(taken.profile) << (taken.messages.empty() ? "" : taken.messages[0]);
    EXPECT_EQ(taken.profile->name, b.name);
    const std::string& x = taken.profile->xmp;
    // The text is compared whole, so any change to the writer's layout, order of attributes or
    // escaping has to be made here too.
    EXPECT_EQ(x,
              "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
              " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
              "  <rdf:Description rdf:about=\"\" xmlns:crs=\"http://ns.adobe.com/camera-raw-settings/1.0/\"\n"
              "   crs:PresetType=\"Look\"\n"
              "   crs:UUID=\"UUID-1\"\n"
              "   crs:SupportsAmount=\"True\">\n"
              "   <crs:Name><rdf:Alt><rdf:li xml:lang=\"x-default\">Soft &amp; &quot;warm&quot; &lt;1&gt;</rdf:li>"
              "</rdf:Alt></crs:Name>\n"
              "   <crs:ToneCurvePV2012><rdf:Seq><rdf:li>0, 20</rdf:li><rdf:li>255, 235</rdf:li></rdf:Seq>"
              "</crs:ToneCurvePV2012>\n"
              "  </rdf:Description>\n"
              " </rdf:RDF>\n"
              "</x:xmpmeta>\n");
    expect_well_formed(x);
    // Reading the profile back must undo the escaping and find the curve again.
    const auto back = lightroom::read_profile(x);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->name, b.name);
    EXPECT_TRUE(back->curve());
    // The amount travels beside the profile; the text above declares support for an amount but
    // does not hold its value.
    EXPECT_EQ(taken.amount, 1);
}

// The look's two tables come from different places, one from the block itself and one through the
// finder, and both must end up inside the written profile so that it can be read without any other
// file.
TEST_F(LightroomTakeLook, TablesTravelInTheProfileFromAnyFile) {
    const std::string rgb = table_text({{"kind", "rgb"}, {"size", 3}, {"map", "invert_red"}});
    const std::string lut = table_text({{"kind", "look"}, {"divisions", {4, 2, 2}}});
    const std::string look_id = std::string(kId), rgb_id = "FFEEDDCCBBAA99887766554433221100";
    LookBlock b = look({{"LookTable", look_id}, {"RGBTable", rgb_id}, {"RGBTableAmount", " 0.7 "},
                        {"Table_" + look_id, lut}});
    b.parameters.insert("ToneCurvePV2012", LightroomList{"0, 0", "255, 255"});  // the identity: not written
    int asked = 0;
    // Answers with XMP text, not with the bare table, so take_look still has to pick the Table_
    // key out of it. The comparison is exact, so the identifier must arrive with its capital
    // letters kept.
    const lightroom::TableFinder finder = [&](std::string_view id) -> std::optional<std::string> {
        ++asked;
        if (id != rgb_id) return std::nullopt;
        return "<rdf:Description crs:Table_" + rgb_id + "=\"" + rgb + "\"/>";
    };
    LightroomSettings s;
    const auto taken = take(s, b, finder);
    ASSERT_TRUE(taken.profile) << (taken.messages.empty() ? "" : taken.messages[0]);
    // One question for two tables: the look table is already in the block, so the finder is not
    // asked for it.
    EXPECT_EQ(asked, 1);
    const std::string& x = taken.profile->xmp;
    expect_well_formed(x);
    // An identity curve would have no effect, so the profile leaves it out.
    EXPECT_EQ(x.find("ToneCurvePV2012"), std::string::npos);
    const LightroomSettings written = lightroom::read_settings(x);
    EXPECT_EQ(written.text("LookTable"), look_id);
    EXPECT_EQ(written.text("RGBTable"), rgb_id);
    // The table's text is compared character by character, as any change to it would damage the
    // data.
    EXPECT_EQ(written.raw_text("Table_" + rgb_id), rgb);
    // The amount was given as " 0.7 " and is written without the spaces.
    EXPECT_EQ(written.text("RGBTableAmount"), "0.7");
    const auto back = lightroom::read_profile(x);
    ASSERT_TRUE(back) << back.error();
    EXPECT_TRUE(back->look());
    ASSERT_TRUE(back->rgb());
    EXPECT_FLOAT_EQ(back->rgb()->amount, 0.7f);
}

// The table is found, this time in the preset's own settings, but the profile made from it cannot
// be read. The reader's reason goes into the message, and the settings are left alone: the
// exposure stays 1 instead of becoming 3.
TEST_F(LightroomTakeLook, AProfileThatDoesNotReadBackIsNamed) {
    const std::string broken = table_text({{"kind", "rgb"}, {"size", 3}, {"dims", 2}});
    LightroomSettings s = settings_of({{"Table_" + std::string(kId), broken}, {"Exposure2012", "1"}});
    const LightroomSettings before = s;
    const auto taken = take(s, look({{"RGBTable", kId}, {"Exposure2012", "2"}}));
    EXPECT_EQ(taken.messages, Notes{"Profile: Mood (a 2-dimensional RGB table)"});
    EXPECT_FALSE(taken.profile);
    EXPECT_EQ(s, before);
}

}  // namespace
}  // namespace orvan
