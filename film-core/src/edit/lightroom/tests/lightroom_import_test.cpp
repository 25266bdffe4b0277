// Presets imported as looks: names, descriptions, the not-carried list and
// a preset with its look profile written by exiftool, whose profile saves
// and loads as a LUT.

#include <gtest/gtest.h>

#include "edit/lightroom/import.h"
#include "edit/lightroom/tests/lightroom_fixtures.h"
#include "interchange/lut.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;
using Notes = std::vector<std::string>;

// One rdf:Description with these attributes.
std::string preset(const std::string& attributes, const std::string& content = "") {
    // The attributes and content are pasted in unescaped, so a caller has to pass text that is
    // already valid XML.
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF><rdf:Description " + attributes + ">" + content +
           "</rdf:Description></rdf:RDF></x:xmpmeta>";
}

// On failure it records the error and returns an empty import, so the calling test carries on
// without touching a missing value. The name "Fallback" shows up wherever a preset has no usable
// name of its own.
PresetImport imported(const std::string& text, const lightroom::TableFinder& finder = {}) {
    auto r = lightroom::import_preset(text, "Fallback", finder);
    EXPECT_TRUE(r) << r.error();
    return r ? std::move(*r) : PresetImport{};
}

TEST(LightroomImport, NotAPreset) {
    // Empty text, a description without any crs: setting, and crs: prefixes with no name after
    // them are all refused with the same message.
    for (const std::string& text : {std::string(), std::string("<x:xmpmeta><rdf:Description dc:title=\"x\"/>"),
                                   std::string("crs: crs:=\"1\" <crs:>")})
        EXPECT_EQ(lightroom::import_preset(text, "F", {}).error(), "not a Lightroom or Camera Raw preset");
}

TEST(LightroomImport, NameDescriptionAndGroup) {
    // A name alone is enough to count as a preset; the edit then stays at its defaults and nothing
    // is reported.
    const PresetImport only = imported(preset("crs:Name=\"Golden\""));
    EXPECT_EQ(only.name, "Golden");
    EXPECT_EQ(only.look.params, EditParams{});
    EXPECT_EQ(only.look.description, "From Lightroom");
    EXPECT_EQ(only.look.group, "From Lightroom");
    EXPECT_FALSE(only.look.stock);
    EXPECT_FALSE(only.look.lut);
    EXPECT_FALSE(only.look.camera);
    EXPECT_FALSE(only.profile);
    EXPECT_TRUE(only.not_carried.empty());
    EXPECT_EQ(imported(preset("crs:Exposure2012=\"1\"")).name, "Fallback");
    // A name made of spaces and a no-break space counts as no name, so trimming has to handle more
    // than ASCII blanks.
    EXPECT_EQ(imported(preset("crs:Name=\" \u00a0 \" crs:Exposure2012=\"1\"")).name, "Fallback");
}

TEST(LightroomImport, NotCarried) {
    struct Case {
        std::string attributes;
        Notes notes;
    };
    // Has the full nineteen numbers, so it is its hue of 7, not its length, that gets it refused.
    const std::string nineteen = "7, 0.5, 0.5, 0.1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0";
    // Old light settings are noted only when they are not 0 and no newer value such as
    // Exposure2012 is present. Profile names are trimmed first, so "Embedded " passes while
    // "Embedded2" is listed. A mask key counts by being present, even when empty, and several of
    // them give one message.
    const Case cases[] = {
        {"crs:Exposure=\"1\" crs:Contrast=\"20\" crs:FillLight=\"10\"", {"light settings from before Lightroom 4"}},
        {"crs:Exposure=\"0\"", {}},
        {"crs:Exposure=\"1\" crs:Exposure2012=\"0.5\"", {}},
        {"crs:Clarity=\"-5\"", {"light settings from before Lightroom 4"}},
        {"crs:CameraProfile=\"Adobe Standard\"", {}},
        {"crs:CameraProfile=\"Adobe Color Vivid\"", {}},
        {"crs:CameraProfile=\"Embedded \"", {}},
        {"crs:CameraProfile=\"Embedded2\"", {"Profile: Embedded2"}},
        {"crs:CameraProfile=\"Camera Neutral\"", {"Profile: Camera Neutral"}},
        {"crs:CameraProfile=\"  \"", {}},
        {"crs:GradientBasedCorrections=\"\"", {"Masks"}},
        {"crs:PaintBasedCorrections=\"x\" crs:MaskGroupBasedCorrections=\"y\"", {"Masks"}},
        {"crs:CurveRefineSaturation=\"50\" crs:ConvertToGrayscale=\"True\" crs:ToggleStyleAmount=\"0.2\"",
         {"Curve: Refine Saturation", "B&W style amount"}},
    };
    for (const Case& c : cases) EXPECT_EQ(imported(preset(c.attributes)).not_carried, c.notes) << c.attributes;

    // Two bad Point Color entries: one message. Three kinds of message: the
    // description lists them in the order of the steps.
    const PresetImport three = imported(preset(
        "crs:CameraProfile=\"Camera Neutral\" crs:Exposure=\"1\" crs:CircularGradientBasedCorrections=\"1\"",
        "<crs:PointColors><rdf:Seq><rdf:li>" + nineteen + "</rdf:li><rdf:li>1, 2</rdf:li></rdf:Seq></crs:PointColors>"));
    // The camera profile is written first in the preset but comes third here: the order comes from
    // the import's steps, not from the text.
    EXPECT_EQ(three.not_carried, (Notes{"light settings from before Lightroom 4", "Point Color",
                                        "Profile: Camera Neutral", "Masks"}));
    EXPECT_EQ(three.look.description, "From Lightroom; not carried: light settings from before Lightroom 4, "
                                      "Point Color, Profile: Camera Neutral, Masks");
}

TEST(LightroomImport, LookBlocksUnderStandardNamesAreNotListed) {
    // No table with this identifier is in the preset, and the default finder is empty, so a look
    // that needs it cannot be completed.
    const std::string table_id = "0123456789abcdef0123456789abcdef";
    const auto with_look = [&](const std::string& name) {
        return preset("crs:Exposure2012=\"0.5\"",
                      "<crs:Look><rdf:Description crs:Name=\"" + name + "\" crs:Amount=\"0.5\"><crs:Parameters>"
                      "<rdf:Description crs:LookTable=\"" + table_id +
                      "\"/></crs:Parameters></rdf:Description></crs:Look>");
    };
    // A standard name makes the import skip the whole look block: there is no message about the
    // table, and its amount of 0.5 does not reach lut_strength.
    const PresetImport standard = imported(with_look("Adobe Color"));
    EXPECT_TRUE(standard.not_carried.empty());
    EXPECT_FALSE(standard.profile);
    EXPECT_EQ(standard.look.params.lut_strength, 1);  // not taken over
    // The same block under another name does need its table, so the profile is listed together
    // with the reason it is left out.
    const PresetImport own = imported(with_look("Moody"));
    EXPECT_EQ(own.not_carried, Notes{"Profile: Moody (its own file is needed)"});
    EXPECT_EQ(own.look.description, "From Lightroom; not carried: Profile: Moody (its own file is needed)");
}

class LightroomPresetFile : public lightroom_fixtures::LightroomFixtures {};

TEST_F(LightroomPresetFile, APresetWithItsLookProfile) {
    const std::string id = "A1B2C3D4E5F60718293A4B5C6D7E8F90";
    // The table has 6 * 3 * 2 = 36 entries, all the same; the six hue divisions are looked for
    // again after the profile has been saved and loaded.
    const std::string table = table_text({{"kind", "look"}, {"divisions", {6, 3, 2}}, {"fill", {10, 1, 1}}});
    // In exiftool "+=" adds an item to a list, so the red curve is built from three arguments. The
    // identifier is also passed as the last argument, because exiftool can write the Table_ tag
    // only if the config declares it.
    const fs::path file = exiftool_xmp(
        "Warm Film.xmp",
        {"-XMP-crs:Exposure2012=+0.50", "-XMP-crs:Contrast2012=10", "-XMP-crs:IncrementalTemperature=20",
         "-XMP-crs:LookName=Warm Film", "-XMP-crs:LookAmount=0.5", "-XMP-crs:LookUUID=1234",
         "-XMP-crs:LookParametersLookTable=" + id, "-XMP-crs:LookParametersClarity2012=40",
         "-XMP-crs:LookParametersToneCurvePV2012Red=0, 0", "-XMP-crs:LookParametersToneCurvePV2012Red+=128, 150",
         "-XMP-crs:LookParametersToneCurvePV2012Red+=255, 255", "-XMP-crs:Table_" + id + "=" + table,
         "-XMP-crs:GrainAmount=25", "-XMP-crs:ConvertToGrayscale=False"},
        {id});
    const PresetImport p = imported(read(file));
    EXPECT_EQ(p.name, "Fallback");  // the preset names none: the caller's name
    EXPECT_TRUE(p.not_carried.empty()) << p.not_carried[0];
    ASSERT_TRUE(p.profile);
    EXPECT_EQ(p.profile->name, "Warm Film");
    const EditParams& e = p.look.params;
    // The look's amount becomes the strength of the LUT, and the look's own settings are scaled by
    // it as well.
    EXPECT_FLOAT_EQ(e.lut_strength, 0.5f);
    EXPECT_FLOAT_EQ(e.exposure_ev, 0.5f);
    EXPECT_FLOAT_EQ(e.clarity, 0.2f);  // the look's 40 at half
    // The preset's own contrast of 10 is not scaled by the look: 1 + 1.5 * 0.1 = 1.15.
    EXPECT_FLOAT_EQ(e.contrast, 1.15f);
    EXPECT_FLOAT_EQ(e.grain_amount, 0.25f);
    // 20 lies two fifths of the way from 0 to 50, where the temperature is 2.08.
    EXPECT_NEAR(e.temperature, 2.08f * 0.4f, 1e-5);
    EXPECT_EQ(e.curve_red.used(), 16u);  // half way to the look's red curve
    EXPECT_EQ(e.monochrome, 0);

    // The look library saves the profile as a LUT and loads it back.
    const fs::path saved = write(*lightroom::profile_file_name(p.profile->name), p.profile->xmp);
    // The profile's text is put together by the import, so an independent parser checks that it is
    // well-formed XML before it is loaded.
    EXPECT_EQ(testing_tools::run("xmllint --noout " + testing_tools::quoted(saved)).code, 0);
    const auto lut = Lut3d::load(saved);
    ASSERT_TRUE(lut) << lut.error().text();
    ASSERT_TRUE(lut->profile()->look());
    EXPECT_EQ(lut->profile()->look()->hue_divisions, 6u);
    EXPECT_EQ(lut->title(), "Warm Film");
}

TEST_F(LightroomPresetFile, ATableInAnotherFileOfTheFolder) {
    const std::string id = "00000000000000000000000000000abc";
    const std::string table = table_text({{"kind", "rgb"}, {"size", 2}});
    // The folder has to exist first, since exiftool_xmp puts its argument file next to the preset
    // it writes.
    fs::create_directories(path("presets"));
    const fs::path preset_file = exiftool_xmp(
        "presets/Cool.xmp", {"-XMP-crs:Name=Cool", "-XMP-crs:LookName=Cool Look", "-XMP-crs:LookAmount=1",
                             "-XMP-crs:LookParametersLookTable=" + id});
    // The look's table sits in the profile's own file beside it; other files come first by name.
    exiftool_xmp("presets/A other.xmp", {"-XMP-crs:Name=Other"});
    exiftool_xmp("presets/Cool Look.xmp",
                 {"-XMP-crs:PresetType=Look", "-XMP-crs:Name=Cool Look", "-XMP-crs:Table_" + id + "=" + table},
                 {id});
    // A look table that is really an RGB table reads back wrong: named, no profile.
    const PresetImport p = imported(read(preset_file), lightroom::folder_table_finder(path("presets")));
    // The table was found but could not be read as a look table, and the message differs from the
    // one for a table that was not found.
    EXPECT_EQ(p.not_carried, Notes{"Profile: Cool Look (not a look table this version can read)"});

    // Divisions of 1, 2 and 1 make a table of just two entries that can still be read.
    const std::string look = table_text({{"kind", "look"}, {"divisions", {1, 2, 1}}});
    exiftool_xmp("presets/Cool Look.xmp",
                 {"-XMP-crs:PresetType=Look", "-XMP-crs:Name=Cool Look", "-XMP-crs:Table_" + id + "=" + look},
                 {id});
    // The finder is made anew after the file has changed, so the result does not depend on whether
    // a finder remembers what it has read.
    const PresetImport found = imported(read(preset_file), lightroom::folder_table_finder(path("presets")));
    EXPECT_TRUE(found.not_carried.empty());
    ASSERT_TRUE(found.profile);
    // The table text goes into the profile's attribute unchanged. Its base-85 alphabet has no
    // double quote, ampersand or angle bracket, so nothing in it needs escaping.
    EXPECT_NE(found.profile->xmp.find("crs:Table_" + id + "=\"" + look + "\""), std::string::npos);
    // A folder that does not exist must give an empty result, not an exception.
    EXPECT_FALSE(lightroom::folder_table_finder(path("nowhere"))(id));
}

TEST(LightroomImport, ProfileFileNames) {
    EXPECT_EQ(lightroom::profile_file_name("Warm Film"), "Warm Film.xmp");
    // The profile's name becomes a file name, so empty and dot names, both kinds of slash, a colon
    // and control characters are refused, and the error repeats the name as given.
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "c:", "tab\there", "new\nline"})
        EXPECT_EQ(lightroom::profile_file_name(bad).error(), std::string("not a plain file name: ") + bad) << bad;
}

}  // namespace
}  // namespace orvan
