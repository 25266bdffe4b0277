// `orvan-probe photo`, run as built (with the RAW reader linked), on
// fixtures made here: JPEG, PNG, TIFF, WebP and a linear DNG; the preview
// it writes; its error objects for every kind of refused file.

#include <gtest/gtest.h>
#include <tiffio.h>

#include "photo.h"
#include "photo_tools.h"

namespace orvan {
namespace {

using namespace testing_tools;

const fs::path PROBE = fs::path(ORVAN_BINARY_DIR) / "tools" / "orvan-probe" / "orvan-probe";

struct ProbeResult {
    int code = -1;
    nlohmann::json json;
};

ProbeResult probe(const std::string& args) {
    const auto r = run(quoted(PROBE) + " photo " + args);
    return {r.code, nlohmann::json::parse(r.out, nullptr, false)};
}

class ProbePhoto : public ToolTest {
  protected:
    void SetUp() override {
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
        TIFFSetField(t, TIFFTAG_ORIENTATION, 6);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, h);
        const std::uint8_t version[4] = {1, 4, 0, 0};
        TIFFSetField(t, TIFFTAG_DNGVERSION, version);
        TIFFSetField(t, TIFFTAG_UNIQUECAMERAMODEL, "Orvan Linear Test");
        const float xyz_to_srgb[9] = {3.2404542f, -1.5371385f, -0.4985314f, -0.9692660f, 1.8760108f,
                                      0.0415560f, 0.0556434f,  -0.2040259f, 1.0572252f};
        TIFFSetField(t, TIFFTAG_COLORMATRIX1, 9, xyz_to_srgb);
        TIFFSetField(t, TIFFTAG_CALIBRATIONILLUMINANT1, 21);  // D65
        std::vector<std::uint16_t> row(std::size_t{w} * 3, 20000);
        for (std::uint32_t y = 0; y < h; ++y) TIFFWriteScanline(t, row.data(), y, 0);
        TIFFClose(t);
        return p;
    }
};

TEST_F(ProbePhoto, JpegSizeUprightAndInfoByFieldName) {
    const std::vector<std::uint8_t> px(16 * 8 * 3, 120);
    const auto file = make_image("shot.jpg", 16, 8, "rgb", 8, px);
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
    EXPECT_DOUBLE_EQ(info["gps"]["longitude"].get<double>(), -0.125);
    EXPECT_DOUBLE_EQ(info["gps"]["altitude"].get<double>(), 12.0);
    EXPECT_EQ(info["date_time"], "2024:06:01 12:34:56");
    EXPECT_FALSE(info.contains("copyright"));  // absent fields are left out
}

TEST_F(ProbePhoto, EveryOrdinaryFormatOpens) {
    const std::vector<std::uint8_t> px(6 * 4 * 3, 200);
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
    EXPECT_EQ(r.json["width"], 48);
    EXPECT_EQ(r.json["height"], 64);
    EXPECT_EQ(r.json["info"]["make"], "Orvan");
    EXPECT_EQ(r.json["info"]["model"], "Linear Test");
}

TEST_F(ProbePhoto, PreviewIsAn8BitPngOfAtMost2048) {
    const auto out = path("preview.png");
    const auto src = path("wide.png");
    ASSERT_EQ(run("convert -size 3000x1000 xc:'rgb(255,128,0)' PNG24:" + quoted(src)).code, 0);
    const auto r = probe(quoted(src) + " --preview " + quoted(out));
    ASSERT_EQ(r.code, 0) << r.json;
    EXPECT_EQ(r.json["width"], 3000);
    if (have("pngcheck")) {
        const auto check = run("pngcheck " + quoted(out), true);
        EXPECT_EQ(check.code, 0) << check.out;
        EXPECT_NE(check.out.find("1500x500, 24-bit RGB"), std::string::npos) << check.out;
    }
    const auto back = load_photo(out);
    ASSERT_TRUE(back) << back.error().text();
    EXPECT_EQ(back->width, 1500u);
    const auto original = load_photo(src);
    ASSERT_TRUE(original);
    EXPECT_NEAR(back->pixels[1], original->pixels[1], 0.002f);
    // Written in place of the target, nothing else left behind.
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir_)) files += e.is_regular_file();
    EXPECT_EQ(files, 2u);  // wide.png and preview.png
}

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
            std::ofstream(path(c.name), std::ios::binary) << c.contents;
        }
        const auto r = probe(quoted(path(c.name)));
        EXPECT_EQ(r.code, 1) << c.name;
        EXPECT_EQ(r.json, nlohmann::json({{"error", c.error}})) << c.name;
    }
    // An empty name is a file like any other: it has no extension.
    const auto empty = probe("''");
    EXPECT_EQ(empty.code, 1);
    EXPECT_EQ(empty.json, nlohmann::json({{"error", "unsupported file extension: "}}));
    // No file, two files, or --preview without its file: usage.
    for (const std::string args : {"", "a.jpg b.jpg", "a.jpg --preview", "--size a.jpg"})
        EXPECT_EQ(probe(args).code, 2) << args;
    // A PNG under every RAW extension reaches LibRaw, which does not take it.
    for (const char* e :
         {"dng", "arw", "raf", "cr2", "cr3", "crw", "nef", "nrw", "orf", "rw2", "srf", "sr2", "pef",
          "srw", "rwl", "raw", "3fr", "fff", "iiq", "mrw", "erf", "kdc", "dcr", "mef", "mos"}) {
        const auto file = path(std::string("photo.") + e);
        write_bytes(file, png);
        const auto r = probe(quoted(file));
        EXPECT_EQ(r.code, 1) << e;
        EXPECT_EQ(r.json,
                  nlohmann::json({{"error", "RAW decode error: not a RAW file Orvan can read"}}))
            << e;
    }
}

}  // namespace
}  // namespace orvan
