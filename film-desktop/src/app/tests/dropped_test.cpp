// Files dropped on the window: what each one is taken for, and what taking
// it does to the open photo; paths that are no file to read refused without
// waiting on them; Lightroom presets imported with their profile; names
// typed into save dialogs.

#include "app/dropped.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "app_fixture.h"
#include "edit/lightroom/tests/lightroom_fixtures.h"
#include "film/stock_file.h"
#include "interchange/recipe.h"

namespace orvan::testing_app {
namespace {

using drops::DropKind;

// A JPEG-like file: its start, `fillers` APP2 segments of 65,533 bytes,
// then an APP1 segment carrying `code` and the start of a scan.
void write_jpeg_with_code(const fs::path& path, const std::string& code, int fillers) {
    // The literals hold no zero byte, so building a std::string from them cuts nothing short. The
    // result is a header walk with no picture data: enough to look for a code in, not enough to
    // decode.
    std::string bytes = "\xFF\xD8";
    for (int i = 0; i < fillers; ++i) {
        // A segment's length field counts its own two bytes: 2 + 65,533 = 65,535, which is FF FF,
        // the largest value it can hold. With the marker, each filler takes 65,537 bytes of the
        // file.
        bytes += "\xFF\xE2\xFF\xFF";
        bytes += std::string(65533, 'x');
    }
    // The payload comes without marker or length, so both are added here. It must stay within
    // 65,533 bytes: the two casts below would drop the higher bits of a larger length and the
    // segments after it would be misread.
    const auto payload = recipe::xmp_app1(code);
    const std::size_t length = payload.size() + 2;
    bytes += "\xFF\xE1";
    // JPEG lengths are stored high byte first: a payload of 300 bytes gives 302, 0x012E, written
    // as 01 2E.
    bytes += static_cast<char>(length >> 8);
    bytes += static_cast<char>(length & 0xFF);
    bytes.append(payload.begin(), payload.end());
    bytes += "\xFF\xDA";
    write(path, bytes);
}

// A code that differs from a default recipe in its exposure alone, so a test can tell from
// exposure_ev that it was applied. value() throws if encoding fails, which fails the calling test.
std::string code_with_exposure(float ev) {
    RecipeContent c;
    c.look.params.exposure_ev = ev;
    return recipe::encode(c).value();
}

// A .cube of `side` entries a side, the identity.
std::string cube_text(int side) {
    // `side` must be at least 2, as the steps divide by side - 1. The 1.0 makes that a
    // floating-point division: for 33 entries, r = 16 gives 0.5, where integers would give 0.
    std::string t = fmt::format("LUT_3D_SIZE {}\n", side);
    // Red runs in the innermost loop because .cube rows list red changing fastest; another nesting
    // would swap channels and no longer be the identity. Side 2 writes 8 rows, side 33 writes
    // 35,937.
    for (int b = 0; b < side; ++b)
        for (int g = 0; g < side; ++g)
            for (int r = 0; r < side; ++r)
                t +=
                    fmt::format("{} {} {}\n", r / (side - 1.0), g / (side - 1.0), b / (side - 1.0));
    return t;
}

class DropTest : public AppTest {};

// Runs the examination and the decision without an App. The names mix upper and lower case, and
// three .toml files differ in content alone, so neither a case-sensitive match nor the extension
// by itself can give the expected kinds.
TEST_F(DropTest, WhatEachDroppedFileIsTakenFor) {
    const fs::path d = scratch_;
    const std::string code = code_with_exposure(0.5f);
    write_jpeg_with_code(d / "friend.jpg", code, 1);
    // Two bytes of start and four fillers of 65,537 put the code's segment at byte 262,150, six
    // past 262,144. With three fillers it would start at 196,613.
    write_jpeg_with_code(d / "far.jpeg", code, 4);  // the code starts past 256 KiB
    write_jpeg_with_code(d / "IMG.JPG", code, 0);
    write(d / "LOOK.TOML", "format = 2\nexposure_ev = 0.3\n");
    write(d / "stock.toml", stock::to_toml(FilmStock::built_in_slide()));
    write(d / "broken.toml", "this is = = not toml");
    write(d / "X.Cube", cube_text(2));
    write(d / "preset.XMP", "<x:xmpmeta/>");
    write(d / "README", "hello");
    write(d / "notes.txt", "hello");
    write_photo(d, "photo.PNG", 8, 8);
    // Text under a raw extension is still expected to count as a photo: the decision does not
    // depend on the file decoding.
    write(d / "frame.cr3", "not really raw");

    struct Case {
        const char* file;
        bool photo_open, shift;
        DropKind kind;
    };
    // The first three rows give the same file with different state, so the answer has to come from
    // photo_open and shift as well as the content. far.jpeg shows that a code too far in is no
    // error: the file is then a plain photo.
    const Case cases[] = {
        {"friend.jpg", true, false, DropKind::apply_recipe},
        {"friend.jpg", true, true, DropKind::open_photo},    // Shift opens it
        {"friend.jpg", false, false, DropKind::open_photo},  // nothing to give it to
        {"far.jpeg", true, false, DropKind::open_photo},
        {"IMG.JPG", true, false, DropKind::apply_recipe},
        {"missing.jpg", true, false, DropKind::cannot_open},
        {"photo.PNG", true, false, DropKind::open_photo},
        {"frame.cr3", true, false, DropKind::open_photo},
        {"LOOK.TOML", true, false, DropKind::load_preset},
        {"stock.toml", true, false, DropKind::use_stock},
        {"broken.toml", true, false, DropKind::neither},
        {"X.Cube", true, false, DropKind::load_lut},
        {"preset.XMP", true, false, DropKind::import_xmp},
        {"README", true, false, DropKind::cannot_open},
        {"notes.txt", true, false, DropKind::cannot_open},
    };
    for (const Case& c : cases) {
        // examine looks at the file, decide_drop weighs what it found against the state of the
        // app. Keeping the state out of examine is what lets one file yield two kinds.
        const auto got =
            drops::decide_drop(d / c.file, drops::examine(d / c.file), c.photo_open, c.shift);
        EXPECT_EQ(got.kind, c.kind) << c.file << " open " << c.photo_open << " shift " << c.shift;
        // The code must come back character for character as embedded, without the wrapping
        // xmp_app1 put around it.
        if (got.kind == DropKind::apply_recipe) {
            EXPECT_EQ(got.code, code) << c.file;
        }
    }
}

// A path that is no regular file is refused at once, in words that say
// what it is; a regular photo is taken in (its open says the rest).
TEST_F(DropTest, PathsThatAreNoFileToReadAreRefusedWithWhatTheyAre) {
    const fs::path d = scratch_;
    // Neither pipe has a writer, so a plain open for reading would block for good: a regression
    // here shows as a test that hangs, not as a failed comparison.
    ASSERT_EQ(::mkfifo((d / "photo.jpg").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((d / "look.toml").c_str(), 0600), 0);
    fs::create_directories(d / "hdr1");
    // A folder with a photo's extension: what the path is must be settled before its name is
    // considered.
    fs::create_directories(d / "trip.JPG");
    write_photo(d, "photo.png", 8, 8);
    const std::string folder =
        " is a folder: to open it as a roll, use Open a folder as a roll… "
        "on the Roll page";
    struct Case {
        const char* file;
        std::optional<std::string> refusal;
    };
    const Case cases[] = {
        {"photo.jpg", "photo.jpg is not a photo file"},
        {"look.toml", "look.toml is not a photo file"},
        {"hdr1", "hdr1" + folder},
        {"trip.JPG", "trip.JPG" + folder},
        {"gone.jpg", "Can't open gone.jpg: No such file or directory (os error 2)"},
        {"photo.png", std::nullopt},
    };
    for (const Case& c : cases) {
        // A photo is open and Shift is up, the state in which a JPEG would be read for a code, so
        // the pipe named photo.jpg meets the riskiest path.
        const auto decision =
            drops::decide_drop(d / c.file, drops::examine(d / c.file), true, false);
        // An empty optional means the drop is not refused, as for photo.png; a refusal carries the
        // whole sentence shown to the user.
        EXPECT_EQ(drops::refusal(c.file, decision), c.refusal) << c.file;
    }
}

// Dropped on an open photo, a pipe named like a JPEG is never opened: a
// read of its head would wait for a writer, and the window with it. A
// reader waiting on it shows as a writer's open that succeeds.
TEST_F(DropTest, APipeDroppedOnAnOpenPhotoIsNeverOpened) {
    App& app = make();
    frame();
    const fs::path photo = write_photo(scratch_, "mine.png", 40, 30);
    app.open_photo(photo);
    ASSERT_TRUE(frames_until([&] { return app.photo.has_value(); }));
    const fs::path pipe = scratch_ / "photo.jpg";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Shared between the test and the writer thread, hence atomic. The thread holds references to
    // these and to `pipe`, so it must be joined before the test returns.
    std::atomic<bool> done{false}, waited_on{false};
    std::thread writer([&] {
        while (!done.load()) {
            // Opening a pipe to write with O_NONBLOCK fails at once while no one has it open for
            // reading, so this probe never blocks itself. A reader stuck in its own open stays
            // there until a writer comes, so the pause between probes cannot miss it.
            const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                waited_on.store(true);
                ::close(fd);  // the reader sees its end and goes on
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    platform::Frame f;
    f.dropped.push_back(pipe);
    frame(std::move(f));
    // From the thread's start to its join the checks are EXPECT, not ASSERT: a failed ASSERT
    // returns from the test, and destroying a thread that is still joinable ends the whole
    // program.
    EXPECT_TRUE(frames_until([&] { return !app.pending_drop; }, 10));
    EXPECT_EQ(app.status, "photo.jpg is not a photo file");
    EXPECT_EQ(app.photo, photo);
    EXPECT_FALSE(app.pending_open);
    // The App goes while the writer still frees any reader, so a loader
    // left waiting on the pipe cannot hold its end.
    drop_app();
    done.store(true);
    // Joined before waited_on is read, so the last probe has finished and its result counts.
    writer.join();
    EXPECT_FALSE(waited_on.load());
}

// A dropped folder says how to open it as a roll, until a roll opens.
TEST_F(DropTest, AFolderSaysHowToOpenItAsARollUntilARollIsOpen) {
    App& app = make();
    frame();
    const fs::path roll = scratch_ / "hdr1";
    fs::create_directories(roll);
    write_photo(roll, "a.png", 8, 8);
    platform::Frame f;
    f.dropped.push_back(roll);
    frame(std::move(f));
    ASSERT_TRUE(frames_until([&] { return !app.pending_drop; }, 10));
    // Just the start is compared; the full wording is checked with the other refusals above.
    EXPECT_TRUE(app.status.starts_with("hdr1 is a folder: ")) << app.status;
    app.open_roll(roll);
    // No frame runs between open_roll and this check, so the hint has to be cleared within the
    // call, not on a later update.
    EXPECT_EQ(app.status, "");
    ASSERT_EQ(app.roll_state.rolls.size(), 1u);
}

// One App goes through every drop in turn, so the steps build on each other: each later check also
// relies on what earlier drops left behind, and reordering them changes what is expected.
TEST_F(DropTest, DroppedFilesGiveTheOpenPhotoTheirLookLutOrStock) {
    App& app = make();
    frame();
    const fs::path photo = write_photo(scratch_, "mine.png", 120, 80);
    app.open_photo(photo);
    ASSERT_TRUE(frames_until([&] { return app.photo_texture != nullptr; }));

    // The file is in a single frame's list; later frames run until the drop is settled. The ASSERT
    // returns from this lambda, not from the test, so after a timeout the checks that follow still
    // run.
    const auto drop = [&](const fs::path& p) {
        platform::Frame f;
        f.dropped.push_back(p);
        frame(std::move(f));
        ASSERT_TRUE(frames_until([&] { return !app.pending_drop; }, 10));
    };
    write_jpeg_with_code(scratch_ / "friend.jpg", code_with_exposure(0.5f), 1);
    drop(scratch_ / "friend.jpg");
    EXPECT_EQ(app.status, "Loaded look of friend.jpg (Shift-drop opens it as a photo)");
    EXPECT_FLOAT_EQ(app.settings.exposure_ev, 0.5f);
    // The JPEG gave its look and nothing more: the photo stays the one opened before, and no open
    // is under way.
    EXPECT_EQ(app.photo, photo);
    EXPECT_FALSE(app.pending_open);

    write(scratch_ / "warm.cube", cube_text(33));
    drop(scratch_ / "warm.cube");
    EXPECT_EQ(app.lut_label, "warm.cube (33³)");
    EXPECT_EQ(app.lut_name, "warm.cube");
    ASSERT_TRUE(app.lut);
    // Size 2 calls for 8 rows and the file has one. The failed load must leave the earlier LUT in
    // place, which the unchanged label shows.
    write(scratch_ / "bad.cube", "LUT_3D_SIZE 2\n0 0 0\n");
    drop(scratch_ / "bad.cube");
    EXPECT_TRUE(app.status.starts_with("Could not load LUT bad.cube: ")) << app.status;
    EXPECT_EQ(app.lut_label, "warm.cube (33³)");

    FilmStock s = FilmStock::built_in_slide();
    s.name = "Dropped 100";
    write(scratch_ / "dropped_100.toml", stock::to_toml(s));
    // Set to zero first, so that the 1.0 expected below can come from nothing but the drop: a
    // newly taken stock would not show at amount 0.
    app.settings.film_amount = 0;
    drop(scratch_ / "dropped_100.toml");
    EXPECT_EQ(app.status, "Using stock dropped_100.toml");
    ASSERT_TRUE(app.stock);
    EXPECT_EQ(app.stock->name, "Dropped 100");
    // stock_name is the file's name without its extension, while stock->name is the name written
    // inside the file.
    EXPECT_EQ(app.stock_name, "dropped_100");
    EXPECT_FLOAT_EQ(app.settings.film_amount, 1.0f);

    // A preset whose stock cannot be found is taken in part: the exposure goes from 0.5 to -0.4
    // and the look gets its name, while the status tells what is lacking.
    write(scratch_ / "look.toml", "format = 2\nexposure_ev = -0.4\nstock = \"nowhere_50\"\n");
    drop(scratch_ / "look.toml");
    EXPECT_TRUE(app.status.starts_with(
        "Loaded preset look.toml, but could not load its stock nowhere_50.toml: "))
        << app.status;
    EXPECT_EQ(app.look_name, "look.toml");
    EXPECT_FLOAT_EQ(app.settings.exposure_ev, -0.4f);

    // This one parses as TOML but has the keys of neither kind, unlike broken.toml above, which
    // does not parse; both end as neither.
    write(scratch_ / "junk.toml", "[what]\nis = 'this'\n");
    write(scratch_ / "README", "hello");
    drop(scratch_ / "junk.toml");
    EXPECT_EQ(app.status, "junk.toml is neither a preset nor a stock");
    drop(scratch_ / "README");
    EXPECT_EQ(app.status, "Can't open README");

    // Shift opens the JPEG as a photo.
    gui_->io().KeyShift = true;
    drop(scratch_ / "friend.jpg");
    // Released after the drop has settled, since the file is decided on in a later frame than the
    // one it arrives in and Shift has to be down by then.
    gui_->io().KeyShift = false;
    // The check stops at the open being asked for: friend.jpg has no picture data, so waiting for
    // it to finish would show nothing about the drop.
    ASSERT_TRUE(app.pending_open);
    EXPECT_EQ(app.pending_open->path, scratch_ / "friend.jpg");
}

// A look or stock from outside (dropped, opened or pasted) is read only up
// to 1 MiB: a larger one is refused with its reason and changes nothing,
// however it arrives.
TEST_F(DropTest, LooksAndStocksLargerThanOneMebibyteAreRefused) {
    App& app = make();
    frame();
    // The padding sits behind a # and is therefore a TOML comment: the text is a valid preset at
    // any length, and size is the one ground for refusing it. 2 << 20 is 2 MiB, twice the limit.
    std::string look = "format = 2\nexposure_ev = 0.5\n#";
    look.resize(2 << 20, 'x');
    look += "\n";
    write(scratch_ / "big.toml", look);
    FilmStock s = FilmStock::built_in_slide();
    s.name = "Big 100";
    std::string stock = stock::to_toml(s) + "#";
    // 16 MiB, again all comment after a complete stock.
    stock.resize(16 << 20, 'x');
    stock += "\n";
    write(scratch_ / "big_stock.toml", stock);
    const auto stock_before = app.stock_name;

    for (const char* name : {"big.toml", "big_stock.toml"}) {
        platform::Frame f;
        f.dropped.push_back(scratch_ / name);
        frame(std::move(f));
        ASSERT_TRUE(frames_until([&] { return !app.pending_drop; }, 10));
        EXPECT_EQ(app.status, fmt::format("Can't open {}: the file is larger than 1 MiB", name));
    }
    // Exposure still at its default shows that the 0.5 at the very top of the file was not applied
    // before the size was noticed.
    EXPECT_FLOAT_EQ(app.settings.exposure_ev, 0.0f);
    EXPECT_EQ(app.stock_name, stock_before);
    // The same file by way of the file picker, then the same text pasted. Both are checked without
    // running a frame, so they report at once, unlike a drop.
    app.open_picked(OpenPurpose::preset, scratch_ / "big.toml");
    EXPECT_EQ(app.status, "Could not load preset: the file is larger than 1 MiB");
    EXPECT_FALSE(app.paste_look_text(look));
    EXPECT_FLOAT_EQ(app.settings.exposure_ev, 0.0f);
}

TEST(SaveNames, AnExtensionTheWriterTakesIsKeptAnyOtherIsAdded) {
    // The process id keeps runs at the same time apart; the folder is cleared first in case an
    // earlier process with that id left one behind.
    const fs::path d =
        fs::temp_directory_path() / ("orvan-save-names-" + std::to_string(::getpid()));
    fs::remove_all(d);
    fs::create_directories(d);
    write(d / "look.toml", "taken");
    const std::string_view photos[] = {"jpg", "jpeg", "png", "tif", "tiff"};
    const std::string_view presets[] = {"toml"};
    // `allowed` is a view of the arrays above, which must outlive the cases.
    struct Case {
        std::string chosen;
        std::span<const std::string_view> allowed;
        std::string_view added;
        std::string result;
    };
    // A foreign extension is kept and the right one added after it, never swapped: holiday.bmp
    // becomes holiday.bmp.png. Case is ignored in matching, and the typed spelling stays. A number
    // is put in where the added extension lands on an existing file, and a bare final dot counts
    // as no extension.
    const Case cases[] = {
        {"holiday.bmp", photos, "png", "holiday.bmp.png"},
        {"holiday.tif", photos, "png", "holiday.tif"},
        {"HOLIDAY.JPEG", photos, "jpg", "HOLIDAY.JPEG"},
        {"holiday", photos, "jpg", "holiday.jpg"},
        {"look", presets, "toml", "look_2.toml"},  // look.toml is there
        {"look.TOML", presets, "toml", "look.TOML"},
        {"warm.", presets, "toml", "warm..toml"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(drops::fixed_save_path(d / c.chosen, c.allowed, c.added), d / c.result)
            << c.chosen;
    fs::remove_all(d);
}

// Lightroom presets imported by dropping them, with exiftool writing the
// preset and its look profile.
class LightroomDrop : public lightroom_fixtures::LightroomFixtures {
  protected:
    void SetUp() override {
        LightroomFixtures::SetUp();
        // Cleared before the App is made, so presets and LUTs kept by an earlier test are neither
        // listed nor counted, and file names start without a number.
        fs::remove_all(config_root() / "Orvan");
        gui_ = std::make_unique<platform::HeadlessGui>(1480, 920);
        app_ = std::make_unique<App>(std::nullopt, platform::headless_services(),
                                     render::cpu_engine("for the tests"));
        gui_->frame([&] {
            platform::Frame f;
            app_->update(f);
        });
    }
    void TearDown() override {
        // The App goes first, while the GUI it was drawn in still exists: the reverse of SetUp.
        app_.reset();
        gui_.reset();
        LightroomFixtures::TearDown();
    }
    // Gives up after 2,000 rounds of 5 ms, at least ten seconds. The closing ASSERT leaves this
    // helper alone, so the calling test goes on to its own checks.
    void drop(const fs::path& p) {
        platform::Frame f;
        f.dropped.push_back(p);
        gui_->frame([&] { app_->update(f); });
        // The file is taken once it has been looked at.
        for (int i = 0; i < 2000 && app_->pending_drop; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // A new, empty frame each round: reusing the first would drop the file again.
            platform::Frame next;
            gui_->frame([&] { app_->update(next); });
        }
        ASSERT_FALSE(app_->pending_drop);
    }
    std::unique_ptr<platform::HeadlessGui> gui_;
    std::unique_ptr<App> app_;
};

TEST_F(LightroomDrop, APresetAndTheProfileBesideItAreKeptOnce) {
    // Ties the two files together: the preset names the table by this id, and the profile holds it
    // under Table_ and the same id.
    const std::string id = "A1B2C3D4E5F60718293A4B5C6D7E8F90";
    const std::string table =
        table_text({{"kind", "look"}, {"divisions", {6, 3, 2}}, {"fill", {10, 1, 1}}});
    fs::create_directories(path("download"));
    const fs::path preset = exiftool_xmp(
        "download/Warm Film.xmp",
        {"-XMP-crs:Name=Warm & Grainy", "-XMP-crs:Exposure2012=+0.50",
         "-XMP-crs:LookName=Warm Film", "-XMP-crs:LookAmount=1",
         "-XMP-crs:LookParametersLookTable=" + id, "-XMP-crs:CameraProfile=Camera Neutral"});
    // The look's table is in its profile's own file beside the preset.
    exiftool_xmp("download/Warm Film Look.xmp",
                 {"-XMP-crs:PresetType=Look", "-XMP-crs:Name=Warm Film",
                  "-XMP-crs:Table_" + id + "=" + table},
                 {id});
    App& app = *app_;
    drop(preset);
    EXPECT_EQ(app.status,
              "Imported Warm & Grainy from Lightroom · not carried: Profile: Camera Neutral");
    const fs::path user = config_root() / "Orvan";
    // The kept file is not named after Warm Film Look.xmp, where the table was found. In the
    // preset's name the space, ampersand and space shrink to one underscore: "Warm & Grainy" gives
    // warm_grainy.
    EXPECT_TRUE(fs::exists(user / "luts" / "warm_film.xmp"));
    EXPECT_TRUE(fs::exists(user / "presets" / "warm_grainy.toml"));
    EXPECT_EQ(app.look_name, "warm_grainy.toml");
    EXPECT_FLOAT_EQ(app.settings.exposure_ev, 0.5f);
    ASSERT_TRUE(app.look_lut);
    EXPECT_EQ(app.look_lut->name, "warm_film.xmp");
    EXPECT_TRUE(app.look_errors.empty());
    // The new preset must be in the App's list right after the import, without a restart.
    EXPECT_NE(
        std::find(app.presets.begin(), app.presets.end(), user / "presets" / "warm_grainy.toml"),
        app.presets.end());

    // Again: the same profile is found in the LUT folder, a second preset
    // is written beside the first.
    drop(preset);
    std::size_t profiles = 0;
    // Each regular file adds one, so a second copy under any name would make this 2.
    for (const auto& e : fs::directory_iterator(user / "luts")) profiles += e.is_regular_file();
    EXPECT_EQ(profiles, 1u);
    EXPECT_TRUE(fs::exists(user / "presets" / "warm_grainy_2.toml"));
    EXPECT_EQ(app.look_lut->name, "warm_film.xmp");

    // XMP with no Camera Raw setting in it: the extension gets it as far as the importer, which
    // then refuses it by content.
    write("not_a_preset.xmp", "<x:xmpmeta><rdf:Description dc:title=\"x\"/></x:xmpmeta>");
    drop(path("not_a_preset.xmp"));
    EXPECT_EQ(app.status, "Couldn't import not_a_preset.xmp: not a Lightroom or Camera Raw preset");
}

TEST_F(LightroomDrop, APresetWithALongNameIsImportedUnderAShorterFileName) {
    std::string cjk;
    // The character takes three bytes in UTF-8, so 90 of them are 270 bytes, over the usual file
    // name limit of 255 although the count of characters is far below it. The other name, 250
    // letters, reaches exactly 255 with .toml and leaves no room for a suffix.
    for (int i = 0; i < 90; ++i) cjk += "\u6f22";
    fs::create_directories(path("download"));
    for (const std::string& name : {std::string(250, 'w'), cjk}) {
        const fs::path preset = exiftool_xmp(
            "download/long.xmp", {"-XMP-crs:Name=" + name, "-XMP-crs:Exposure2012=+0.25"});
        drop(preset);
        EXPECT_EQ(app_->status, "Imported " + name + " from Lightroom");
        EXPECT_FLOAT_EQ(app_->settings.exposure_ev, 0.25f);
        // The shortened name is read back from the App instead of spelled out, so the test fixes
        // the limit and not the way of cutting. The status above keeps the full name.
        const fs::path file = config_root() / "Orvan" / "presets" / app_->look_name;
        EXPECT_TRUE(fs::exists(file)) << app_->look_name;
        EXPECT_LE(app_->look_name.size(), 255u);
        // Both rounds use the same path, so the next one must not find this preset there.
        fs::remove(preset);
    }
}

TEST_F(LightroomDrop, AProfileBesideThePresetIsReadOnlyUpToSixteenMebibytes) {
    const std::string id = "0F1E2D3C4B5A69788796A5B4C3D2E1F0";
    const std::string table =
        table_text({{"kind", "look"}, {"divisions", {6, 3, 2}}, {"fill", {10, 1, 1}}});
    fs::create_directories(path("download"));
    const fs::path preset = exiftool_xmp(
        "download/Cool.xmp", {"-XMP-crs:Name=Cool", "-XMP-crs:LookName=Cool Look",
                              "-XMP-crs:LookAmount=1", "-XMP-crs:LookParametersLookTable=" + id});
    const fs::path small = exiftool_xmp("download/b_profile.xmp",
                                        {"-XMP-crs:PresetType=Look", "-XMP-crs:Name=Cool Look",
                                         "-XMP-crs:Table_" + id + "=" + table},
                                        {id});
    const std::string text = read(small);
    // The same profile padded past the cap, first in name order.
    std::string big = text;
    // Trailing spaces leave the profile's content whole, so one byte over the cap is the sole
    // reason to pass it over.
    big.resize(drops::PROFILE_CANDIDATE_BYTES + 1, ' ');
    write("download/a_profile.xmp", big);
    EXPECT_FALSE(drops::read_candidate(path("download/a_profile.xmp")));
    // One byte shorter is exactly the cap, which is still read: the limit is inclusive.
    big.resize(drops::PROFILE_CANDIDATE_BYTES);
    write("download/c_exact.xmp", big);
    EXPECT_EQ(drops::read_candidate(path("download/c_exact.xmp")), big);
    // Three files hold the table: a_profile is too large, b_profile and c_exact are not. Getting
    // b_profile's text shows that a refused candidate does not end the search and that the first
    // usable one by name wins.
    EXPECT_EQ(drops::find_profile_xmp(preset, id), text);
    EXPECT_FALSE(drops::find_profile_xmp(preset, "FFFF0000FFFF0000FFFF0000FFFF0000"));
}

}  // namespace
}  // namespace orvan::testing_app
