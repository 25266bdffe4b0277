// The probe's `lrimport` command, run as built on presets written by exiftool.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "edit/lightroom/tests/lightroom_fixtures.h"
#include "edit/settings/look.h"
#include "interchange/lut.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;
using testing_tools::quoted;

// Feeds presets to `lrimport` and splits what it prints into a look in TOML and a closing line
// that names the settings left behind. The look is parsed by the library, and a saved profile is
// loaded again from the LUT folder, so both halves of an import are checked by use. Failures come
// as JSON with exit code 1 in place of the look.
const fs::path PROBE = fs::path(ORVAN_BINARY_DIR) / "tools" / "orvan-probe" / "orvan-probe";

class ProbeLightroom : public lightroom_fixtures::LightroomFixtures {
  protected:
    testing_tools::ToolRun probe(const std::string& args) { return testing_tools::run(quoted(PROBE) + " lrimport " + args); }
    // The look text and the not-carried line of a run.
    std::pair<Look, std::string> parts(const std::string& out) {
        // Searched from the end because the look's own description can hold the same words, as in
        // "From Lightroom; not carried: Profile: Camera Portrait"; the first hit would cut the
        // TOML in two.
        const std::size_t at = out.rfind("not carried: ");
        EXPECT_NE(at, std::string::npos) << out;
        auto look = Look::from_toml(out.substr(0, at));
        EXPECT_TRUE(look) << look.error() << "\n" << out;
        // An empty look stands in after a failed parse, so the test goes on and reports its other
        // checks.
        return {look ? *look : Look{}, out.substr(at)};
    }
};

TEST_F(ProbeLightroom, ImportsAPresetAndSavesItsProfile) {
    ASSERT_TRUE(fs::exists(PROBE)) << PROBE;
    // One id links the look to its table: `LookParametersLookTable` holds it, and the table's tag
    // carries it in its name.
    const std::string id = "0123456789ABCDEF0123456789ABCDEF";
    const std::string table = table_text({{"kind", "look"}, {"divisions", {2, 2, 2}}});
    const fs::path preset = exiftool_xmp(
        "Dusk.xmp",
        {"-XMP-crs:Exposure2012=-0.3", "-XMP-crs:Exposure=1", "-XMP-crs:LookName=Dusk Look", "-XMP-crs:LookAmount=1",
         "-XMP-crs:LookParametersLookTable=" + id, "-XMP-crs:Table_" + id + "=" + table,
         "-XMP-crs:CameraProfile=Camera Portrait"},
        {id});
    fs::create_directories(path("luts"));
    const auto r = probe(quoted(preset) + " --luts " + quoted(path("luts")));
    ASSERT_EQ(r.code, 0) << r.out;
    const auto [look, carried] = parts(r.out);
    EXPECT_EQ(carried, "not carried: Profile: Camera Portrait\n");
    // The preset holds two exposures, -0.3 under the 2012 tag and 1 under the older one; the 2012
    // value wins.
    EXPECT_FLOAT_EQ(look.params.exposure_ev, -0.3f);
    EXPECT_EQ(look.description, "From Lightroom; not carried: Profile: Camera Portrait");
    // The saved file takes the profile's name plus ".xmp", and the look refers to it by that name
    // without the folder.
    EXPECT_EQ(look.lut, "Dusk Look.xmp");
    const auto lut = Lut3d::load(path("luts") / "Dusk Look.xmp");
    ASSERT_TRUE(lut) << lut.error().text();
    // The table was written with the kind "look", which must survive saving and loading.
    EXPECT_TRUE(lut->profile()->look());

    // Without --luts nothing is written and the look names no LUT.
    const auto plain = probe(quoted(preset));
    ASSERT_EQ(plain.code, 0) << plain.out;
    EXPECT_FALSE(parts(plain.out).first.lut);
}

TEST_F(ProbeLightroom, NothingLeftOutAndFailures) {
    const fs::path preset = exiftool_xmp("Clean.xmp", {"-XMP-crs:Contrast2012=+20", "-XMP-crs:Name=Clean"});
    const auto r = probe(quoted(preset));
    ASSERT_EQ(r.code, 0) << r.out;
    const auto [look, carried] = parts(r.out);
    EXPECT_EQ(carried, "not carried: none\n");
    // The preset's +20 arrives as 1.3 in the look's own scale.
    EXPECT_FLOAT_EQ(look.params.contrast, 1.3f);
    EXPECT_EQ(look.group, "From Lightroom");

    // Well-formed enough to open but without any preset settings: it has to be an error, not an
    // import of an empty look.
    const fs::path empty = write("empty.xmp", "<x:xmpmeta/>");
    const auto bad = probe(quoted(empty));
    EXPECT_EQ(bad.code, 1);
    EXPECT_EQ(nlohmann::json::parse(bad.out)["error"], "not a Lightroom or Camera Raw preset");
    EXPECT_EQ(probe(quoted(path("missing.xmp"))).code, 1);

    // A profile name that would leave the LUT folder is refused, nothing written.
    const std::string id = "0123456789ABCDEF0123456789ABCDEF";
    const std::string table = table_text({{"kind", "look"}, {"divisions", {2, 2, 2}}});
    const fs::path away = exiftool_xmp(
        "Away.xmp", {"-XMP-crs:LookName=../escape", "-XMP-crs:LookAmount=1", "-XMP-crs:LookParametersLookTable=" + id,
                     "-XMP-crs:Table_" + id + "=" + table},
        {id});
    fs::create_directories(path("luts"));
    const auto refused = probe(quoted(away) + " --luts " + quoted(path("luts")));
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(nlohmann::json::parse(refused.out)["error"], "not a plain file name: ../escape");
    // Looks both in the folder and one level above it, where "../escape" plus ".xmp" would have
    // landed.
    EXPECT_TRUE(fs::is_empty(path("luts")));
    EXPECT_FALSE(fs::exists(path("escape.xmp")));
}

}  // namespace
}  // namespace orvan
