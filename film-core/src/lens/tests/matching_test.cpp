// Name matching: tables of the rules, small hand-made databases for the
// choices, and real EXIF names against Debian's lensfun database.

#include "lens/matching.h"

#include <gtest/gtest.h>

#include "lens/correction.h"
#include "photo/exif.h"
#include "support/utf8.h"

namespace orvan::matching {
namespace {

using Tokens = std::vector<std::string>;

TEST(Tokens, SplitLettersDigitsAndSeparators) {
    struct Case {
        std::string_view name;
        Tokens tokens;
    } cases[] = {
        {"EF50mm", {"ef", "50", "mm"}},
        {"f/1.8", {"f", "1.8"}},
        {"24-70", {"24", "70"}},
        {"AF-S Nikkor 18-55mm f/3.5-5.6G",
         {"af", "s", "nikkor", "18", "55", "mm", "f", "3.5", "5.6", "g"}},
        {"1.", {"1"}},          // a stop not followed by a digit separates
        {".5", {"5"}},          // nor preceded by one
        {"1 .5", {"1", ".5"}},  // the last character taken was a digit
        {"ÄÖÜ-Zoom", {"äöü", "zoom"}},
        {"  --  ", {}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(tokens(c.name), c.tokens) << c.name;
}

TEST(Names, SameMakerAndSimilarity) {
    EXPECT_TRUE(same_name("Canon", "Canon Inc."));
    EXPECT_TRUE(same_name("NIKON CORPORATION", "Nikon"));
    EXPECT_FALSE(same_name("Nikon", "Canon"));
    EXPECT_FALSE(same_name("", "Canon"));
    struct Case {
        std::string_view a, b;
        float score;
    } cases[] = {
        {"a a b", "a b b", 4.0f / 6.0f},
        {"Nikon D750", "NIKON D750", 1.0f},
        {"D750", "Nikon D750", 0.8f},
        {"x", "", 0.0f},
        {"", "", 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(similarity(c.a, c.b), c.score) << c.a << " | " << c.b;
}

TEST(Names, FocalRangeAndFNumber) {
    using Range = std::optional<std::pair<float, float>>;
    struct Case {
        std::string_view name;
        Range range;
        std::optional<float> f;
    } cases[] = {
        {"18-55mm", std::pair{18.0f, 55.0f}, std::nullopt},
        {"70-200 mm f/2.8", std::pair{70.0f, 200.0f}, 2.8f},
        {"50mm F1.4", std::pair{50.0f, 50.0f}, 1.4f},
        {"18 55mm", std::pair{55.0f, 55.0f}, std::nullopt},
        {"18\u201355mm", std::pair{55.0f, 55.0f}, std::nullopt},  // an en dash is no hyphen-minus
        {"mm 50", std::nullopt, std::nullopt},
        {"wide mm", std::nullopt, std::nullopt},
        {"AF-S 35mm 1:1.8", std::pair{35.0f, 35.0f}, 1.8f},
        {"AF-S 35mm", std::pair{35.0f, 35.0f}, std::nullopt},  // the f of af-s is no f-number
        {"Lens f/0", std::nullopt, std::nullopt},
        {"f/. f2.", std::nullopt, 2.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(focal_range(c.name), c.range) << c.name;
        EXPECT_EQ(f_number(c.name), c.f) << c.name;
    }
    EXPECT_TRUE(agree(100, 105));
    EXPECT_FALSE(agree(100, 105.5f));
}

CalibrationSet set_at(float crop, bool entries = true) {
    CalibrationSet s;
    s.crop_factor = crop;
    if (entries) s.distortion.push_back({50, 1, 0, 0, 0, 0});
    return s;
}

TEST(Calibration, ChosenByCropFactor) {
    LensEntry lens;
    lens.model = {"L"};
    lens.calibrations = {set_at(1.0f), set_at(1.53f), set_at(1.6f)};
    EXPECT_EQ(calibration_for(lens, 1.5f)->crop_factor, 1.0f);  // 1.53 > 1.515
    lens.calibrations = {set_at(1.0f), set_at(1.5f)};
    EXPECT_EQ(calibration_for(lens, 1.5f)->crop_factor, 1.5f);
    EXPECT_EQ(calibration_for(lens, std::nullopt)->crop_factor, 1.0f);
    EXPECT_FALSE(calibration_for(lens, 0.9f));
    // Equal crop factors: the later set; empty sets never count.
    lens.calibrations = {set_at(1.0f, false), set_at(1.0f), set_at(1.0f)};
    lens.calibrations[2].aspect_ratio = 1.25f;
    EXPECT_EQ(calibration_for(lens, 1.0f)->aspect_ratio, 1.25f);
    EXPECT_EQ(calibration_for(lens, std::nullopt)->aspect_ratio, 1.5f);
    lens.calibrations = {set_at(1.0f, false)};
    EXPECT_FALSE(calibration_for(lens, 1.0f));
    EXPECT_FALSE(calibration_for(lens, std::nullopt));
}

TEST(Camera, BestModelOfTheSameMaker) {
    const std::vector<CameraEntry> cameras = {
        {{"Canon"}, {"Canon EOS 5D"}, "Canon EF", 1},
        {{"Nikon Corporation", "Nikon"}, {"Nikon D750", "D750"}, "Nikon F AF", 1},
        {{"Other"}, {"Nikon D750"}, "Other", 1.5f},
    };
    EXPECT_EQ(find_camera(cameras, "NIKON CORPORATION", "NIKON D750")->mount, "Nikon F AF");
    // Without a make every camera competes: equal scores give the later one.
    EXPECT_EQ(find_camera(cameras, "", "Nikon D750")->mount, "Other");
    EXPECT_FALSE(find_camera(cameras, "Canon", "Nikon D750"));
    EXPECT_FALSE(find_camera(cameras, "Nikon", "D7"));  // below 0.7
}

TEST(Camera, AnExactNameBeatsTheSameTokensInAnotherOrder) {
    // Both names have the tokens canon, eos, 30 and d: equal similarity.
    const std::vector<CameraEntry> cameras = {
        {{"Canon"}, {"Canon EOS 30D"}, "Canon EF-S", 1.6f},
        {{"Canon"}, {"Canon EOS D30"}, "Canon EF-S", 1.587f},
    };
    EXPECT_EQ(find_camera(cameras, "Canon", "Canon EOS 30D")->model.front(), "Canon EOS 30D");
    EXPECT_EQ(find_camera(cameras, "Canon", "Canon EOS D30")->model.front(), "Canon EOS D30");
    // Exactness is of the tokens: case and separators do not count.
    EXPECT_EQ(find_camera(cameras, "Canon", "CANON EOS-30D")->model.front(), "Canon EOS 30D");
    // Neither exact: the later camera, as before.
    EXPECT_EQ(find_camera(cameras, "Canon", "EOS 30D Canon")->model.front(), "Canon EOS D30");
}

LensEntry lens_named(std::string model, std::vector<std::string> mounts, float crop = 1) {
    LensEntry l;
    l.model = {std::move(model)};
    l.mount = std::move(mounts);
    l.calibrations = {set_at(crop)};
    return l;
}

TEST(Lens, MountNumbersCalibrationAndScore) {
    const std::vector<MountEntry> mounts = {{"Nikon F AF", {"Nikon F", "M42"}}};
    const CameraEntry nikon{{"Nikon"}, {"D750"}, "nikon f af", 1};
    const std::vector<LensEntry> lenses = {
        lens_named("AF-S Nikkor 50mm f/1.4G", {"Nikon F AF"}),
        lens_named("AF-S Nikkor 50mm f/1.8G Special", {"Nikon F AF"}),
        lens_named("AF-S Nikkor 50mm f/1.8G", {"Canon EF"}),
        lens_named("Helios 50mm f/1.8G AF-S Nikkor", {"M42"}),
    };
    // The f/1.4 lens disagrees in f-number; the Canon one does not fit; the
    // M42 lens fits through the mount's compatible names.
    const auto m = best_lens(lenses, mounts, "AF-S Nikkor 50mm f/1.8G", &nikon, 1.0f);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->lens.model.front(), "Helios 50mm f/1.8G AF-S Nikkor");
    // Without a camera no mount test is made: the exact name wins.
    EXPECT_EQ(best_lens(lenses, mounts, "AF-S Nikkor 50mm f/1.8G", nullptr, 1.0f)->lens.mount,
              (std::vector<std::string>{"Canon EF"}));
    // No calibration for a smaller crop factor.
    EXPECT_FALSE(best_lens(lenses, mounts, "AF-S Nikkor 50mm f/1.8G", nullptr, 0.5f));
    // A focal range that disagrees skips the lens.
    const std::vector<LensEntry> zooms = {lens_named("18-55mm", {"X"})};
    EXPECT_FALSE(best_lens(zooms, mounts, "18\u201355mm", nullptr, std::nullopt));
    EXPECT_TRUE(best_lens(zooms, mounts, "18-55mm", nullptr, std::nullopt));
    // The same tokens in another order score alike; the exact name wins.
    const std::vector<LensEntry> same = {lens_named("Macro 50mm f/2.8", {"X"}),
                                         lens_named("50mm Macro f/2.8", {"X"})};
    EXPECT_EQ(best_lens(same, mounts, "Macro 50mm f/2.8", nullptr, 1.0f)->lens.model.front(),
              "Macro 50mm f/2.8");
    EXPECT_EQ(best_lens(same, mounts, "50mm Macro f/2.8", nullptr, 1.0f)->lens.model.front(),
              "50mm Macro f/2.8");
}

// Which lenses fit a camera's mount: the lens's own mounts against the
// camera's and against what every entry of the camera's mount (any ASCII
// case) lists as compatible; an entry of another mount lends nothing.
TEST(Lens, MountsFitByNameOrTheCompatibleLists) {
    const std::vector<MountEntry> mounts = {
        {"Nikon F AF", {"Nikon F"}},
        {"M42", {"Praktica B"}},
        {"NIKON F AF", {"M42"}},  // a second entry of the same mount
        {"", {"Pentax K"}},
    };
    const struct {
        const char* camera_mount;
        std::vector<std::string> lens_mounts;
        bool fits;
    } cases[] = {
        {"Nikon F AF", {"Nikon F AF"}, true},
        {"nikon f af", {"NIKON F AF"}, true},
        {"Nikon F AF", {"nikon f"}, true},
        {"Nikon F AF", {"Canon EF", "M42"}, true},
        {"Nikon F AF", {"Praktica B"}, false},  // compatible with M42 only
        {"Nikon F AF", {"Pentax K"}, false},
        {"Nikon F AF", {}, false},
        {"M42", {"Praktica B"}, true},
        {"M42", {"Nikon F"}, false},
        {"Nikon FÄ", {"Nikon Fä"}, false},  // only ASCII case is ignored
        {"", {""}, true},
    };
    for (const auto& c : cases) {
        LensEntry lens;
        lens.mount = c.lens_mounts;
        EXPECT_EQ(mount_matches(lens, c.camera_mount, mounts), c.fits) << c.camera_mount;
        EXPECT_EQ(FittingMounts(c.camera_mount, mounts).fit(lens), c.fits) << c.camera_mount;
    }
}

TEST(Names, ALongNameIsReadAsItsFirstBytes) {
    const std::vector<CameraEntry> cameras = {{{"Canon"}, {"Canon EOS 30D"}, "Canon EF-S", 1.6f}};
    const std::vector<MountEntry> mounts;
    std::vector<LensEntry> lenses(2000, lens_named("Some 35mm f/2 lens", {"Canon EF-S"}));
    lenses.push_back(lens_named("EF-S 18-55mm f/3.5-5.6", {"Canon EF-S"}));
    // A 56 KB name: only its first MAX_NAME_BYTES take part, so it costs what
    // a short name costs and matches as that beginning does.
    std::string padding;
    while (padding.size() < 56 * 1024) padding += " \u00e9x 9";
    const std::string lens = "EF-S 18-55mm f/3.5-5.6";
    const auto cut = std::string(utf8::prefix(lens + padding, MAX_NAME_BYTES));
    ASSERT_LT(cut.size(), lens.size() + padding.size());
    EXPECT_TRUE(utf8::valid(cut));
    const auto long_match = best_lens(lenses, mounts, lens + padding, &cameras[0], 1.6f);
    const auto cut_match = best_lens(lenses, mounts, cut, &cameras[0], 1.6f);
    ASSERT_EQ(long_match.has_value(), cut_match.has_value());
    if (long_match) {
        EXPECT_EQ(long_match->score, cut_match->score);
    }
    EXPECT_EQ(find_camera(cameras, "Canon", "Canon EOS 30D" + padding).has_value(),
              find_camera(cameras, "Canon",
                          std::string(utf8::prefix("Canon EOS 30D" + padding, MAX_NAME_BYTES)))
                  .has_value());
    EXPECT_EQ(best_lens(lenses, mounts, lens, &cameras[0], 1.6f)->lens.model.front(), lens);
}

TEST(FixedLens, OnlyForOneLensOfALowerCaseMount) {
    LensDatabase db;
    db.cameras = {{{"Fujifilm"}, {"X100"}, "fujix100", 1.5f}, {{"Canon"}, {"Body"}, "Canon EF", 1}};
    db.lenses = {lens_named("X100 lens", {"FujiX100"}, 1.5f)};
    LensQuery q;
    q.make = "Fujifilm";
    q.model = "X100";
    q.lens = "   ";
    EXPECT_TRUE(LensDatabase::find_lens(db, q, &db.cameras[0], 1.5f));
    db.lenses.push_back(lens_named("X100 other", {"fujix100"}, 1.5f));
    EXPECT_FALSE(LensDatabase::find_lens(db, q, &db.cameras[0], 1.5f));  // ambiguous
    db.lenses = {lens_named("EF lens", {"Canon EF"})};
    EXPECT_FALSE(LensDatabase::find_lens(db, q, &db.cameras[1], 1.0f));  // capital: no fixed lens
    EXPECT_FALSE(LensDatabase::find_lens(db, q, nullptr, 1.0f));
}

// Real names as cameras write them into their photos.
TEST(RealDatabase, ExifNamesFindTheirProfiles) {
    const auto loaded = LensDatabase::load("/usr/share/lensfun/version_1");
    ASSERT_TRUE(loaded) << "scripts/deps installs liblensfun-data-v1";
    const LensDatabase& db = loaded->database;
    struct Case {
        const char *make, *model, *lens;
        const char* camera;  // nullptr: no camera
        const char* found;   // nullptr: no lens
    } cases[] = {
        {"NIKON CORPORATION", "NIKON D750", "AF-S Zoom-Nikkor 24-70mm f/2.8G ED", "Nikon D750",
         "Nikon AF-S Zoom-Nikkor 24-70mm f/2.8G ED"},
        {"Canon", "Canon EOS 5D Mark III", "EF24-105mm f/4L IS USM", "Canon EOS 5D Mark III",
         "Canon EF 24-105mm f/4L IS USM"},
        {"SONY", "ILCE-7", "FE 28-70mm F3.5-5.6 OSS", "ILCE-7", "FE 28-70mm f/3.5-5.6 OSS"},
        // The D30 has the same tokens as the 30D and a smaller crop factor, for
        // which this lens has no calibration.
        {"Canon", "Canon EOS 30D", "EF-S18-55mm f/3.5-5.6", "Canon EOS 30D",
         "Canon EF-S 18-55mm f/3.5-5.6"},
        {"GoPro", "HERO4 Silver", "", "HERO4 Silver", ""},  // fixed lens, found by its mount
        {"FUJIFILM", "X100S", "", "X100S", nullptr},        // two lenses share its mount
        {"Nobody", "Nothing 1", "Unknown 50mm", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        LensQuery q;
        q.make = c.make;
        q.model = c.model;
        q.lens = c.lens;
        const auto camera = find_camera(db.cameras, q.make, q.model);
        ASSERT_EQ(camera.has_value(), c.camera != nullptr) << c.model;
        if (camera) {
            EXPECT_EQ(camera->model.front(), c.camera);
        }
        const auto found =
            LensDatabase::find_lens(db, q, camera ? &*camera : nullptr,
                                    camera ? std::optional(camera->crop_factor) : std::nullopt);
        ASSERT_EQ(found.has_value(), c.found != nullptr) << c.model;
        if (found && *c.found) {
            EXPECT_EQ(found->first.model.front(), c.found) << c.model;
        }
    }
}

}  // namespace
}  // namespace orvan::matching
