// Look blocks, table lookup by identifier and look profiles read from XMP,
// with tables made by Python and files written by exiftool; .xmp files
// loaded as LUTs.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "edit/lightroom/lightroom.h"
#include "edit/lightroom/tests/lightroom_fixtures.h"
#include "interchange/lut.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;
using lightroom::look_block;
using lightroom::read_profile;
using lightroom::read_settings;
using nlohmann::json;

// Its letters are lower case in the first half and upper case in the second, so a lookup that
// changed the letter case would miss the table.
constexpr const char* kId = "0123456789abcdef0123456789ABCDEF";

// A hand-written XMP text: one rdf:Description with these attributes and
// this content.
std::string xmp(const std::string& attributes, const std::string& content = "") {
    // The crs and rdf prefixes are used without being declared, so these short texts are for the
    // settings reader and not for a strict XML parser.
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF><rdf:Description rdf:about=\"\" " + attributes + ">" +
           content + "</rdf:Description></rdf:RDF></x:xmpmeta>";
}

// look_block gets both the raw text, in which it looks for a crs:Look element, and the settings
// read from the same text.
std::optional<LookBlock> block_of(const std::string& text) { return look_block(text, read_settings(text)); }

TEST(LightroomLookBlock, WholeFileOrLookElement) {
    // A file whose PresetType is Look is a look as a whole, with spaces around the word ignored.
    // Without a name it is called "Profile", and its amount is 1.
    const auto whole = block_of(xmp("crs:PresetType=\" Look \" crs:UUID=\"U1\" crs:Exposure2012=\"1\""));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->name, "Profile");
    EXPECT_EQ(whole->uuid, "U1");
    EXPECT_EQ(whole->amount, 1);
    EXPECT_EQ(whole->parameters.text("Exposure2012"), "1");

    const std::string element =
        "<crs:Look><rdf:Description crs:Name=\"Vivid\" crs:Amount=\"0.5\" crs:UUID=\"U2\">"
        "<crs:Parameters><rdf:Description crs:LookTable=\"" +
        std::string(kId) + "\" crs:Clarity2012=\"20\"/></crs:Parameters></rdf:Description></crs:Look>";
    // The crs:Look element takes precedence over the file's own type and name, so the result is
    // "Vivid" and not "Outer".
    const auto preset = block_of(xmp("crs:PresetType=\"look\" crs:Name=\"Outer\"", element));
    ASSERT_TRUE(preset);
    EXPECT_EQ(preset->name, "Vivid");
    EXPECT_EQ(preset->uuid, "U2");
    EXPECT_EQ(preset->amount, 0.5f);
    EXPECT_EQ(preset->parameters.text("Clarity2012"), "20");
    // The two are LookTable and Clarity2012. The outer file's keys must not leak into the look's
    // parameters.
    EXPECT_EQ(preset->parameters.size(), 2u);

    EXPECT_FALSE(block_of(xmp("crs:Name=\"No look\"")));
    // A look element without a name does not count as a look, and reading such a file as a profile
    // fails with the general message.
    const std::string nameless = xmp("", "<crs:Look><rdf:Description crs:Amount=\"1\"/></crs:Look>");
    EXPECT_FALSE(block_of(nameless));
    EXPECT_EQ(read_profile(nameless).error(), "no Lightroom profile in this file");
}

// Finite numbers are held to 0..2, so 3 gives 2 and -1 gives 0. Anything else, infinity included,
// gives the default of 1 rather than the nearest limit.
TEST(LightroomLookBlock, Amount) {
    const std::pair<const char*, float> cases[] = {{"3", 2},   {"-1", 0},    {"+0.5", 0.5f}, {" 1.5 ", 1.5f},
                                                  {"++0.5", 1}, {"inf", 1}, {"nan", 1},     {"half", 1}};
    for (const auto& [amount, want] : cases) {
        const auto b = block_of(xmp("", "<crs:Look><rdf:Description crs:Name=\"L\" crs:Amount=\"" +
                                            std::string(amount) + "\"/></crs:Look>"));
        ASSERT_TRUE(b);
        EXPECT_EQ(b->amount, want) << amount;
    }
}

// The checks build on each other: the block, the file's settings and the count of questions carry
// over from one to the next, so their order must be kept.
TEST(LightroomLookBlock, TableData) {
    LookBlock block{"L", "", {}, 1};
    LightroomSettings file;
    int asked = 0;
    const lightroom::TableFinder finder = [&](std::string_view id) -> std::optional<std::string> {
        ++asked;
        if (id == "ffffffffffffffffffffffffffffffff") return xmp("crs:Table_ffffffffffffffffffffffffffffffff=\"F\"");
        return std::nullopt;
    };
    // Inserting again replaces the identifier in the block, so each call looks up a different
    // table with whatever data has been added so far.
    const auto data = [&](const std::string& id) {
        block.parameters.insert("LookTable", id);
        return lightroom::table_data(block, "LookTable", file, finder);
    };
    // There are two layers to the result: an error if a named table cannot be had, and an empty
    // value if no table is named.
    const auto none = lightroom::table_data(block, "LookTable", file, finder);
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);  // no table named: no error
    // One digit short, one too many, and the right length with a letter that is not hexadecimal.
    // The count of 1 below shows that none of these reached the finder.
    for (const std::string& bad : {std::string(31, 'a'), std::string(33, 'a'), std::string(31, 'a') + "g"})
        EXPECT_EQ(data(bad).error(), "damaged") << bad;
    EXPECT_EQ(data(kId).error(), "its own file is needed");
    EXPECT_EQ(asked, 1);
    // From here on the block has the data itself, so the finder is not asked for this identifier
    // again.
    block.parameters.insert("Table_" + std::string(kId), std::string(" in the block "));
    EXPECT_EQ(*data(kId), " in the block ");  // untrimmed
    // The file's own settings go before the block when both have the table.
    file.insert("Table_" + std::string(kId), std::string("in the file"));
    EXPECT_EQ(*data(kId), "in the file");
    EXPECT_EQ(data(" " + std::string(kId) + " ").value(), "in the file");  // the identifier is trimmed
    // The finder has this table under lower-case letters. It is asked, but the capitals do not
    // match, so the answer is the same as for a missing one.
    EXPECT_EQ(data(std::string(32, 'F')).error(), "its own file is needed");  // the key keeps the letter case
    EXPECT_EQ(*data(std::string(32, 'f')), "F");
    // One question each for the identifier before its data was added, for the capitals and for the
    // small letters. The lookups answered by the block or the file add none.
    EXPECT_EQ(asked, 3);
}

// Writes real profile files, so the tests cover the whole way from the file through the XMP reader
// to the table.
class LightroomProfile : public lightroom_fixtures::LightroomFixtures {
  protected:
    // A look profile written by exiftool with the given tables.
    fs::path profile_file(const std::string& name, const std::vector<std::string>& assignments,
                          const std::vector<std::string>& ids = {kId}) {
        // The type comes first so that the file is read as a look. The tests' own assignments are
        // passed on after it in their given order, which the curve's "+=" items need.
        std::vector<std::string> all = {"-XMP-crs:PresetType=Look", "-XMP-crs:Name=" + name};
        all.insert(all.end(), assignments.begin(), assignments.end());
        return exiftool_xmp(name + ".xmp", all, ids);
    }
    // Takes the description by value, as it adds the kind to it.
    std::string rgb_table(json spec) {
        spec["kind"] = "rgb";
        return table_text(spec);
    }
};

// Swapping red and blue shows a wrong order of channels or axes at once, which an identity table
// would hide.
TEST_F(LightroomProfile, AnRgbTableLoadsAsALutAndSamplesAsItSays) {
    const std::string table = rgb_table({{"size", 5}, {"map", "swap_red_blue"}});
    const fs::path file = profile_file("Swap", {"-XMP-crs:RGBTable=" + std::string(kId),
                                                "-XMP-crs:Table_" + std::string(kId) + "=" + table});
    const auto lut = Lut3d::load(file);
    ASSERT_TRUE(lut) << lut.error().text();
    EXPECT_EQ(lut->title(), "Swap");
    ASSERT_TRUE(lut->profile());
    const profile::Profile& p = *lut->profile();
    EXPECT_EQ(p.name, "Swap");
    ASSERT_TRUE(p.rgb());
    EXPECT_FALSE(p.look());
    const profile::Ready ready = p.ready(1);
    // sRGB space, linear encoding: the table's own colours, and between
    // lattice points the same linear map.
    for (const Rgb c : {Rgb{0, 0, 0}, Rgb{1, 0.5f, 0}, Rgb{0.25f, 0.75f, 1}, Rgb{0.1f, 0.3f, 0.9f}}) {
        const Rgb out = ready.apply_rgb(c);
        EXPECT_NEAR(out[0], c[2], 2e-5);
        EXPECT_NEAR(out[1], c[1], 2e-5);
        EXPECT_NEAR(out[2], c[0], 2e-5);
    }
    // Red turns into blue, so half the amount gives half of each: 0.5 in red and 0.5 in blue.
    const Rgb halfway = p.ready(0.5f).apply_rgb({1, 0, 0});
    EXPECT_NEAR(halfway[0], 0.5f, 2e-5);
    EXPECT_NEAR(halfway[2], 0.5f, 2e-5);
}

// A table with one curve per channel, its own strength and a tone curve in the same profile. The
// "+0.8" also checks that a leading plus sign is accepted.
TEST_F(LightroomProfile, OneDimensionalTableAmountAndCurve) {
    const std::string table = rgb_table({{"size", 16}, {"dims", 1}, {"map", "half"}, {"max", 2}});
    const fs::path file = profile_file(
        "Half", {"-XMP-crs:RGBTable=" + std::string(kId), "-XMP-crs:Table_" + std::string(kId) + "=" + table,
                 "-XMP-crs:RGBTableAmount=+0.8", "-XMP-crs:ToneCurvePV2012=0, 0",
                 "-XMP-crs:ToneCurvePV2012+=128, 160", "-XMP-crs:ToneCurvePV2012+=255, 255"});
    const auto p = read_profile(read(file));
    ASSERT_TRUE(p) << p.error();
    ASSERT_TRUE(p->rgb());
    EXPECT_TRUE(p->rgb()->grid.one_dimensional);
    EXPECT_FLOAT_EQ(p->rgb()->amount, 0.8f);
    ASSERT_TRUE(p->curve());
    // The curve must pass through its middle point, level 128 raised to 160.
    EXPECT_NEAR(p->curve()->at(128 / 255.0f), 160 / 255.0f, 1e-6);
    // At 0.8 of the table: 1 − 0.8 × 0.5.
    EXPECT_NEAR(p->ready(1).apply_rgb({0.5f, 0.5f, 0.5f})[1], 0.5f * (1 - 0.8f * 0.5f), 2e-5);

    // An amount that is infinite or no number falls back to the full table instead of refusing the
    // profile.
    for (const char* amount : {"inf", "lots"}) {
        const fs::path f = profile_file(std::string("Amount ") + amount,
                                        {"-XMP-crs:RGBTable=" + std::string(kId),
                                         "-XMP-crs:Table_" + std::string(kId) + "=" + table,
                                         std::string("-XMP-crs:RGBTableAmount=") + amount});
        EXPECT_EQ(read_profile(read(f))->rgb()->amount, 1) << amount;
    }
}

// A table that shifts nothing must return each colour, so what is left is the error of converting
// to hue, saturation and value and back. The grey is there because it has no hue. The tolerance is
// wider than for the RGB tables.
TEST_F(LightroomProfile, AnIdentityLookTableChangesNothing) {
    const std::string table = table_text({{"kind", "look"}, {"divisions", {6, 4, 3}}, {"version", 2}});
    const fs::path file = profile_file("Plain", {"-XMP-crs:LookTable=" + std::string(kId),
                                                 "-XMP-crs:Table_" + std::string(kId) + "=" + table});
    const auto lut = Lut3d::load(file);
    ASSERT_TRUE(lut) << lut.error().text();
    const profile::Profile& p = *lut->profile();
    ASSERT_TRUE(p.look());
    EXPECT_EQ(p.look()->hue_divisions, 6u);
    const profile::Ready ready = p.ready(1);
    for (const Rgb c : {Rgb{0.2f, 0.4f, 0.6f}, Rgb{0.9f, 0.1f, 0.05f}, Rgb{0.5f, 0.5f, 0.5f}}) {
        const Rgb out = ready.apply_early(c);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k], c[k], 2e-3) << k;
    }
}

// A table that cannot be read must refuse the profile with a reason, and both ways in,
// read_profile and Lut3d::load, must give the same one.
TEST_F(LightroomProfile, DamagedTablesAreRefusedWithTheirText) {
    const std::string good = rgb_table({{"size", 2}});
    struct Case {
        std::string table;
        std::string error;
    };
    // A declared length that is off by one either way is damage, as is missing data. An extreme
    // declared length is refused as too large instead, and a readable table with an unknown colour
    // space or a minimum amount above its maximum gets a reason of its own.
    const Case cases[] = {
        {rgb_table({{"size", 2}, {"declared_delta", 1}}), "a damaged table"},
        {rgb_table({{"size", 2}, {"declared_delta", -1}}), "a damaged table"},
        {rgb_table({{"size", 2}, {"cut", 6}}), "a damaged table"},
        {rgb_table({{"size", 2}, {"declared", 12'000'049}}), "a table that is too large"},
        {"5", "a table cut short"},
        {good.substr(0, 10) + "~" + good.substr(10), "a damaged table"},
        {rgb_table({{"size", 2}, {"space", 5}}), "an RGB table in colour space 5"},
        {rgb_table({{"size", 2}, {"min", 2}}), "an RGB table with impossible amounts"},
    };
    for (const Case& c : cases) {
        const fs::path file = profile_file("Broken", {"-XMP-crs:RGBTable=" + std::string(kId),
                                                      "-XMP-crs:Table_" + std::string(kId) + "=" + c.table});
        EXPECT_EQ(read_profile(read(file)).error(), c.error);
        const auto lut = Lut3d::load(file);
        ASSERT_FALSE(lut);
        // The loader puts its own prefix in front of the profile reader's words.
        EXPECT_EQ(lut.error().text(), "unsupported LUT: " + c.error);
    }
    // The data only in another file: a profile must carry its own.
    const fs::path elsewhere = profile_file("Elsewhere", {"-XMP-crs:RGBTable=" + std::string(kId)});
    // The file names a table but does not hold it. Loading a LUT searches no other files, so this
    // fails even though the identifier is well formed.
    EXPECT_EQ(Lut3d::load(elsewhere).error().text(), "unsupported LUT: its own file is needed");
}

TEST_F(LightroomProfile, XmpFilesAreBounded) {
    const fs::path big = path("big.XMP");
    // The file has to exist before it can be resized. Resizing gives it the length without writing
    // 64 MiB from the test.
    std::ofstream(big).close();
    fs::resize_file(big, lightroom::kMaxXmpBytes + 1);
    // One byte over the limit is refused by both readers. The capital extension checks that .XMP
    // is taken for the same type as .xmp.
    EXPECT_EQ(Lut3d::load(big).error().text(), "unsupported LUT: the file is larger than 64 MiB");
    EXPECT_EQ(lightroom::read_xmp_file(big).error(), "the file is larger than 64 MiB");
    // Exactly at the limit the size is accepted, which shows in the different message: the file is
    // now read and found to hold no profile.
    fs::resize_file(big, lightroom::kMaxXmpBytes);
    EXPECT_EQ(Lut3d::load(big).error().text(), "unsupported LUT: no Lightroom profile in this file");
    // A missing file is an input error and not an unsupported LUT, so a caller can tell the two
    // apart.
    EXPECT_EQ(Lut3d::load(path("missing.xmp")).error().kind, LutError::Kind::Io);
}

}  // namespace
}  // namespace orvan
