// One export: the names it proposes, the original never overwritten, and
// the file it writes read back by exiftool (capture information with or
// without the GPS position, the recipe code in the XMP, none from a photo
// that has none) at the size and framing asked for.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>

#include "app/dialogs/export_options.h"
#include "app/export/single.h"
#include "app/tests/app_fixture.h"
#include "interchange/export.h"
#include "photo/photo.h"
#include "platform/services.h"
#include "tests/photo_tools.h"

namespace orvan::exporting {
namespace {

namespace fs = std::filesystem;
using testing_tools::exiftool_json;

using testing_app::warm_gradient;

// Makes photos the way a camera leaves them, exports them through a job and reads the result back,
// either with exiftool or with the app's own loader. camera_photo and job_for supply the source
// file and a job with default edit settings; each test then changes only the job fields it is
// about. Most tests call export_photo directly and compare the text it returns, while the last one
// goes through export_thread and receives that text over a channel.
class ExportTest : public testing_tools::ToolTest {
  protected:
    // A JPEG as a camera writes it: capture information and a position.
    fs::path camera_photo(const std::string& name, std::uint32_t w = 120, std::uint32_t h = 80) {
        const fs::path p = path(name);
        // EXPECT, not ASSERT: a failing ASSERT returns without a value, which a function returning
        // a path can't do.
        EXPECT_TRUE(photo_export::write_photo_default(warm_gradient(w, h), p));
        // The tags go in after the pixels, since exiftool needs an existing file to edit. Latitude
        // and longitude are given as plain magnitudes, with the N and E references carrying the
        // sign.
        exiftool_write(p,
                       "-Make=Fujifilm -Model=X-T4 -ISO=400 -ExposureTime=0.004 -FNumber=5.6 "
                       "-DateTimeOriginal='2024:05:01 10:20:30' -GPSLatitude=48.85 "
                       "-GPSLatitudeRef=N -GPSLongitude=2.35 -GPSLongitudeRef=E");
        return p;
    }
    ExportJob job_for(const fs::path& source, const fs::path& target) {
        ExportJob job;
        job.source = source;
        job.target = target;
        job.settings.params = EditParams::defaults();
        // Empty lists instead of null pointers, so a job without masks or spots still has
        // something to point at.
        job.masks = std::make_shared<const std::vector<Mask>>();
        job.spots = std::make_shared<const std::vector<Spot>>();
        return job;
    }
};

TEST(ExportName, IsTheStemWithEditAndTheKindsExtension) {
    struct Case {
        const char* photo;
        FileKind kind;
        const char* name;
    };
    // Only the last extension is dropped (scan.final.tiff keeps "scan.final"), and the new one
    // comes from the kind, not from the source: IMG_1.PNG exported as jpeg ends in .jpg. A path
    // with no file name, such as "/photos/" or "", falls back to "photo".
    for (const Case& c : {Case{"/photos/IMG_1.png", FileKind::png, "IMG_1_edit.png"},
                          Case{"IMG_1.PNG", FileKind::jpeg, "IMG_1_edit.jpg"},
                          Case{"/photos/scan.final.tiff", FileKind::tiff, "scan.final_edit.tif"},
                          Case{"/photos/", FileKind::png, "photo_edit.png"},
                          Case{"", FileKind::tiff, "photo_edit.tif"}})
        EXPECT_EQ(export_name(c.photo, c.kind), c.name) << c.photo;
}

TEST_F(ExportTest, TheOriginalIsRecognisedUnderEverySpellingOfItsPath) {
    const fs::path photo = camera_photo("IMG_1.jpg");
    // The directory has to exist, because the file system can follow "sub/.." only through a real
    // one.
    fs::create_directories(path("sub"));
    fs::create_symlink(photo, path("link.jpg"));
    // A hard link is a second name for the same file with nothing to resolve, so comparing
    // cleaned-up paths would miss it; the files' identity has to be compared.
    fs::create_hard_link(photo, path("hard.jpg"));
    EXPECT_TRUE(is_original(photo, photo));
    EXPECT_TRUE(is_original(photo, path("sub") / ".." / "IMG_1.jpg"));
    EXPECT_TRUE(is_original(photo, path(".") / "IMG_1.jpg"));
    EXPECT_TRUE(is_original(photo, path("link.jpg")));
    EXPECT_TRUE(is_original(photo, path("hard.jpg")));
    EXPECT_FALSE(is_original(photo, path("IMG_1_edit.jpg")));  // not there yet
    // Built with the same size and tags as the first photo, yet a different file: alike contents
    // don't make it the original.
    EXPECT_FALSE(is_original(photo, camera_photo("IMG_2.jpg")));
}

TEST_F(ExportTest, AJpegKeepsItsCaptureInformationAndCarriesTheRecipe) {
    const fs::path source = camera_photo("DSCF0001.jpg");
    for (const bool keep : {false, true}) {
        // Each pass gets its own target, so the second can't be judged by what the first one
        // wrote.
        const fs::path target = path(keep ? "with_gps.jpg" : "without_gps.jpg");
        ExportJob job = job_for(source, target);
        job.recipe = "ORVAN2-example";
        job.keep_location = keep;
        EXPECT_EQ(export_photo(job), "Exported to " + target.string());
        const auto j = exiftool_json(target);
        EXPECT_EQ(j["IFD0:Make"], "Fujifilm") << j.dump(1);
        EXPECT_EQ(j["IFD0:Model"], "X-T4");
        EXPECT_EQ(j["ExifIFD:ISO"], 400);
        EXPECT_EQ(j["ExifIFD:DateTimeOriginal"], "2024:05:01 10:20:30");
        EXPECT_EQ(j["XMP-orvan:Recipe"], "ORVAN2-example");
        // The position has to be missing in the first pass and present in the second, while the
        // other tags are expected in both.
        EXPECT_EQ(j.contains("GPS:GPSLatitude"), keep) << j.dump(1);
        EXPECT_EQ(j["File:ImageWidth"], 120);
    }
}

TEST_F(ExportTest, APhotoWithoutCaptureInformationIsExportedWithoutAny) {
    // Written without camera_photo, which would add the very tags that must be absent here.
    const fs::path source = path("plain.png");
    ASSERT_TRUE(photo_export::write_photo_default(warm_gradient(60, 40), source));
    const fs::path target = path("plain_edit.png");
    EXPECT_EQ(export_photo(job_for(source, target)), "Exported to " + target.string());
    const auto j = exiftool_json(target);
    EXPECT_FALSE(j.contains("IFD0:Make")) << j.dump(1);
    EXPECT_EQ(j["PNG:BitDepth"], 16);
}

// The size the export dialog says a photo prints at is the size the file
// prints at: its density (read by exiftool, in the JFIF segment and the
// EXIF alike) over its pixels; and every export says its pixels are sRGB,
// from a camera photo or one without capture information.
TEST_F(ExportTest, AnExportPrintsAtTheSizeTheDialogPromisesAndSaysItIsSrgb) {
    const fs::path plain = path("scan.png");
    // At 300 pixels per inch these sides give 1063 / 300 × 2.54 = 9.00 cm and 709 / 300 × 2.54 =
    // 6.00 cm.
    ASSERT_TRUE(photo_export::write_photo_default(warm_gradient(1063, 709), plain));
    for (const fs::path& source : {plain, camera_photo("camera.jpg", 1063, 709)}) {
        const fs::path target = path(source.stem().string() + "_edit.jpg");
        ExportJob job = job_for(source, target);
        // The hint is worked out from the same settings, framing and border that the job exports
        // with, so the promise and the file can be compared.
        EXPECT_EQ(dialogs::export_size_hint(job.export_settings, false, {1063, 709}, job.framing,
                                            job.border),
                  "1063 × 709 pixels · prints to 9 × 6 cm");
        EXPECT_EQ(export_photo(job), "Exported to " + target.string());
        auto j = exiftool_json(target);
        EXPECT_EQ(j["ExifIFD:ColorSpace"], 1) << j.dump(1);
        for (const char* group : {"JFIF", "IFD0"}) {
            // A missing density reads as 0, and the ASSERT below then ends the test before
            // anything is divided by it.
            const double x = j.value(fmt::format("{}:XResolution", group), 0.0),
                         y = j.value(fmt::format("{}:YResolution", group), 0.0);
            ASSERT_GT(x, 0) << group << j.dump(1);
            // Rounding to whole centimetres leaves some room: with 1063 pixels, densities from 285
            // to 317 per inch give 9, while 284 gives 10 and 318 gives 8.
            EXPECT_EQ(std::lround(j["File:ImageWidth"].get<double>() / x * 2.54), 9) << group;
            EXPECT_EQ(std::lround(j["File:ImageHeight"].get<double>() / y * 2.54), 6) << group;
        }
        // JFIF and EXIF number the inch differently, and the 2.54 above holds only if both
        // densities are per inch.
        EXPECT_EQ(j["JFIF:ResolutionUnit"], 1);  // inches
        EXPECT_EQ(j["IFD0:ResolutionUnit"], 2);  // inches
    }
}

TEST_F(ExportTest, FramingSizeAndBorderShapeTheFile) {
    const fs::path source = camera_photo("wide.jpg", 200, 100);
    ExportJob job = job_for(source, path("turned.tif"));
    job.framing.quarter_turns = 1;
    job.export_settings.size = SizeKind::smaller;
    job.export_settings.long_edge = 320;  // larger than the photo: it stays as it is
    job.border.style = BorderStyle::Black;
    EXPECT_EQ(export_photo(job), "Exported to " + path("turned.tif").string());
    const auto written = load_photo(path("turned.tif"));
    ASSERT_TRUE(written);
    const Border b = job.border;
    // The sides are passed as 100 × 200 because the quarter turn swaps them before the size is
    // worked out; the border is then added around that result.
    const auto inside = photo_export::output_size(photo_export::LongEdge{320}, b, 100, 200);
    const auto framed = Border::framed_size(b, inside[0], inside[1]);
    EXPECT_EQ(written->width, framed[0]);
    EXPECT_EQ(written->height, framed[1]);
    // Independent of the sizing functions used for the expected values: a landscape source must
    // come out upright.
    EXPECT_GT(written->height, written->width);
}

TEST_F(ExportTest, FailuresSayWhyAndWriteNothing) {
    const fs::path source = camera_photo("IMG_3.jpg");
    EXPECT_EQ(export_photo(job_for(source, path("IMG_3_edit.bmp"))),
              "Export failed: unsupported export format: bmp");
    EXPECT_FALSE(fs::exists(path("IMG_3_edit.bmp")));
    // Only the prefix is compared, as the rest of the text is the reason the missing source
    // couldn't be read.
    const std::string gone = export_photo(job_for(path("gone.jpg"), path("gone_edit.jpg")));
    EXPECT_TRUE(gone.starts_with("Export failed: ")) << gone;
    EXPECT_FALSE(fs::exists(path("gone_edit.jpg")));
    // A job aimed at the photo itself, however it was made, leaves it as it was.
    fs::create_directories(path("sub"));
    // Fed through standard input, so the output doesn't include the file's name; equal text before
    // and after means equal bytes.
    const std::string before = testing_tools::run("md5sum < " + testing_tools::quoted(source)).out;
    // The target is spelled through "sub/.." so that it differs from the source as text but names
    // the same file.
    EXPECT_EQ(export_photo(job_for(source, path("sub") / ".." / "IMG_3.jpg")),
              "Export failed: That's the original photo: give the export another name");
    EXPECT_EQ(testing_tools::run("md5sum < " + testing_tools::quoted(source)).out, before);
}

TEST_F(ExportTest, TheThreadSendsOneTextAndWakesTheGui) {
    const fs::path source = camera_photo("IMG_4.jpg");
    auto [tx, rx] = channel::make<std::string>();
    auto waker = std::make_shared<platform::CountingWaker>();
    ExportJob job = job_for(source, path("IMG_4_edit.jpg"));
    // The job takes over the only sender, which lets the channel close once the job is gone.
    job.result = std::move(tx);
    job.waker = waker;
    // Called directly on the test's own thread, so the export is finished on return and the
    // receives below needn't wait.
    export_thread(std::move(job));
    std::string text;
    EXPECT_EQ(rx.try_receive(text), channel::Got::value);
    EXPECT_EQ(text, "Exported to " + path("IMG_4_edit.jpg").string());
    // Closed, not merely empty: no second text can follow the first.
    EXPECT_EQ(rx.try_receive(text), channel::Got::closed);
    EXPECT_EQ(waker->wakes.load(), 1);
}

}  // namespace
}  // namespace orvan::exporting
