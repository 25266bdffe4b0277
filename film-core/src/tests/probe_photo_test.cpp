// `orvan-probe photo`, run as built (with the RAW reader linked), on
// fixtures made here: JPEG, PNG, TIFF, WebP and a linear DNG; the preview
// it writes; its error objects for every kind of refused file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tiffio.h>

#include "photo/photo.h"
#include "photo_tools.h"
#include "support/sanitizers.h"

// Drives the built probe's `photo` command as a child process and judges it by its exit code and
// the JSON it prints. Each test first makes its input in the fixture's directory, then calls
// probe(), which goes through a shell, or measured_probe(), which spawns the program directly so
// that its CPU time and memory can be read from the kernel. The byte builders between the tests
// make files whose headers claim far more than they hold, for the measured test alone. Throughout,
// exit code 1 goes with an error object and 2 with wrong usage.
extern char** environ;

namespace orvan {
namespace {

using namespace testing_tools;

const fs::path PROBE = fs::path(ORVAN_BINARY_DIR) / "tools" / "orvan-probe" / "orvan-probe";

// A code of -1 means that no exit code was set; json is nlohmann's "discarded" value when the
// output was not JSON.
struct ProbeResult {
    int code = -1;
    nlohmann::json json;
};

ProbeResult probe(const std::string& args) {
    const auto r = run(quoted(PROBE) + " photo " + args);
    // Parsing with exceptions off lets the usage tests look at the code alone, whatever was
    // printed. Tests that index the JSON assert the code first, since indexing a discarded value
    // throws.
    return {r.code, nlohmann::json::parse(r.out, nullptr, false)};
}

class ProbePhoto : public ToolTest {
  protected:
    void SetUp() override {
        // GTEST_FAIL returns from SetUp at once, and a fatal failure there makes GoogleTest skip
        // the test body, so a missing probe gives one clear message.
        if (!fs::exists(PROBE)) GTEST_FAIL() << "the probe is not built: " << PROBE;
        ToolTest::SetUp();
    }

    // A linear DNG of 16-bit RGB samples, turned clockwise by its
    // orientation tag, with the tags LibRaw needs to take it as a camera file.
    fs::path linear_dng(const std::string& name, std::uint32_t w, std::uint32_t h) {
        const fs::path p = path(name);
        TIFF* t = TIFFOpen(p.c_str(), "w");
        TIFFSetField(t, TIFFTAG_SUBFILETYPE, 0);
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, 34892);  // LinearRaw
        TIFFSetField(t, TIFFTAG_MAKE, "Orvan");
        TIFFSetField(t, TIFFTAG_MODEL, "Linear Test");
        // Orientation 6 means a quarter turn clockwise for display, so a file stored as 64 × 48
        // must be reported as 48 × 64.
        TIFFSetField(t, TIFFTAG_ORIENTATION, 6);
        // All rows go in one strip, so the directory needs a single offset and byte count.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, h);
        const std::uint8_t version[4] = {1, 4, 0, 0};
        TIFFSetField(t, TIFFTAG_DNGVERSION, version);
        TIFFSetField(t, TIFFTAG_UNIQUECAMERAMODEL, "Orvan Linear Test");
        // XYZ to linear sRGB, row by row. A DNG colour matrix maps XYZ to the camera's own space,
        // so this makes the invented camera's colours those of sRGB.
        const float xyz_to_srgb[9] = {3.2404542f, -1.5371385f, -0.4985314f, -0.9692660f, 1.8760108f,
                                      0.0415560f, 0.0556434f,  -0.2040259f, 1.0572252f};
        TIFFSetField(t, TIFFTAG_COLORMATRIX1, 9, xyz_to_srgb);
        TIFFSetField(t, TIFFTAG_CALIBRATIONILLUMINANT1, 21);  // D65
        // One flat row serves for every line of the picture. The width is widened to size_t before
        // the multiplication, so w * 3 can't wrap in 32 bits.
        std::vector<std::uint16_t> row(std::size_t{w} * 3, 20000);
        for (std::uint32_t y = 0; y < h; ++y) TIFFWriteScanline(t, row.data(), y, 0);
        // The directory is written on closing, so the file can't be read before this.
        TIFFClose(t);
        return p;
    }
};

TEST_F(ProbePhoto, JpegSizeUprightAndInfoByFieldName) {
    const std::vector<std::uint8_t> px(16 * 8 * 3, 120);
    const auto file = make_image("shot.jpg", 16, 8, "rgb", 8, px);
    // In exiftool, `#=` writes the raw number instead of its printed meaning: 6 for the
    // orientation, 0 for above sea level. The 16 × 8 picture must therefore come out as 8 × 16.
    exiftool_write(file,
                   "-Make=Canon '-Model=EOS R5' '-LensModel=RF50mm F1.2 L USM' -ExposureTime=1/60 "
                   "-FNumber=1.2 -ISO=100 -FocalLength=50 -GPSLatitude=51.5 -GPSLatitudeRef=N "
                   "-GPSLongitude=0.125 -GPSLongitudeRef=W -GPSAltitude=12 -GPSAltitudeRef#=0 "
                   "'-DateTimeOriginal=2024:06:01 12:34:56' -Orientation#=6");
    const auto r = probe(quoted(file));
    ASSERT_EQ(r.code, 0) << r.json;
    EXPECT_EQ(r.json["width"], 8);
    EXPECT_EQ(r.json["height"], 16);
    const auto& info = r.json["info"];
    EXPECT_EQ(info["make"], "Canon");
    EXPECT_EQ(info["model"], "EOS R5");
    EXPECT_EQ(info["lens"], "RF50mm F1.2 L USM");
    EXPECT_DOUBLE_EQ(info["exposure_time"].get<double>(), 1.0 / 60);
    EXPECT_DOUBLE_EQ(info["f_number"].get<double>(), 1.2);
    EXPECT_EQ(info["iso"], 100);
    EXPECT_DOUBLE_EQ(info["focal_length"].get<double>(), 50.0);
    EXPECT_DOUBLE_EQ(info["gps"]["latitude"].get<double>(), 51.5);
    // The W reference makes the longitude negative. EXIF holds it as degrees, minutes and seconds
    // (0.125° is 0° 7′ 30″), and the comparison allows the few last-place units that adding them
    // up may cost.
    EXPECT_DOUBLE_EQ(info["gps"]["longitude"].get<double>(), -0.125);
    EXPECT_DOUBLE_EQ(info["gps"]["altitude"].get<double>(), 12.0);
    EXPECT_EQ(info["date_time"], "2024:06:01 12:34:56");
    EXPECT_FALSE(info.contains("copyright"));  // absent fields are left out
}

TEST_F(ProbePhoto, EveryOrdinaryFormatOpens) {
    const std::vector<std::uint8_t> px(6 * 4 * 3, 200);
    // Upper-case endings are mixed in because the choice of reader must not depend on the case of
    // the extension.
    for (const char* name : {"a.png", "b.PNG", "c.tif", "d.tiff", "e.webp", "f.jpeg", "g.JPG"}) {
        const auto r = probe(quoted(make_image(name, 6, 4, "rgb", 8, px)));
        ASSERT_EQ(r.code, 0) << name << ": " << r.json;
        EXPECT_EQ(r.json["width"], 6) << name;
        EXPECT_EQ(r.json["height"], 4) << name;
        EXPECT_TRUE(r.json["info"].is_object()) << name;
    }
}

TEST_F(ProbePhoto, LinearDngOpensThroughTheRawReader) {
    const auto r = probe(quoted(linear_dng("linear.dng", 64, 48)));
    ASSERT_EQ(r.code, 0) << r.json;
    // Stored 64 × 48, shown upright: the orientation tag has to be applied on the RAW road too,
    // and exactly once.
    EXPECT_EQ(r.json["width"], 48);
    EXPECT_EQ(r.json["height"], 64);
    EXPECT_EQ(r.json["info"]["make"], "Orvan");
    EXPECT_EQ(r.json["info"]["model"], "Linear Test");
}

TEST_F(ProbePhoto, PreviewIsAn8BitPngOfAtMost2048) {
    const auto out = path("preview.png");
    const auto src = path("wide.png");
    // PNG24: forces 8-bit RGB; left to itself, ImageMagick may store a one-colour picture with a
    // palette.
    ASSERT_EQ(run("convert -size 3000x1000 xc:'rgb(255,128,0)' PNG24:" + quoted(src)).code, 0);
    const auto r = probe(quoted(src) + " --preview " + quoted(out));
    ASSERT_EQ(r.code, 0) << r.json;
    EXPECT_EQ(r.json["width"], 3000);
    if (have("pngcheck")) {
        const auto check = run("pngcheck " + quoted(out), true);
        EXPECT_EQ(check.code, 0) << check.out;
        // The reduction is by a whole factor: 3000 / 2048 is about 1.46, which rounds up to 2,
        // giving 1500 × 500 and not 2048 × 683.
        EXPECT_NE(check.out.find("1500x500, 24-bit RGB"), std::string::npos) << check.out;
    }
    const auto back = load_photo(out);
    ASSERT_TRUE(back) << back.error().text();
    EXPECT_EQ(back->width, 1500u);
    const auto original = load_photo(src);
    ASSERT_TRUE(original);
    // A flat picture keeps its value when it is reduced, so only the 8-bit round trip can move
    // this sample.
    EXPECT_NEAR(back->pixels[1], original->pixels[1], 0.002f);
    // Written in place of the target, nothing else left behind.
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir_)) files += e.is_regular_file();
    EXPECT_EQ(files, 2u);  // wide.png and preview.png
}

TEST_F(ProbePhoto, PreviewIsWrittenInTheFormatItsNameSays) {
    const auto src = path("wide.png");
    ASSERT_EQ(run("convert -size 3000x1000 xc:'rgb(255,128,0)' PNG24:" + quoted(src)).code, 0);
    for (const auto& [name, format] :
         {std::pair{"p.jpg", "JPEG"}, {"p.JPEG", "JPEG"}, {"p.tif", "TIFF"}}) {
        const auto r = probe(quoted(src) + " --preview " + quoted(path(name)));
        ASSERT_EQ(r.code, 0) << r.json;
        EXPECT_EQ(r.json["preview"]["width"], 1500) << name;
        EXPECT_EQ(r.json["preview"]["height"], 500) << name;
        // identify looks into the file, so this checks the encoding itself and not just the name
        // it was given.
        const auto id = run("identify -format '%m %wx%h' " + quoted(path(name)));
        EXPECT_EQ(id.out, std::string(format) + " 1500x500") << name;
    }
    const auto r = probe(quoted(src) + " --preview " + quoted(path("p.bmp")));
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.json["error"], "unsupported preview format: " + path("p.bmp").string());
    // A refused format must not leave an empty or half-written target behind.
    EXPECT_FALSE(fs::exists(path("p.bmp")));
}

TEST_F(ProbePhoto, ThumbnailIsAn8BitPngOfTheThumbnailRoad) {
    const auto out = path("thumb.png");
    const auto src = path("wide.jpg");
    ASSERT_EQ(run("convert -size 400x300 xc:'rgb(0,128,255)' " + quoted(src)).code, 0);
    // Reduced by the whole factor that fits 160: 3.
    auto r = probe(quoted(src) + " --thumbnail " + quoted(out));
    ASSERT_EQ(r.code, 0) << r.json;
    // 400 / 160 = 2.5 rounds up to 3, and 400 / 3 = 133.3 is cut to 133, with 300 / 3 = 100 for
    // the height.
    EXPECT_EQ(r.json["width"], 133);
    EXPECT_EQ(r.json["height"], 100);
    if (have("pngcheck")) {
        const auto check = run("pngcheck " + quoted(out), true);
        EXPECT_EQ(check.code, 0) << check.out;
        EXPECT_NE(check.out.find("133x100, 24-bit RGB"), std::string::npos) << check.out;
    }
    r = probe(quoted(src) + " --thumbnail " + quoted(out) + " --size 64");
    ASSERT_EQ(r.code, 0) << r.json;
    // 400 / 64 = 6.25 rounds up to 7, and 400 / 7 = 57.1 gives 57.
    EXPECT_EQ(r.json["width"], 57);
    // A RAW file without an embedded preview: the whole photo, reduced.
    r = probe(quoted(linear_dng("linear.dng", 64, 48)) + " --thumbnail " + quoted(out));
    ASSERT_EQ(r.code, 0) << r.json;
    // 64 × 48 already fits in 160, so nothing is reduced and only the quarter turn shows.
    EXPECT_EQ(r.json["width"], 48);
    EXPECT_EQ(r.json["height"], 64);
    const auto back = load_photo(out);
    ASSERT_TRUE(back) << back.error().text();
    EXPECT_EQ(back->width, 48u);
    // Not with --preview, and --size only with it.
    for (const std::string& args :
         {quoted(src) + " --thumbnail a.png --preview b.png", quoted(src) + " --size 64",
          quoted(src) + " --thumbnail a.png --size 0"})
        EXPECT_EQ(probe(args).code, 2) << args;
}

// The probe run as a process of its own, measured when it ends: its exit
// code, its JSON, and what it took (its helpers included).
struct Measured {
    // Stays -1 when the probe could not be spawned or waited for, or when a signal ended it, so a
    // crash can't pass for an ordinary refusal.
    int code = -1;
    nlohmann::json json;
    double cpu_seconds = 0;
    // The largest resident size that one process reached, not the sum over the probe and its
    // helpers.
    double peak_mib = 0;
};

Measured measured_probe(const std::vector<std::string>& args, const fs::path& out) {
    std::vector<std::string> words = {PROBE.string(), "photo"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of `words`, so `words` must be complete before this loop and
    // must outlive the spawn.
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output goes to a file rather than a pipe: nobody has to drain it, so the parent can
    // simply block in wait4 however much is printed.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    Measured m;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error instead of setting errno; the caller then sees the code -1.
    if (spawned != 0) return m;
    int status = 0;
    rusage usage{};
    // wait4 both reaps the child and reports the usage of this child alone, where getrusage would
    // add up every child the test program has waited for.
    if (::wait4(pid, &status, 0, &usage) != pid) return m;
    m.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    m.cpu_seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    m.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;  // KiB
    std::ifstream in(out);
    m.json = nlohmann::json::parse(in, nullptr, false);
    return m;
}

// A PNG whose header claims w × h RGB pixels and whose data is one row
// start: a zlib stream of five stored zero bytes.
std::vector<std::uint8_t> png_claiming(std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // PNG numbers are big-endian: 20000 (0x4E20) is written as 00 00 4E 20.
    const auto be32 = [](std::vector<std::uint8_t>& v, std::uint32_t x) {
        for (int k = 3; k >= 0; --k) v.push_back(static_cast<std::uint8_t>(x >> (8 * k)));
    };
    const auto chunk = [&](const char* type, const std::vector<std::uint8_t>& data) {
        be32(b, static_cast<std::uint32_t>(data.size()));
        // The CRC covers the type and the data but not the length, so these two are joined first
        // and the length is written apart.
        std::vector<std::uint8_t> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        b.insert(b.end(), body.begin(), body.end());
        be32(b, png_crc32(body));
    };
    std::vector<std::uint8_t> header;
    be32(header, w);
    be32(header, h);
    // 8 bits per sample, colour type 2 (RGB), then the standard compression and filter methods and
    // no interlacing.
    header.insert(header.end(), {8, 2, 0, 0, 0});
    chunk("IHDR", header);
    // The stream is complete and its checksum matches, so what is lacking is picture data: a row
    // 20000 pixels wide needs 60001 bytes with its filter byte, and five are there.
    chunk("IDAT",
          {0x78, 0x01, 0x01, 0x05, 0x00, 0xFA, 0xFF, 0, 0, 0, 0, 0, 0x00, 0x05, 0x00, 0x01});
    chunk("IEND", {});
    return b;
}

// 52 bytes: a PNG's signature and header, then a text chunk that claims
// 0x7FFFFF00 bytes and holds eleven.
std::vector<std::uint8_t> text_claiming_2_gb() {
    std::vector<std::uint8_t> b = png_claiming(4, 3);
    // 33 bytes are the signature (8) and the whole IHDR chunk (4 + 4 + 13 + 4). Eight more for the
    // length and type make 41, so growing to 52 leaves the eleven bytes of text.
    b.resize(33);
    b.insert(b.end(), {0x7F, 0xFF, 0xFF, 0x00, 't', 'E', 'X', 't'});
    b.resize(52, 'x');
    return b;
}

// A 16 × 12 RGB TIFF of 16-bit samples in one tile claimed 16 × 50 000 000.
std::vector<std::uint8_t> tiff_with_a_tall_tile() {
    std::vector<std::uint8_t> b = {'I', 'I', 42, 0, 8, 0, 0, 0};
    const auto put = [&](std::uint32_t x, int bytes) {
        for (int k = 0; k < bytes; ++k) b.push_back(static_cast<std::uint8_t>(x >> (8 * k)));
    };
    // At 6 bytes a pixel, a tile of 16 × 50 000 000 would take 4.8 GB, while the file holds 16 ×
    // 12 × 6 = 1152 bytes.
    const std::uint32_t tile_length = 50'000'000;
    const std::uint32_t entries = 11;
    // The directory starts at 8: a 2-byte count, 11 entries of 12 bytes and a 4-byte link end at
    // 146. The three 16-bit depths don't fit in an entry's 4-byte value, so they sit there, and
    // the pixels follow at 152.
    const std::uint32_t bits_at = 8 + 2 + 12 * entries + 4, data_at = bits_at + 6;
    // Each row is tag, type (3 is a 16-bit and 4 a 32-bit number), count, and value or offset.
    // TIFF wants the tags in rising order.
    const std::uint32_t e[entries][4] = {
        {256, 3, 1, 16},          {257, 3, 1, 12},      {258, 3, 3, bits_at},    {259, 3, 1, 1},
        {262, 3, 1, 2},           {277, 3, 1, 3},       {284, 3, 1, 1},          {322, 3, 1, 16},
        {323, 4, 1, tile_length}, {324, 4, 1, data_at}, {325, 4, 1, 16 * 12 * 6}};
    put(entries, 2);
    for (const auto& x : e) {
        put(x[0], 2), put(x[1], 2), put(x[2], 4);
        // A single 16-bit value fills the first half of the 4-byte field and is padded; a 32-bit
        // value or an offset takes all of it.
        x[1] == 3 && x[2] == 1 ? (put(x[3], 2), put(0, 2)) : put(x[3], 4);
    }
    // A zero link says that no further directory follows.
    put(0, 4);
    put(16, 2), put(16, 2), put(16, 2);
    b.resize(data_at + 16 * 12 * 6, 0x40);
    return b;
}

// Instrumented builds keep loops the optimiser otherwise removes (among them
// the no-op default-initialisation of a large unset picture), so there the
// probe's CPU time says nothing about the decoders; its memory still does.
#if ORVAN_ADDRESS_SANITIZER
constexpr double kBombCpuSeconds = 10.0;
#else
// Compared with user plus system time, not with the clock on the wall, so waiting on a busy
// machine doesn't count.
constexpr double kBombCpuSeconds = 1.0;
#endif

TEST_F(ProbePhoto, HeaderBombsFailFastInLittleMemoryOnEveryRoad) {
    // 16 × 12 of JPEG data in a frame that claims 4000 × 3000, then EOI.
    std::vector<std::uint8_t> jpeg = read_bytes(
        make_image("small.jpg", 16, 12, "rgb", 8, std::vector<std::uint8_t>(16 * 12 * 3, 77)));
    // Looks for the baseline frame marker FF C0, starting after the two bytes that open the file.
    // Its length (2 bytes) and precision (1) come first, so the height is at +5 and the width at
    // +7, both big-endian.
    for (std::size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 5] = 3000 >> 8, jpeg[i + 6] = 3000 & 0xFF;
            jpeg[i + 7] = 4000 >> 8, jpeg[i + 8] = 4000 & 0xFF;
            break;
        }
    // A lossy WebP whose frame claims the largest size the format has.
    std::vector<std::uint8_t> webp = read_bytes(
        make_image("small.webp", 16, 16, "rgb", 8, std::vector<std::uint8_t>(16 * 16 * 3, 77)));
    for (std::size_t i = 0; i + 7 < webp.size(); ++i)
        if (webp[i] == 0x9D && webp[i + 1] == 0x01 && webp[i + 2] == 0x2A) {
            // After the start code 9D 01 2A come width and height, little-endian, with 14 bits of
            // size each: FF 3F reads as 0x3FFF, or 16383.
            webp[i + 3] = webp[i + 5] = 0xFF, webp[i + 4] = webp[i + 6] = 0x3F;
            break;
        }
    // A linear DNG whose directory claims 20000 × 20000 pixels.
    const auto dng = linear_dng("bomb.dng", 16, 12);
    // tiffset changes only the width (256) and length (257) tags; the strip still holds the 16 ×
    // 12 pixels first written.
    ASSERT_EQ(
        run("tiffset -s 256 20000 " + quoted(dng) + " && tiffset -s 257 20000 " + quoted(dng)).code,
        0);

    struct Bomb {
        const char* name;
        std::vector<std::uint8_t> bytes;  // empty: the file is made above
        const char* error;                // its start
    };
    const Bomb bombs[] = {
        {"bomb.png", png_claiming(20000, 20000), "image decode error: "},
        {"text.png", text_claiming_2_gb(), "image decode error: "},
        {"bomb.jpg", jpeg, "image decode error: "},
        {"bomb.tif", tiff_with_a_tall_tile(), "image decode error: invalid TIFF tile size"},
        {"bomb.webp", webp, "image decode error: "},
        {"bomb.dng", {}, "RAW decode error: "},
    };
    for (const Bomb& b : bombs) {
        // The DNG has no bytes here because it is already on disk, and writing the empty vector
        // would wipe it.
        if (!b.bytes.empty()) write_bytes(path(b.name), b.bytes);
        for (const bool thumbnail : {false, true}) {
            std::vector<std::string> args = {path(b.name).string()};
            if (thumbnail) args.insert(args.end(), {"--thumbnail", path("t.png").string()});
            const Measured m = measured_probe(args, path("out.json"));
            const std::string what = std::string(b.name) + (thumbnail ? " thumbnail" : "");
            // Exactly 1: a probe killed for its memory or by a crash gives -1 and fails here.
            EXPECT_EQ(m.code, 1) << what << ": " << m.json;
            const std::string error = m.json.value("error", "");
            EXPECT_EQ(error.rfind(b.error, 0), 0u) << what << ": " << error;
            // Refused from what the file holds, not from the picture it claims.
            EXPECT_LT(m.cpu_seconds, kBombCpuSeconds) << what;
            // For scale, the first PNG claims 20000 × 20000 × 3 bytes, about 1.2 GB.
            EXPECT_LT(m.peak_mib, 150.0) << what;
        }
    }
}

// `error` is the text without the file's name; the test appends ": " and the path.
struct ErrorCase {
    const char* name;
    const char* contents;  // nullptr: no file
    const char* error;
};

TEST_F(ProbePhoto, ErrorsAreTheLoadErrorTexts) {
    const std::vector<std::uint8_t> px(4 * 4 * 3, 10);
    const auto png = read_bytes(make_image("real.png", 4, 4, "rgb", 8, px));
    const ErrorCase cases[] = {
        {"notes.txt", "hello", "unsupported file extension: txt"},
        {"photo.HEIC", "hello", "unsupported file extension: heic"},
        {"README", "hello", "unsupported file extension: "},
        {"missing.jpg", nullptr, "I/O error: No such file or directory (os error 2)"},
        {"missing.cr2", nullptr, "I/O error: No such file or directory (os error 2)"},
        {"broken.webp", "RIFF0000WEBPjunk", "image decode error: premature end of WebP file"},
    };
    for (const auto& c : cases) {
        if (c.contents) {
            // The temporary stream is closed at the end of this statement, so the contents are on
            // disk before the probe starts.
            std::ofstream(path(c.name), std::ios::binary) << c.contents;
        }
        const auto r = probe(quoted(path(c.name)));
        EXPECT_EQ(r.code, 1) << c.name;
        // The error names its file.
        EXPECT_EQ(r.json,
                  nlohmann::json({{"error", std::string(c.error) + ": " + path(c.name).string()}}))
            << c.name;
    }
    // An empty name is a file like any other: it has no extension.
    const auto empty = probe("''");
    EXPECT_EQ(empty.code, 1);
    // Both the extension and the file name are empty, which leaves the two separators side by
    // side.
    EXPECT_EQ(empty.json, nlohmann::json({{"error", "unsupported file extension: : "}}));
    // No file, two files, or --preview without its file: usage.
    for (const std::string args : {"", "a.jpg b.jpg", "a.jpg --preview", "--size a.jpg"})
        EXPECT_EQ(probe(args).code, 2) << args;
    // A PNG under every RAW extension reaches LibRaw, which does not take it.
    for (const char* e :
         {"dng", "arw", "raf", "cr2", "cr3", "crw", "nef", "nrw", "orf", "rw2", "srf", "sr2", "pef",
          "srw", "rwl", "raw", "3fr", "fff", "iiq", "mrw", "erf", "kdc", "dcr", "mef", "mos"}) {
        const auto file = path(std::string("photo.") + e);
        // The bytes are those of a readable PNG, so this error shows that the extension alone
        // chose the reader and that the ordinary decoders were not tried afterwards.
        write_bytes(file, png);
        const auto r = probe(quoted(file));
        EXPECT_EQ(r.code, 1) << e;
        EXPECT_EQ(r.json,
                  nlohmann::json({{"error", "RAW decode error: not a RAW file Orvan can read: " +
                                                file.string()}}))
            << e;
    }
}

}  // namespace
}  // namespace orvan
