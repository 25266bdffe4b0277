// The lens database reader on small hand-made files (every rule of the
// format we keep, and the malformed and hostile cases) and on Debian's
// lensfun database, whose counts xmllint gives.

#include "lens/database.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>

namespace orvan {
namespace {

namespace fs = std::filesystem;

// Runs the lens database reader on XML snippets, on folders written for each test and on an
// installed database, and compares the records it returns. The snippet helpers build on one
// another: a body is wrapped in the root element, then in a lens, then in a calibration, so a test
// spells out only the elements it is about. Parsing adds to the database it is given, while
// loading a folder gathers records and per-file failures side by side. The last test takes its
// expected counts from xmllint, a separate XML reader.
const fs::path REAL_DB = "/usr/share/lensfun/version_1";

// A failed parse is recorded without stopping the test, and the error is read only when there is
// one.
LensDatabase parsed(const std::string& body) {
    LensDatabase db;
    const auto r = LensDatabase::parse(db, "<lensdatabase version=\"1\">" + body + "</lensdatabase>");
    EXPECT_TRUE(r) << (r ? "" : r.error());
    return db;
}

// The model is always supplied because a lens without a non-blank model is skipped. If the count
// is wrong, an empty lens is returned so that the caller does not call front() on an empty list.
LensEntry one_lens(const std::string& body) {
    const LensDatabase db = parsed("<lens><model>L</model>" + body + "</lens>");
    EXPECT_EQ(db.lenses.size(), 1u);
    return db.lenses.empty() ? LensEntry{} : db.lenses.front();
}

// The attributes are pasted straight after the tag name, so a non-empty string must begin with a
// space.
CalibrationSet one_set(const std::string& entries, const std::string& attributes = "") {
    const LensEntry lens = one_lens("<calibration" + attributes + ">" + entries + "</calibration>");
    EXPECT_EQ(lens.calibrations.size(), 1u);
    return lens.calibrations.empty() ? CalibrationSet{} : lens.calibrations.front();
}

// Gives each test an empty folder of its own and removes it afterwards, even when an assertion
// ends the test early.
class Folder : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run at the same time out of each
        // other's folders.
        dir_ = fs::temp_directory_path() /
               ("orvan-lensdb-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so a run that was killed may have left a folder of the same
        // name; its files would be loaded too.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Binary mode writes the bytes as given, which the invalid UTF-8 case relies on.
    void write(const std::string& name, const std::string& text) {
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    // The root has no version attribute here, which the reader accepts.
    static std::string camera(const std::string& model) {
        return "<lensdatabase><camera><model>" + model + "</model></camera></lensdatabase>";
    }
    fs::path dir_;
};

TEST_F(Folder, ReadsXmlFilesInByteOrderOfTheirNames) {
    // Created out of order, so the expected list shows sorting and not the order of creation.
    // Capital letters come before small ones in byte order, so A.XML is first, and its extension
    // counts in either case.
    write("b.xml", camera("b"));
    write("A.XML", camera("A"));
    write("c.xml", camera("c"));
    write("notes.txt", camera("txt"));
    write("c.xml.bak", camera("bak"));
    write(".xml", camera("hidden"));  // its only dot is the first: no extension
    const auto loaded = LensDatabase::load(dir_);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->failures.empty());
    std::vector<std::string> models;
    for (const auto& c : loaded->database.cameras) models.push_back(c.model.front());
    EXPECT_EQ(models, (std::vector<std::string>{"A", "b", "c"}));
}

TEST_F(Folder, EmptyFolderAndMissingFolder) {
    const auto empty = LensDatabase::load(dir_);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->database, LensDatabase{});
    EXPECT_TRUE(empty->failures.empty());
    // A missing folder fails the whole load, whereas an empty one is a valid database without
    // records.
    EXPECT_FALSE(LensDatabase::load(dir_ / "missing"));
}

// The numbered names fix the reading order. Good files stand first and last, so the test also
// shows that a bad file does not stop the ones after it.
TEST_F(Folder, BadFilesAreSkippedWholeWithTheirErrors) {
    write("1.xml", camera("first"));
    // A well-formed start, cut in the middle of an element: none of its
    // records may enter.
    write("2.xml", "<lensdatabase><camera><model>half</model></camera><lens><model>x");
    // This is well-formed XML, so only the check of the root element can refuse it.
    write("3.xml", "<lenses><camera><model>wrong root</model></camera></lenses>");
    // The bytes ff and fe never occur in UTF-8.
    write("4.xml", std::string("<lensdatabase><camera><model>\xff\xfe</model></camera></lensdatabase>"));
    // The elements are all closed again, so the depth limit is the only reason to refuse this
    // file. The camera after them must be lost as well, since a file counts whole or not at all.
    std::string deep = "<lensdatabase>";
    for (int i = 0; i < 5000; ++i) deep += "<x>";
    for (int i = 0; i < 5000; ++i) deep += "</x>";
    write("5.xml", deep + "<camera><model>deep</model></camera></lensdatabase>");
    // A folder named like an XML file is not passed over silently: it is reported as a failure.
    fs::create_directory(dir_ / "6.xml");
    write("7.xml", camera("last"));
    const auto loaded = LensDatabase::load(dir_);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->database.cameras.size(), 2u);
    EXPECT_EQ(loaded->database.cameras[0].model.front(), "first");
    EXPECT_EQ(loaded->database.cameras[1].model.front(), "last");
    ASSERT_EQ(loaded->failures.size(), 5u);
    // Failures are listed in reading order, so index 0 is 2.xml and index 4 is 6.xml.
    EXPECT_EQ(loaded->failures[0].path.filename(), "2.xml");
    EXPECT_TRUE(loaded->failures[0].message.starts_with("malformed XML")) << loaded->failures[0].message;
    EXPECT_EQ(loaded->failures[1].message, "<lenses> is not a <lensdatabase>");
    EXPECT_EQ(loaded->failures[2].message, "stream did not contain valid UTF-8");
    EXPECT_EQ(loaded->failures[3].message, "elements nested deeper than 32 levels");
    EXPECT_EQ(loaded->failures[4].path.filename(), "6.xml");
}

TEST(LensDatabaseParse, RootNamespaceDoctypeAndEntities) {
    LensDatabase db;
    // Elements are recognised by their local name, whatever the prefix: lf:camera counts as
    // camera.
    ASSERT_TRUE(LensDatabase::parse(
        db, "<lf:lensdatabase xmlns:lf=\"urn:x\"><lf:camera><lf:model>M</lf:model>"
            "</lf:camera></lf:lensdatabase>"));
    ASSERT_EQ(db.cameras.size(), 1u);
    // A declared entity is never expanded: its reference stays as written.
    const std::string bomb =
        "<!DOCTYPE lensdatabase [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>"
        "<lensdatabase><camera><model>&b;</model></camera></lensdatabase>";
    ASSERT_TRUE(LensDatabase::parse(db, bomb));
    // The camera of the first parse is still there, because parse appends. Had the entity been
    // expanded, the model would be 50 letters long.
    ASSERT_EQ(db.cameras.size(), 2u);
    EXPECT_EQ(db.cameras[1].model.front(), "&b;");
    const auto bad = LensDatabase::parse(db, "<lens/>");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "<lens> is not a <lensdatabase>");
    EXPECT_FALSE(LensDatabase::parse(db, ""));
    // Neither the wrong root nor the empty text has changed what was read before.
    EXPECT_EQ(db.cameras.size(), 2u);
}

TEST(LensDatabaseParse, CamerasAndMounts) {
    const LensDatabase db = parsed(
        "<mount><compat>Nikon F</compat></mount>"
        "<mount><name> Nikon F AF </name><compat>M42</compat><compat>Generic</compat></mount>"
        "<camera><maker>Nikon Corporation</maker><maker lang=\"en\">Nikon</maker>"
        "<model>Nikon D40</model><model lang=\"en\">D40</model>"
        "<mount>Nikon F AF</mount><mount>second</mount><cropfactor>1.525</cropfactor></camera>"
        "<camera><model>   </model></camera>"
        "<camera><model>zero</model><cropfactor>0</cropfactor></camera>"
        "<camera><model>negative</model><cropfactor>-2</cropfactor></camera>"
        "<camera><model>letters</model><cropfactor>abc</cropfactor></camera>"
        "<camera><model>inf</model><cropfactor>inf</cropfactor></camera>"
        "<other><model>ignored</model></other>");
    ASSERT_EQ(db.mounts.size(), 2u);
    // A mount without a name is kept with an empty one, unlike a camera or lens without a model.
    EXPECT_EQ(db.mounts[0].name, "");
    EXPECT_EQ(db.mounts[1], (MountEntry{"Nikon F AF", {"M42", "Generic"}}));
    ASSERT_EQ(db.cameras.size(), 5u);  // the blank model is skipped
    // All makers and models are kept in written order whatever their language, but a camera has
    // one mount, the first written.
    EXPECT_EQ(db.cameras[0],
              (CameraEntry{{"Nikon Corporation", "Nikon"}, {"Nikon D40", "D40"}, "Nikon F AF", 1.525f}));
    // Zero, negative, non-numeric and infinite crop factors all fall back to 1, so later divisions
    // by the factor stay finite.
    for (std::size_t i = 1; i < 5; ++i) EXPECT_EQ(db.cameras[i].crop_factor, 1.0f) << i;
}

TEST(LensDatabaseParse, LensCropAspectAndFocal) {
    struct Case {
        std::string body;
        // The aspect ratio is stored as long side over short side: 3/4 is turned into 4/3, and
        // 0.6667 into about 1.5. Forms that cannot be used, such as 1:1:1, 0 or 4:0, give the
        // default of 1.5.
        float crop, aspect;
        // A range with only a maximum is not used. The range then spans the focal lengths of the
        // calibration entries of every kind, here from a distortion at 20 to a tca at 70, and a
        // single entry gives equal ends.
        std::optional<std::pair<float, float>> focal;
    } cases[] = {
        {"<calibration/>", 1, 1.5f, std::nullopt},
        {"<cropfactor>1.6</cropfactor><aspect-ratio>4:3</aspect-ratio><calibration/>", 1.6f,
         4.0f / 3.0f, std::nullopt},
        {"<aspect-ratio>3/4</aspect-ratio><calibration/>", 1, 4.0f / 3.0f, std::nullopt},
        {"<aspect-ratio>0.6667</aspect-ratio><calibration/>", 1, 1.0f / 0.6667f, std::nullopt},
        {"<aspect-ratio>1:1:1</aspect-ratio><calibration/>", 1, 1.5f, std::nullopt},
        {"<aspect-ratio>0</aspect-ratio><calibration/>", 1, 1.5f, std::nullopt},
        {"<aspect-ratio>4:0</aspect-ratio><calibration/>", 1, 1.5f, std::nullopt},
        {"<focal value=\"50\"/><calibration/>", 1, 1.5f, std::pair{50.0f, 50.0f}},
        {"<focal min=\"18\" max=\"55\"/><calibration/>", 1, 1.5f, std::pair{18.0f, 55.0f}},
        {"<focal max=\"55\"/><calibration><distortion model=\"poly3\" focal=\"20\"/>"
         "<tca model=\"linear\" focal=\"70\"/></calibration>",
         1, 1.5f, std::pair{20.0f, 70.0f}},
        {"<calibration><vignetting model=\"pa\" focal=\"35\" aperture=\"2\" distance=\"1\"/>"
         "</calibration>",
         1, 1.5f, std::pair{35.0f, 35.0f}},
    };
    for (const Case& c : cases) {
        const LensEntry lens = one_lens(c.body);
        ASSERT_EQ(lens.calibrations.size(), 1u) << c.body;
        EXPECT_FLOAT_EQ(lens.calibrations[0].crop_factor, c.crop) << c.body;
        EXPECT_FLOAT_EQ(lens.calibrations[0].aspect_ratio, c.aspect) << c.body;
        EXPECT_EQ(lens.focal, c.focal) << c.body;
    }
    // The set's own attributes win over the lens's defaults, unless unusable.
    const LensEntry lens = one_lens(
        "<cropfactor>1.5</cropfactor><calibration cropfactor=\"1.6\" aspect-ratio=\"16:9\"/>"
        "<calibration cropfactor=\"0\" aspect-ratio=\"x\"/>");
    ASSERT_EQ(lens.calibrations.size(), 2u);
    EXPECT_FLOAT_EQ(lens.calibrations[0].crop_factor, 1.6f);
    EXPECT_FLOAT_EQ(lens.calibrations[0].aspect_ratio, 16.0f / 9.0f);
    // A crop factor of 0 is unusable, so the lens's own 1.5 applies. The lens states no aspect
    // ratio, so the 1.5 on the next line is the general default.
    EXPECT_FLOAT_EQ(lens.calibrations[1].crop_factor, 1.5f);
    EXPECT_FLOAT_EQ(lens.calibrations[1].aspect_ratio, 1.5f);
}

TEST(LensDatabaseParse, LensNamesAndMounts) {
    const LensDatabase db = parsed(
        "<lens><maker>Nikon</maker><model> AF-S 50mm f/1.8G </model><model lang=\"de\">Zwei</model>"
        "<mount>Nikon F AF</mount><mount>Nikon Z</mount></lens>"
        "<lens><model> </model><mount>x</mount></lens>");
    ASSERT_EQ(db.lenses.size(), 1u);
    EXPECT_EQ(db.lenses[0].model, (std::vector<std::string>{"AF-S 50mm f/1.8G", "Zwei"}));
    // A lens keeps every mount, since one of them is enough to fit a camera.
    EXPECT_EQ(db.lenses[0].mount, (std::vector<std::string>{"Nikon F AF", "Nikon Z"}));
    // With neither a focal element nor calibration entries there is nothing to derive a range
    // from.
    EXPECT_FALSE(db.lenses[0].focal);
}

TEST(LensDatabaseParse, CalibrationModels) {
    const CalibrationSet set = one_set(
        "<distortion model=\"ptlens\" focal=\"24\" a=\"0.01\" b=\"-0.02\"/>"
        "<distortion model=\"poly3\" focal=\"35\" k1=\"-0.01\"/>"
        "<distortion model=\"poly5\" focal=\"50\" k1=\"0.02\" k2=\"-0.003\"/>"
        "<distortion model=\"POLY3\" focal=\"85\" k1=\"1\"/>"
        "<distortion model=\"poly3\" focal=\"0\" k1=\"1\"/>"
        "<distortion model=\"poly3\" k1=\"1\"/>"
        "<tca model=\"poly3\" focal=\"24\" vr=\"1.0002\" vb=\"0.9998\"/>"
        "<tca model=\"poly3\" focal=\"35\" cr=\"0.001\"/>"
        "<tca model=\"linear\" focal=\"50\" kb=\"1.001\"/>"
        "<vignetting model=\"pa\" focal=\"24\" aperture=\"2.8\" distance=\"10\" k1=\"-0.3\" k3=\"0.1\"/>"
        "<vignetting model=\"pa\" focal=\"24\" aperture=\"2.8\" k1=\"-0.3\"/>"
        "<real-focal-length focal=\"24\" real-focal=\"23\"/>");
    // Three of the six are dropped: model names are case-sensitive, so POLY3 is unknown, and an
    // entry needs a focal length above 0.
    ASSERT_EQ(set.distortion.size(), 3u);
    // The constant term is 1 − a − b − c = 1 − 0.01 + 0.02 = 1.01, with the missing c read as 0.
    // The coefficients are stored by rising power, so b comes before a.
    EXPECT_EQ(set.distortion[0], (DistortionEntry{24, 1.01f, 0, -0.02f, 0.01f, 0}));
    // The same form with one coefficient: 1 − k1 = 1.01.
    EXPECT_EQ(set.distortion[1], (DistortionEntry{35, 1.01f, 0, -0.01f, 0, 0}));
    // For poly5 the constant term stays 1, and k1 and k2 take the second and fourth power.
    EXPECT_EQ(set.distortion[2], (DistortionEntry{50, 1, 0, 0.02f, 0, -0.003f}));
    ASSERT_EQ(set.tca.size(), 3u);
    EXPECT_EQ(set.tca[0], (TcaEntry{24, 1.0002f, 0, 0, 0.9998f, 0, 0}));
    EXPECT_EQ(set.tca[1], (TcaEntry{35, 0, 0.001f, 0, 0, 0, 0}));  // no vr: 0, not 1
    // In the linear model a missing factor is 1, which leaves that colour unscaled.
    EXPECT_EQ(set.tca[2], (TcaEntry{50, 1, 0, 0, 1.001f, 0, 0}));
    // The second measurement has no distance and is dropped; a missing k2 in the first is read as
    // 0.
    ASSERT_EQ(set.vignetting.size(), 1u);
    EXPECT_EQ(set.vignetting[0], (VignettingEntry{24, 2.8f, 10, -0.3f, 0, 0.1f}));
    // An empty calibration is kept.
    EXPECT_EQ(one_lens("<calibration/>").calibrations.size(), 1u);
}

// The count xmllint gives for an XPath expression over one file.
long xmllint_count(const fs::path& file, const std::string& xpath) {
    // The shell sees both the expression and the path in single quotes, so neither may contain
    // one.
    const std::string command =
        "xmllint --xpath 'count(" + xpath + ")' '" + file.string() + "' 2>/dev/null";
    std::FILE* p = ::popen(command.c_str(), "r");
    if (!p) return -1;
    // Zero-filled, and the read leaves the last byte alone, so the text is always terminated for
    // strtol.
    char buf[64] = {};
    const std::size_t n = std::fread(buf, 1, sizeof buf - 1, p);
    ::pclose(p);
    // No output, as when xmllint is not installed, gives −1, which no real count can be.
    return n ? std::strtol(buf, nullptr, 10) : -1;
}

TEST(RealDatabase, EveryFileLoadsAndCountsAgreeWithXmllint) {
    ASSERT_TRUE(fs::is_directory(REAL_DB)) << "scripts/deps installs liblensfun-data-v1";
    const auto loaded = LensDatabase::load(REAL_DB);
    ASSERT_TRUE(loaded);
    // Each failure is reported with its path, and the test goes on to the counts.
    for (const auto& f : loaded->failures) ADD_FAILURE() << f.path << ": " << f.message;
    long cameras = 0, lenses = 0, mounts = 0, files = 0;
    for (const auto& entry : fs::directory_iterator(REAL_DB)) {
        if (entry.path().extension() != ".xml") continue;
        ++files;
        // Records without a non-blank model are skipped by the reader.
        cameras += xmllint_count(entry.path(), "/lensdatabase/camera[model[normalize-space()]]");
        lenses += xmllint_count(entry.path(), "/lensdatabase/lens[model[normalize-space()]]");
        // No condition on the name here, because the reader keeps nameless mounts.
        mounts += xmllint_count(entry.path(), "/lensdatabase/mount");
    }
    // Guards the comparison below: with no files both sides would be 0 and agree.
    ASSERT_GT(files, 40);
    EXPECT_EQ(static_cast<long>(loaded->database.cameras.size()), cameras);
    EXPECT_EQ(static_cast<long>(loaded->database.lenses.size()), lenses);
    EXPECT_EQ(static_cast<long>(loaded->database.mounts.size()), mounts);
    // Lower bounds on the counts themselves, so that agreement on a nearly empty database does not
    // pass.
    EXPECT_GT(cameras, 500);
    EXPECT_GT(lenses, 1000);
}

}  // namespace
}  // namespace orvan
