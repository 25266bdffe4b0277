// The crs: settings reader: attribute and element forms, lists, nesting,
// malformed pieces, entities and the typed lookups; exiftool as the oracle
// of what a well-formed preset holds.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "edit/lightroom/lightroom.h"
#include "edit/lightroom/tests/lightroom_fixtures.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;
using lightroom::read_settings;

// Wraps the string in the value's text form. A text and a list holding the same one string are
// different values, so the comparisons below also check which form the reader chose.
LightroomValue text(std::string t) { return LightroomValue(std::move(t)); }
LightroomValue list(std::vector<std::string> items) { return LightroomValue(LightroomList(std::move(items))); }

TEST(LightroomXmp, AttributesInEitherQuoteWithSpacesAroundTheEqualsSign) {
    // The size check at the end depends on keys being read to their full length: Exposure2012x is
    // a fifth key and does not overwrite Exposure2012. The rdf:about attribute has another prefix
    // and adds nothing.
    const auto s = read_settings(
        "<rdf:Description rdf:about=\"\" crs:Exposure2012=\"+0.50\" crs:Contrast2012='-10'\n"
        "  crs:Name =  \"A &amp; B\" crs:Look=\"  padded  \" crs:Exposure2012x=\"9\"/>");
    EXPECT_EQ(*s.find("Exposure2012"), text("+0.50"));
    EXPECT_EQ(*s.find("Contrast2012"), text("-10"));
    EXPECT_EQ(s.number("Exposure2012"), 0.5f);
    EXPECT_EQ(s.number("Contrast2012"), -10.0f);
    EXPECT_EQ(*s.find("Name"), text("A & B"));
    EXPECT_EQ(*s.find("Look"), text("  padded  "));  // attribute values are not trimmed
    // Trimming happens in the lookup and not in the reader, so text and raw_text give different
    // answers for the same stored value.
    EXPECT_EQ(s.text("Look"), "padded");
    EXPECT_EQ(s.raw_text("Look"), "  padded  ");
    EXPECT_EQ(s.size(), 5u);
}

TEST(LightroomXmp, LaterOccurrenceReplacesEarlier) {
    // The three pieces are stored in text order, 1 then 2 then 3, whichever form they have.
    // Reading resumes after the closing quote or closing tag, so the key inside the closing tag is
    // not taken for another setting.
    const auto s = read_settings("crs:Tint=\"1\" <crs:Tint>2</crs:Tint> crs:Tint='3'");
    EXPECT_EQ(*s.find("Tint"), text("3"));
}

TEST(LightroomXmp, ElementContents) {
    const auto s = read_settings(
        "<crs:ToneCurvePV2012><rdf:Seq><rdf:li>0, 0</rdf:li><rdf:li/><rdf:li xml:lang=\"x\"> 128, 140 </rdf:li>"
        "<rdf:li>   </rdf:li><rdf:li>255, 255</rdf:li></rdf:Seq></crs:ToneCurvePV2012>\n"
        "<crs:Empty><rdf:Bag></rdf:Bag></crs:Empty><crs:NoItems>\n<rdf:li/>\n</crs:NoItems>"
        "<crs:Plain>  x &lt; y  </crs:Plain>"
        "<crs:Look><rdf:Description crs:Name=\"Vivid\" crs:Amount=\"0.5\"/></crs:Look>"
        "<crs:Group>\n <rdf:Description crs:Amount=\"1\"/></crs:Group>");
    // The self-closing item adds nothing, while the item of three spaces stays as an empty string
    // after trimming. That is why five items in the text give a list of four.
    EXPECT_EQ(*s.find("ToneCurvePV2012"), list({"0, 0", "128, 140", "", "255, 255"}));
    EXPECT_EQ(*s.find("Empty"), text(""));  // markup without a Name
    // An opening "<rdf:li" in the content is enough to make the value a list, even when the one
    // item closes itself and is skipped. Without it, as in Empty above, the value would be an
    // empty text.
    EXPECT_EQ(*s.find("NoItems"), list({}));
    EXPECT_EQ(*s.find("Plain"), text("x < y"));
    EXPECT_EQ(*s.find("Look"), text("Vivid"));  // the nested Name
    EXPECT_EQ(*s.find("Group"), text(""));      // nested, without a Name
    EXPECT_FALSE(s.contains("Amount"));         // nested settings stay inside
    EXPECT_EQ(s.size(), 6u);
}

TEST(LightroomXmp, NameListOfANestedElement) {
    const auto s = read_settings(
        "<crs:Look><rdf:Description><crs:Name><rdf:Alt><rdf:li xml:lang='x-default'>Vivid</rdf:li>"
        "</rdf:Alt></crs:Name></rdf:Description></crs:Look>");
    // The content of Look is searched for list items before it is treated as nested settings. The
    // item deep inside is therefore taken straight from Look's own content, and the result is a
    // list though no inner Name was looked up.
    EXPECT_EQ(*s.find("Look"), list({"Vivid"}));
}

TEST(LightroomXmp, NestingStopsAfterEightLevels) {
    // An element's content is read one level deeper than the element.
    const std::string xmp = "<crs:A><rdf:Description crs:Name='n'/></crs:A>";
    // At depth 7 the content of A is read at depth 8, which is still allowed, so the inner Name is
    // found. At depth 8 the content would be depth 9: A is kept but its Name is lost. At depth 9
    // nothing is read.
    EXPECT_EQ(*lightroom::read_settings_at(xmp, 7).find("A"), text("n"));
    EXPECT_EQ(*lightroom::read_settings_at(xmp, 8).find("A"), text(""));
    EXPECT_TRUE(lightroom::read_settings_at(xmp, 9).empty());
    EXPECT_EQ(lightroom::read_settings_at(xmp, 0), read_settings(xmp));
}

TEST(LightroomXmp, MalformedPiecesAreSkipped) {
    struct Case {
        const char* xmp;
        std::vector<std::string> keys;  // what is read
    };
    // After a piece that gives no value, reading goes on right behind its key, so a later good
    // setting survives. In "<crs:A </crs:A>>x" the first ">" belongs to the closing tag, which
    // therefore begins before the opening tag ends, and A is dropped. In the case after it, A has
    // no equals sign and B no closing quote.
    const Case cases[] = {
        {"<crs:A>unclosed <crs:B>2</crs:B>", {"B"}},
        {"<crs:A/><crs:B>2</crs:B>", {"B"}},
        {"<crs:A crs:B=\"1\"/>", {"B"}},  // the element's own attributes are still read
        {"<crs:A <crs:B>2</crs:B>", {"B"}},  // A is unclosed; B is read from right after A's name
        {"<crs:A </crs:A>>x", {}},
        {"crs:A \"1\" crs:B='2", {}},
        {"crs:=\"1\" crs:A=\"1\"", {"A"}},
        {"<crs:>x</crs:> crs:A = '1'", {"A"}},
        {"crs:A=\"1", {}},
        {"crs:A=", {}},
        {"crs:", {}},
    };
    for (const Case& c : cases) {
        const auto s = read_settings(c.xmp);
        std::vector<std::string> keys;
        // No case yields more than one key, so the order in which the settings are walked does not
        // matter here.
        for (const auto& [k, v] : s) keys.push_back(k);
        EXPECT_EQ(keys, c.keys) << c.xmp;
    }
}

TEST(LightroomXmp, MalformedTextReadsInOnePass) {
    // Many unclosed elements and attributes of distinct keys: a reader that
    // searched the rest of the text for each would not finish.
    std::string xmp;
    // The text grows to 8 MiB. The K and R elements have no closing tag, and a Q value runs on to
    // the quote that opens the next Q, so every second Q is swallowed into the value before it.
    for (int i = 0; xmp.size() < (std::size_t{8} << 20); ++i) {
        const std::string n = std::to_string(i);
        xmp += "<crs:K" + n + " crs:Q" + n + "=\"x <crs:R" + n + ">";
    }
    // A valid element at the far end shows that the reader gets through the malformed part. It is
    // found whether the last Q is swallowed by the one before or is left without a closing quote.
    xmp += "<crs:Last>1</crs:Last>";
    const auto s = read_settings(xmp);
    EXPECT_EQ(s.text("Last"), "1");
    // The value of Q0 starts after its own quote and ends at the quote after "crs:Q1=", taking the
    // tags between as plain text.
    EXPECT_EQ(s.text("Q0"), "x <crs:R0>" + std::string("<crs:K1 crs:Q1="));
}

TEST(LightroomXmp, Entities) {
    // Input that is not a known entity or a valid code comes back unchanged. A capital X does not
    // announce hex, so "X41" fails as a decimal number; D800 is a surrogate and 110000 lies past
    // the last code point. "&amp;lt;" gives "&lt;" because decoded output is not decoded again.
    const std::pair<const char*, const char*> cases[] = {
        {"&lt;&gt;&amp;&quot;&apos;", "<>&\"'"},
        {"&#x41;&#65;&#X41;", "AA&#X41;"},
        {"&#x+41;&#+65;&#xe9;&#x1F600;", "AA\u00e9\U0001F600"},
        {"&nbsp;&#xD800;&#x110000;&#4294967296;&#;&;&#x;", "&nbsp;&#xD800;&#x110000;&#4294967296;&#;&;&#x;"},
        {"AT&T", "AT&T"},
        {"&#x0000041;", "A"},                // a body of 9 bytes
        {"&#x00000041;", "&#x00000041;"},    // the first ";" is 11 bytes on
        {"a & b; &amp;", "a & b; &"},
        {"&amp;lt;", "&lt;"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(lightroom::decode_entities(in), out) << in;
}

TEST(LightroomXmp, EscapeReadsBack) {
    const std::string t = "a<b & c>\"d' &amp;";
    // The apostrophe stays as it is, since push_attribute puts values between double quotes.
    EXPECT_EQ(lightroom::escape_xml(t), "a&lt;b &amp; c&gt;&quot;d' &amp;amp;");
    EXPECT_EQ(lightroom::decode_entities(lightroom::escape_xml(t)), t);
    // The tag is left open on purpose of the check: the attribute form is recognised by key,
    // equals sign and quotes, and needs no ">" after it.
    std::string out = "<tag";
    lightroom::push_attribute(out, "Name", "x\"y");
    EXPECT_EQ(out, "<tag\n   crs:Name=\"x&quot;y\"");
    EXPECT_EQ(read_settings(out).text("Name"), "x\"y");
}

TEST(LightroomXmp, Lookups) {
    LightroomSettings s;
    // The value is made of a no-break space, an ordinary space and a tab. Trimming removes all
    // three, so text reports nothing while raw_text still gives the stored string.
    s.insert("Spaces", text("\u00a0 \t"));
    s.insert("EmptyList", list({}));
    // Lookups of a single value use the first item of a list. Here " 7 " is trimmed to "7" and the
    // 8 is not looked at.
    s.insert("List", list({" 7 ", "8"}));
    s.insert("One", text("1"));
    EXPECT_EQ(s.text("Spaces"), std::nullopt);
    EXPECT_EQ(s.raw_text("Spaces"), "\u00a0 \t");
    EXPECT_EQ(s.text("EmptyList"), std::nullopt);
    EXPECT_EQ(s.raw_text("EmptyList"), std::nullopt);
    EXPECT_EQ(s.text("List"), "7");
    EXPECT_EQ(s.number("List"), 7.0f);
    EXPECT_EQ(s.text("Missing"), std::nullopt);

    // Leading plus signs are dropped before parsing, however many there are, so "+-2" becomes
    // "-2". In "-+2" the plus is not leading and the number is refused. A value too large for a
    // float, such as 1e39, reads as infinity and not as missing.
    const std::pair<const char*, std::optional<float>> numbers[] = {
        {"+0.50", 0.5f}, {"++1", 1.0f}, {"+-2", -2.0f}, {"-+2", std::nullopt}, {" 5. ", 5.0f},
        {".25", 0.25f}, {".", std::nullopt}, {"1e3", 1000.0f}, {"1E-1", 0.1f}, {"1e", std::nullopt},
        {"1,000", std::nullopt}, {"1 2", std::nullopt}, {"5px", std::nullopt}, {"", std::nullopt},
        {"0x10", std::nullopt}, {"\u2003-3\u2003", -3.0f}, {"1e39", INFINITY}, {"-Infinity", -INFINITY},
    };
    for (const auto& [t, want] : numbers) {
        s.insert("N", text(t));
        EXPECT_EQ(s.number("N"), want) << t;
    }
    // NaN needs its own check because it does not compare equal to itself. number lets NaN and
    // infinity through, and finite_number turns both into a missing value.
    s.insert("N", text("NaN"));
    ASSERT_TRUE(s.number("N"));
    EXPECT_TRUE(std::isnan(*s.number("N")));
    EXPECT_EQ(s.finite_number("N"), std::nullopt);
    s.insert("N", text("inf"));
    EXPECT_EQ(s.number("N"), INFINITY);
    EXPECT_EQ(s.finite_number("N"), std::nullopt);

    // The comparison is with the trimmed text "1", not with a number, so "1.0" and "true" count as
    // off. A blank value is missing, which is different from off.
    const std::pair<const char*, std::optional<float>> flags[] = {
        {"1", 1.0f}, {" 1 ", 1.0f}, {"true", 0.0f}, {"1.0", 0.0f}, {"0", 0.0f}, {"  ", std::nullopt}};
    for (const auto& [t, want] : flags) {
        s.insert("F", text(t));
        EXPECT_EQ(s.flag("F"), want) << t;
    }
    EXPECT_EQ(s.flag("Missing"), std::nullopt);
}

TEST(LightroomXmp, Toning) {
    // A key counts when its prefix, its suffix and its value all fit. The hue of 40 lacks a
    // fitting suffix, Saturation lacks the prefix, and "dark" is not a number. NaN counts, because
    // NaN differs from zero.
    const std::pair<std::vector<std::pair<const char*, const char*>>, bool> cases[] = {
        {{}, false},
        {{{"SplitToningShadowSaturation", "0"}, {"ColorGradeMidtoneHue", "40"}}, false},
        {{{"SplitToningShadowSaturation", "20"}}, true},
        {{{"ColorGradeMidtoneSat", "-5"}}, true},
        {{{"ColorGradeGlobalLum", "NaN"}}, true},
        {{{"ColorGradeGlobalLum", "dark"}}, false},
        {{{"Saturation", "50"}, {"ColorGradeSaturationX", "5"}}, false},
    };
    for (const auto& [keys, want] : cases) {
        LightroomSettings s;
        for (const auto& [k, v] : keys) s.insert(k, text(v));
        // The first case has no keys, so the message must not reach for keys[0].
        EXPECT_EQ(s.has_toning(), want) << (keys.empty() ? "" : keys[0].first);
    }
}

TEST(LightroomXmp, ElementTextOfTheFirstMatchingElement) {
    const std::string xmp =
        "<crs:LookTable>no</crs:LookTable><crs:Look\n a=\"1\"><x/>inner</crs:Look><crs:Look>second</crs:Look>";
    // LookTable comes first and starts with the same letters, but the character after "Look" must
    // end the name. The line break does so here. The markup inside is returned as written.
    EXPECT_EQ(lightroom::element_text(xmp, "Look"), "<x/>inner");
    EXPECT_EQ(lightroom::element_text(xmp, "LookTable"), "no");
    EXPECT_EQ(lightroom::element_text("<crs:Look/>", "Look"), std::nullopt);
    // The first element with the right name decides. It closes itself, so the answer is nothing,
    // although a later Look has content.
    EXPECT_EQ(lightroom::element_text("<crs:Look a='1'/><crs:Look>x</crs:Look>", "Look"), std::nullopt);
    EXPECT_EQ(lightroom::element_text("<crs:Look>open", "Look"), std::nullopt);
    EXPECT_EQ(lightroom::element_text("<crs:Look", "Look"), std::nullopt);
    EXPECT_EQ(lightroom::element_text("<crs:Looks>a</crs:Looks><crs:Look>b</crs:Look>", "Look"), "b");
}

// exiftool writes a preset; it and our reader must agree on every key.
class LightroomXmpOracle : public lightroom_fixtures::LightroomFixtures {};

TEST_F(LightroomXmpOracle, ExiftoolAndTheReaderAgreeKeyForKey) {
    // The "+=" arguments add items to the tone curve, which makes a list of three. The name with
    // "&" and "<" makes exiftool write entities, so decoding is compared too.
    const fs::path preset = exiftool_xmp(
        "preset.xmp",
        {"-XMP-crs:Exposure2012=+0.50", "-XMP-crs:Contrast2012=-10", "-XMP-crs:Name=Faded & <warm>",
         "-XMP-crs:PresetType=Normal", "-XMP-crs:ToneCurvePV2012=0, 0", "-XMP-crs:ToneCurvePV2012+=128, 140",
         "-XMP-crs:ToneCurvePV2012+=255, 255", "-XMP-crs:ConvertToGrayscale=True", "-XMP-crs:AutoLateralCA=1",
         "-XMP-crs:WhiteBalance=Custom", "-XMP-crs:IncrementalTint=+12", "-XMP-crs:HueAdjustmentRed=-30",
         "-XMP-crs:SplitToningShadowHue=40", "-XMP-crs:SplitToningShadowSaturation=25",
         "-XMP-crs:PostCropVignetteAmount=-20", "-XMP-crs:GrainSize=25", "-XMP-crs:CameraProfile=Adobe Color",
         "-XMP-crs:CurveRefineSaturation=100", "-XMP-crs:PointColors=2.5, 0.5, 0.5, 0.1, 0, 0, 0.5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0",
         "-XMP-crs:ColorVariance=0.25", "-XMP-crs:ColorGradeShadowHue=200", "-XMP-crs:Texture=+15"});
    const nlohmann::json oracle = exiftool_crs(preset);
    const LightroomSettings ours = read_settings(read(preset));
    // Twenty tags are set, and SourceFile makes 21 entries. Without this check an almost empty
    // answer could pass the loop below.
    ASSERT_GT(oracle.size(), 20u) << oracle.dump();
    std::size_t matched = 0;
    for (const auto& [key, value] : oracle.items()) {
        // SourceFile is exiftool's own entry for the path of the file and is not a setting.
        if (key == "SourceFile") continue;
        ++matched;
        const LightroomValue* v = ours.find(key);
        ASSERT_NE(v, nullptr) << key;
        if (value.is_array()) {
            // The form is asserted before std::get, which throws when the value is a text.
            ASSERT_TRUE(std::holds_alternative<LightroomList>(*v)) << key;
            const auto& items = std::get<LightroomList>(*v);
            ASSERT_EQ(items.size(), value.size()) << key;
            for (std::size_t i = 0; i < items.size(); ++i) {
                // The type of the JSON value picks the comparison: numbers are compared as floats,
                // so that a different spelling of the same number does not fail.
                if (value[i].is_number())
                    EXPECT_EQ(lightroom_fixtures::number_of(items[i]), value[i].get<float>()) << key;
                else
                    EXPECT_EQ(items[i], value[i].get<std::string>()) << key;
            }
        } else if (value.is_number()) {
            EXPECT_EQ(ours.number(key), value.get<float>()) << key;
        } else if (value.is_boolean()) {  // exiftool's JSON form of True and False
            EXPECT_EQ(ours.text(key), value.get<bool>() ? "True" : "False") << key;
        } else {
            EXPECT_EQ(ours.text(key), value.get<std::string>()) << key;
        }
    }
    // The loop shows that exiftool's keys are found by the reader. Equal counts then show the
    // other direction, that the reader has no extra key.
    EXPECT_EQ(matched, ours.size());  // and no key exiftool does not see
}

}  // namespace
}  // namespace orvan
