// Opening photos: extensions, every decoder on fixtures made here by
// ImageMagick (pixel values known), EXIF written by exiftool and read back
// as PhotoInfo, orientation, the RAW road through a stand-in reader, the
// thumbnail, and the error texts.

#include "photo/photo.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <cstring>

#include "color.h"
#include "photo/exif.h"
#include "photo/raw.h"
#include "tests/photo_tools.h"

namespace orvan {
namespace {

using namespace testing_tools;

// Pixels lie row by row with four floats each, so in a picture 20 wide pixel (1, 1) starts at
// float (20 + 1) * 4 = 84. The row is widened to size_t before the multiplication so that the
// product is not cut to 32 bits. Nothing checks x or y against the picture, and the pointer
// borrows from `im`, which must outlive it.
const float* px(const LinearImage& im, std::uint32_t x, std::uint32_t y) {
    return im.pixels.data() + (std::size_t{y} * im.width + x) * 4;
}

// Expected linear value of an 8-bit sRGB code. It divides in float and then calls the library's
// own srgb_decode, so tests can compare it with EXPECT_EQ; dividing in double could differ in the
// last bit and break those exact checks.
float lin8(int v) { return color::srgb_decode(static_cast<float>(v) / 255.0f); }

// ---- extensions ------------------------------------------------------------

struct ExtCase {
    const char* name;
    // The expected result of extension_of: ASCII letters in lower case, without the dot, and empty
    // where the name has no usable extension.
    const char* extension;
    photo::Road road;
};

// The odd names fix the rules: a leading dot is no extension, a trailing dot gives an empty one,
// and only the part after the last slash counts, so "dir.jpg/file" has none. Bytes that are not
// UTF-8 give an empty extension, while a non-ASCII letter is kept as written, not lowered.
TEST(PhotoExtensions, Classification) {
    const ExtCase cases[] = {
        {"a.JPG", "jpg", photo::Road::Ordinary},
        {"b.Jpeg", "jpeg", photo::Road::Ordinary},
        {"c.TIF", "tif", photo::Road::Ordinary},
        {"d.WebP", "webp", photo::Road::Ordinary},
        {"e.CR3", "cr3", photo::Road::Raw},
        {"f.3FR", "3fr", photo::Road::Raw},
        {"x.txt", "txt", photo::Road::Unsupported},
        {"x.HEIC", "heic", photo::Road::Unsupported},
        {"noext", "", photo::Road::Unsupported},
        {".png", "", photo::Road::Unsupported},
        {"a.b.PNG", "png", photo::Road::Ordinary},
        {"trailing.", "", photo::Road::Unsupported},
        {"x.\xFF\xFE", "", photo::Road::Unsupported},
        {"dir.jpg/file", "", photo::Road::Unsupported},
        {"x.Ä", "Ä", photo::Road::Unsupported},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(photo::extension_of(c.name), c.extension) << c.name;
        // road_of gets the expected extension, not the result of extension_of, so a fault in one
        // function does not hide or cause a failure in the other.
        EXPECT_EQ(photo::road_of(c.extension), c.road) << c.name;
        // is_raw_file is expected to be true for each name that is not on the ordinary road,
        // unsupported ones included: "x.txt" and "noext" both count as RAW here. A caller can't
        // take true to mean that the RAW road will accept the file.
        EXPECT_EQ(is_raw_file(c.name), c.road != photo::Road::Ordinary) << c.name;
    }
}

TEST(PhotoExtensions, AllThirtyOneNames) {
    // Six ordinary names here and twenty-five RAW names below make the thirty-one. A format added
    // to road_of needs its name in one of these two lists to be covered.
    for (const char* e : {"jpg", "jpeg", "png", "webp", "tif", "tiff"})
        EXPECT_EQ(photo::road_of(e), photo::Road::Ordinary) << e;
    for (const char* e :
         {"dng", "arw", "raf", "cr2", "cr3", "crw", "nef", "nrw", "orf", "rw2", "srf", "sr2", "pef",
          "srw", "rwl", "raw", "3fr", "fff", "iiq", "mrw", "erf", "kdc", "dcr", "mef", "mos"})
        EXPECT_EQ(photo::road_of(e), photo::Road::Raw) << e;
}

TEST(PhotoErrors, UnsupportedExtensionTexts) {
    struct Case {
        const char* name;
        const char* text;
    };
    // None of these paths exists, yet the error is about the extension and not a missing file, so
    // the extension has to be judged before the file is opened. The text carries the lowered form:
    // "x.HEIC" reports "heic".
    for (const auto& c : {Case{"/nowhere/x.txt", "unsupported file extension: txt"},
                          Case{"/nowhere/x.HEIC", "unsupported file extension: heic"},
                          Case{"/nowhere/noext", "unsupported file extension: "}}) {
        const auto r = load_photo(c.name);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().kind, LoadError::Kind::UnsupportedExtension);
        EXPECT_EQ(r.error().text(), c.text);
        // Formatting the error through fmt has to give the same words as text(), so that logs and
        // messages built either way agree.
        EXPECT_EQ(fmt::format("{}", r.error()), c.text);
    }
}

TEST(PhotoErrors, LoadErrorTexts) {
    EXPECT_EQ(LoadError::io("x").text(), "I/O error: x");
    EXPECT_EQ(LoadError::decode("x").text(), "image decode error: x");
    EXPECT_EQ(LoadError::raw("x").text(), "RAW decode error: x");
    // With a supported extension the load gets as far as opening the file, so the system's own
    // error text comes back behind the I/O prefix.
    const auto missing = load_photo("/nowhere/at/all.jpg");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(), "I/O error: No such file or directory (os error 2)");
}

// ---- decoders on ImageMagick fixtures ---------------------------------------

class PhotoDecode : public ToolTest {};

// One lossless fixture: a 20 × 18 picture (partial 16 × 16 tiles, several
// strips) of distinct samples in the named layout.
struct DecodeCase {
    // Becomes the last part of the test's name through the generator at the end of the
    // instantiation, so it must be unique and made of letters and digits.
    const char* name;
    const char* file;
    const char* map;  // ImageMagick's sample map: rgb, rgba, gray, graya
    // Bits in a sample, 8 or 16. It decides both how many bytes the test writes for each sample
    // and the full scale it divides by.
    int depth;
    const char* options;
    const char* as;
};

// Chosen against the options below: 16 × 16 tiles leave edge tiles of 4 columns and 2 rows, five
// rows a strip gives strips of 5, 5, 5 and 3, and four rows a strip ends with one of 2. A size
// that divides evenly would skip the partial-tile and short-strip paths.
constexpr std::uint32_t kW = 20, kH = 18;

// Any map not named here counts as four channels; among the cases below only "rgba" gets that far.
// A new map with another channel count has to be added, or the sample buffer will have the wrong
// length.
int channels_of(const std::string& map) {
    return map == "gray" ? 1 : map == "graya" ? 2 : map == "rgb" ? 3 : 4;
}

// Sample c of pixel (x, y) as a code of `depth` bits; alpha never 0.
std::uint32_t code(std::uint32_t x, std::uint32_t y, int c, int depth) {
    // The remainder is 0 to 254, so the code is 1 to 255. For x = 19, y = 17, c = 3 the sum is 247
    // + 119 + 150 = 516, which leaves 6 and gives 7. An alpha of 0 would allow an encoder such as
    // WebP to drop the colour beneath it, and the exact comparison would fail.
    const std::uint32_t v = (x * 13 + y * 7 + c * 50) % 255 + 1;
    // Multiplying by 257 copies the byte into both halves of the 16-bit code, and taking off c * 3
    // makes the halves differ for channels after the first, so a decoder that kept only the high
    // byte would be caught. For v = 7 and c = 3 this is 1799 - 9 = 1790. The smallest result is
    // 257 - 9 = 248, so it can't wrap.
    return depth == 8 ? v : v * 257 - c * 3;
}

class PhotoDecodeCases : public ToolTest, public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(PhotoDecodeCases, SamplesComeBackLinear) {
    const DecodeCase& c = GetParam();
    const int n = channels_of(c.map);
    std::vector<std::uint8_t> raw;
    for (std::uint32_t y = 0; y < kH; ++y)
        for (std::uint32_t x = 0; x < kW; ++x)
            for (int k = 0; k < n; ++k) {
                const std::uint32_t v = code(x, y, k, c.depth);
                // Sixteen-bit samples go in high byte first. The low byte follows on the next
                // line, which for 8-bit cases is the whole sample.
                if (c.depth == 16) raw.push_back(static_cast<std::uint8_t>(v >> 8));
                raw.push_back(static_cast<std::uint8_t>(v));
            }
    const auto file = make_image(c.file, kW, kH, c.map, c.depth, raw, c.options, c.as);
    const auto im = load_photo(file);
    ASSERT_TRUE(im) << im.error().text();
    ASSERT_EQ(im->width, kW);
    ASSERT_EQ(im->height, kH);
    const float full = c.depth == 8 ? 255.0f : 65535.0f;
    for (std::uint32_t y = 0; y < kH; ++y)
        for (std::uint32_t x = 0; x < kW; ++x) {
            const float* p = px(*im, x, y);
            // With one or two channels the single grey code is expected in red, green and blue
            // alike, which is why the loop below asks for channel 0 each time.
            const bool grey = n <= 2;
            for (int k = 0; k < 3; ++k) {
                // The division is done in float before srgb_decode because the comparison is
                // exact; another order of operations could round differently from the decoder.
                const float v = static_cast<float>(code(x, y, grey ? 0 : k, c.depth)) / full;
                // min-is-white is stored inverted and reads back to the same value.
                ASSERT_EQ(p[k], color::srgb_decode(v))
                    << c.name << " at " << x << "," << y << " channel " << k;
            }
            const bool alpha = n == 2 || n == 4;
            // Alpha is the last channel of the map and is only scaled to 0..1, not put through the
            // sRGB curve. Layouts without alpha must come back fully opaque.
            const float a = alpha ? static_cast<float>(code(x, y, n - 1, c.depth)) / full : 1.0f;
            ASSERT_EQ(p[3], a) << c.name << " alpha at " << x << "," << y;
        }
}

// Each case runs the whole comparison once, and the lambda at the end names it, as in
// Fixtures/PhotoDecodeCases.SamplesComeBackLinear/Png8. All the fixtures are lossless, since the
// test allows no tolerance; a lossy format needs a test of its own.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, PhotoDecodeCases,
    ::testing::Values(
        DecodeCase{"Png8", "a.png", "rgb", 8, "", "PNG24:"},
        DecodeCase{"Png8Alpha", "b.png", "rgba", 8, "", "PNG32:"},
        DecodeCase{"Png16", "c.png", "rgb", 16, "", "PNG48:"},
        DecodeCase{"Png16Alpha", "d.png", "rgba", 16, "", "PNG64:"},
        DecodeCase{"PngGrey8", "e.png", "gray", 8, "-define png:color-type=0", ""},
        DecodeCase{"PngGrey16", "f.png", "gray", 16, "-define png:color-type=0", ""},
        DecodeCase{"PngGreyAlpha", "g.png", "graya", 8, "-define png:color-type=4", ""},
        DecodeCase{"PngInterlaced", "h.png", "rgb", 16, "-interlace PNG", "PNG48:"},
        DecodeCase{"Tiff8", "a.tif", "rgb", 8, "-compress none -define tiff:rows-per-strip=5", ""},
        DecodeCase{"Tiff16Lzw", "b.tif", "rgb", 16, "-compress lzw", ""},
        DecodeCase{"Tiff8AlphaZip", "c.tiff", "rgba", 8, "-compress zip", ""},
        DecodeCase{"Tiff16Tiled", "d.tif", "rgba", 16, "-define tiff:tile-geometry=16x16", ""},
        DecodeCase{"TiffPlanes", "e.tif", "rgb", 8,
                   "-interlace plane -define tiff:rows-per-strip=4", ""},
        DecodeCase{"TiffTiledPlanes", "f.tif", "rgb", 16,
                   "-interlace plane -define tiff:tile-geometry=16x16", ""},
        DecodeCase{"TiffGrey", "g.tif", "gray", 16, "", ""},
        DecodeCase{"TiffMinIsWhite", "h.tif", "gray", 8, "-define tiff:photometric=min-is-white",
                   ""},
        DecodeCase{"WebpLossless", "a.webp", "rgb", 8, "-define webp:lossless=true", ""},
        DecodeCase{"WebpLosslessAlpha", "b.webp", "rgba", 8,
                   "-define webp:lossless=true -define webp:exact=true", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhotoDecode, PalettePng) {
    // Four pixels but only three distinct colours, the first and third being equal, so a palette
    // holds them without changing a value.
    const std::vector<std::uint8_t> four = {128, 10, 255, 0, 255, 64, 128, 10, 255, 7, 7, 7};
    const auto im = load_photo(make_image("pal.png", 2, 2, "rgb", 8, four, "", "PNG8:"));
    ASSERT_TRUE(im) << im.error().text();
    EXPECT_EQ(px(*im, 0, 0)[0], lin8(128));
    // lin8 uses the same srgb_decode as the loader, so a wrong curve would pass the line above.
    // This written-out number ties the curve itself down.
    EXPECT_NEAR(px(*im, 0, 0)[0], 0.2158f, 0.0001f);
    EXPECT_EQ(px(*im, 0, 0)[1], (10.0f / 255.0f) / 12.92f);  // below the knee: about 0.003035
    EXPECT_NEAR(px(*im, 0, 0)[1], 0.003035f, 0.000001f);
    EXPECT_EQ(px(*im, 1, 0)[1], 1.0f);
    EXPECT_EQ(px(*im, 1, 1)[2], lin8(7));
}

TEST_F(PhotoDecode, TiffKindsThroughLibtiffsRgbaReader) {
    // Palette and one-bit pictures take the RGBA road; orientation is still ours.
    const std::vector<std::uint8_t> four = {128, 10, 255, 0, 255, 64, 128, 10, 255, 7, 7, 7};
    const auto pal = make_image("pal.tif", 2, 2, "rgb", 8, four, "-type Palette");
    // Proves that the fixture really has a palette. If ImageMagick wrote plain RGB instead, the
    // pixel checks would still pass but would exercise the ordinary sample reader.
    ASSERT_NE(run("tiffinfo " + quoted(pal)).out.find("palette"), std::string::npos);
    auto im = load_photo(pal);
    ASSERT_TRUE(im) << im.error().text();
    EXPECT_EQ(px(*im, 0, 0)[0], lin8(128));
    EXPECT_EQ(px(*im, 1, 0)[2], lin8(64));
    EXPECT_EQ(px(*im, 1, 1)[1], lin8(7));
    exiftool_write(pal, "-Orientation#=2");  // mirrored left to right
    im = load_photo(pal);
    ASSERT_TRUE(im) << im.error().text();
    // Mirroring moves the pixel that was at x = 0 to x = 1 and the other way round. If the
    // orientation were ignored, or applied once by libtiff and again by the loader, both checks
    // would see the upright picture.
    EXPECT_EQ(px(*im, 1, 0)[0], lin8(128));
    EXPECT_EQ(px(*im, 0, 0)[2], lin8(64));

    const std::vector<std::uint8_t> bw = {0, 255, 255, 0};
    im = load_photo(make_image("bw.tif", 2, 2, "gray", 8, bw, "-monochrome"));
    ASSERT_TRUE(im) << im.error().text();
    EXPECT_EQ(px(*im, 0, 0)[0], 0.0f);
    EXPECT_EQ(px(*im, 1, 0)[1], 1.0f);
    EXPECT_EQ(px(*im, 1, 0)[3], 1.0f);
}

TEST_F(PhotoDecode, TiffAssociatedAlphaIsDividedOut) {
    // ImageMagick premultiplies: (200, 100, 50) at alpha 128 is stored as (100, 50, 25).
    const std::vector<std::uint8_t> two = {200, 100, 50, 128, 200, 100, 50, 255};
    const auto file =
        make_image("assoc.tif", 2, 1, "rgba", 8, two, "-define tiff:alpha=associated");
    // The value 1 in ExtraSamples marks associated alpha. Without this check a fixture written
    // with unassociated alpha would not reach the division that the test is about.
    ASSERT_NE(run("tiffdump " + quoted(file)).out.find("ExtraSamples (338) SHORT (3) 1<1>"),
              std::string::npos);
    const auto im = load_photo(file);
    ASSERT_TRUE(im) << im.error().text();
    EXPECT_EQ(px(*im, 0, 0)[3], 128.0f / 255.0f);
    // Dividing the stored 100 by alpha 128 gives 0.78125, or about 199.2 on the 255 scale, not the
    // 200 that went in. The exact check therefore starts from the stored codes, and green, 50 /
    // 128 or about 99.6, is compared with 100 under a tolerance.
    EXPECT_EQ(px(*im, 0, 0)[0], color::srgb_decode((100.0f / 255.0f) / (128.0f / 255.0f)));
    EXPECT_NEAR(px(*im, 0, 0)[1], lin8(100), 0.003f);
    EXPECT_EQ(px(*im, 1, 0)[0], lin8(200));  // opaque pixels are exact
    EXPECT_EQ(px(*im, 1, 0)[3], 1.0f);
}

TEST_F(PhotoDecode, LeadingBytesNameTheFormat) {
    const std::vector<std::uint8_t> one = {128, 10, 255};
    const auto png = read_bytes(make_image("x.png", 1, 1, "rgb", 8, one, "", "PNG24:"));
    // The extension only sends the file down the ordinary road; the decoder is then picked by the
    // content, so a PNG named .jpg must still open.
    write_bytes(path("really-a-png.jpg"), png);
    const auto im = load_photo(path("really-a-png.jpg"));
    ASSERT_TRUE(im) << im.error().text();
    EXPECT_EQ(im->pixels[0], lin8(128));
}

TEST_F(PhotoDecode, FloatTiffIsTakenAsLinear) {
    // ImageMagick (16-bit quanta) stores code / 65535 as 32-bit floats.
    const std::vector<std::uint8_t> rgb16 = {0x40, 0x00, 0xFF, 0xFF, 0x00, 0x10};
    const auto file = make_image("float.tif", 1, 1, "rgb", 16, rgb16,
                                 "-define quantum:format=floating-point -depth 32 -compress zip");
    const auto info = run("tiffinfo " + quoted(file));
    EXPECT_NE(info.out.find("IEEE floating point"), std::string::npos) << info.out;
    const auto im = load_photo(file);
    ASSERT_TRUE(im) << im.error().text();
    // The value is expected as stored, about 0.25. Had the sRGB curve been applied to it as to
    // integer samples, it would be about 0.051.
    EXPECT_NEAR(px(*im, 0, 0)[0], 0x4000 / 65535.0f, 1e-6f);
    EXPECT_NEAR(px(*im, 0, 0)[1], 1.0f, 1e-6f);
    EXPECT_NEAR(px(*im, 0, 0)[2], 0x0010 / 65535.0f, 1e-7f);
}

// A float TIFF written with libtiff itself: values beyond 0..1, tiles or
// strips, grey or RGB with alpha.
std::filesystem::path write_float_tiff(const std::filesystem::path& p, bool tiled, int spp,
                                       const std::vector<float>& samples, std::uint32_t w,
                                       std::uint32_t h) {
    // Expects w * h * spp floats, row by row with a pixel's samples side by side. Mode "w"
    // replaces an existing file, so the caller can use one name for several variants.
    TIFF* t = TIFFOpen(p.c_str(), "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 32);
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, spp);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Three or four samples are written as RGB, one or two as grey with zero as black. What is
    // left over, the fourth or the second sample, is declared as an extra sample below.
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    if (spp == 4 || spp == 2) {
        // Declared as unassociated, so a reader has no reason to divide the colours by it and the
        // floats can be compared bit for bit.
        const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (tiled) {
        TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
        // libtiff takes whole tiles even at the right and bottom edges, so the buffer is the full
        // 16 × 16 pixels whatever the picture's size.
        std::vector<float> tile(16 * 16 * spp);
        for (std::uint32_t ty = 0; ty < h; ty += 16)
            for (std::uint32_t tx = 0; tx < w; tx += 16) {
                // The buffer is reused, so it is cleared first; otherwise the padding of an edge
                // tile would hold samples of the tile before. For 21 × 17 the second column of
                // tiles has 5 real columns and the second row of tiles has one real row.
                std::fill(tile.begin(), tile.end(), 0.0f);
                for (std::uint32_t y = ty; y < std::min(h, ty + 16); ++y)
                    for (std::uint32_t x = tx; x < std::min(w, tx + 16); ++x)
                        for (int k = 0; k < spp; ++k)
                            tile[((y - ty) * 16 + (x - tx)) * spp + k] =
                                samples[(y * w + x) * spp + k];
                TIFFWriteTile(t, tile.data(), tx, ty, 0, 0);
            }
    } else {
        // Three rows a strip cuts 17 rows into five full strips and a last one of two, so the
        // reader meets a short strip as well.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 3);
        // Rows are written in order from the top. The cast is there because TIFFWriteScanline
        // takes a non-const pointer.
        for (std::uint32_t y = 0; y < h; ++y)
            TIFFWriteScanline(t, const_cast<float*>(samples.data() + y * w * spp), y, 0);
    }
    // Closing flushes the data and writes the directory; before this the file can't be read back,
    // so load_photo must come after it.
    TIFFClose(t);
    return p;
}

TEST_F(PhotoDecode, FloatTiffKeepsValuesOutsideTheUnitRange) {
    for (const bool tiled : {false, true})
        for (const int spp : {1, 4}) {
            const std::uint32_t w = 21, h = 17;
            // The values run from -0.5 to 10 * 0.37 - 0.5 = 3.2, so clamping at either end would
            // show. The period of 11 doesn't divide the 21 or 84 floats of a row, so neighbouring
            // rows differ and a row read from the wrong place is noticed.
            std::vector<float> s(std::size_t{w} * h * spp);
            for (std::size_t i = 0; i < s.size(); ++i)
                s[i] = static_cast<float>(i % 11) * 0.37f - 0.5f;
            const auto file = write_float_tiff(path("f.tif"), tiled, spp, s, w, h);
            const auto im = load_photo(file);
            ASSERT_TRUE(im) << im.error().text();
            for (std::uint32_t y = 0; y < h; ++y)
                for (std::uint32_t x = 0; x < w; ++x) {
                    const float* p = px(*im, x, y);
                    const float* q = s.data() + (std::size_t{y} * w + x) * spp;
                    ASSERT_EQ(p[0], q[0]) << tiled << spp;
                    ASSERT_EQ(p[2], spp == 1 ? q[0] : q[2]) << tiled << spp;
                    ASSERT_EQ(p[3], spp == 4 ? q[3] : 1.0f) << tiled << spp;
                }
        }
}

TEST_F(PhotoDecode, JpegGreyAndCmyk) {
    const std::vector<std::uint8_t> grey(32 * 16 * 3, 128);
    auto im = load_photo(make_image("g.jpg", 32, 16, "rgb", 8, grey, "-quality 100"));
    ASSERT_TRUE(im) << im.error().text();
    EXPECT_EQ(im->width, 32u);
    for (std::size_t i = 0; i < im->pixels.size(); i += 4) {
        // The tolerance is one 8-bit step at this brightness, so a code that is off by one through
        // JPEG rounding still passes.
        ASSERT_NEAR(im->pixels[i], lin8(128), lin8(129) - lin8(128));
        ASSERT_EQ(im->pixels[i + 3], 1.0f);
    }
    std::vector<std::uint8_t> orange;
    for (int i = 0; i < 32 * 16; ++i) orange.insert(orange.end(), {230, 120, 20});
    im = load_photo(
        make_image("cmyk.jpg", 32, 16, "rgb", 8, orange, "-colorspace CMYK -quality 100"));
    ASSERT_TRUE(im) << im.error().text();
    // The colour goes to CMYK, through lossy compression and back, hence the wide tolerance.
    // Inverted inks or swapped channels would still miss it by far, as the three expected values
    // lie well apart.
    EXPECT_NEAR(px(*im, 5, 5)[0], lin8(230), 0.03f);
    EXPECT_NEAR(px(*im, 5, 5)[1], lin8(120), 0.03f);
    EXPECT_NEAR(px(*im, 5, 5)[2], lin8(20), 0.03f);
}

// A 16 × 8 picture: left half red, right half blue.
std::vector<std::uint8_t> halves() {
    std::vector<std::uint8_t> v;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            v.insert(v.end(), {std::uint8_t(x < 8 ? 255 : 0), 0, std::uint8_t(x < 8 ? 0 : 255)});
    return v;
}

TEST_F(PhotoDecode, JpegTurnedClockwise) {
    const auto file = make_image("turn.jpg", 16, 8, "rgb", 8, halves(), "-quality 100");
    exiftool_write(file, "-Orientation#=6");
    const auto im = load_photo(file);
    ASSERT_TRUE(im) << im.error().text();
    ASSERT_EQ(im->width, 8u);
    ASSERT_EQ(im->height, 16u);
    // The top-left pixel is the source's bottom-left: red; the bottom is blue.
    EXPECT_GT(px(*im, 0, 0)[0], 0.9f);
    EXPECT_LT(px(*im, 0, 0)[2], 0.05f);
    // In a clockwise turn source (x, y) lands in column 7 - y, row x, so (7, 15) holds source (15,
    // 0), a blue pixel.
    EXPECT_GT(px(*im, 7, 15)[2], 0.9f);
}

TEST_F(PhotoDecode, EveryOrientationOfEveryFormat) {
    std::vector<std::uint8_t> distinct;
    // Eighteen different samples, 0 to 238, in a 3 × 2 picture: no two orientations give the same
    // result, and the four that swap the sides also change the dimensions.
    for (int i = 0; i < 3 * 2 * 3; ++i) distinct.push_back(static_cast<std::uint8_t>(i * 14));
    for (const char* ext : {"png", "tif", "webp"}) {
        const std::string options = std::string(ext) == "webp" ? "-define webp:lossless=true" : "";
        const auto upright =
            load_photo(make_image(std::string("up.") + ext, 3, 2, "rgb", 8, distinct, options));
        ASSERT_TRUE(upright) << ext << ": " << upright.error().text();
        for (int value = 1; value <= 8; ++value) {
            const auto file = make_image(std::string("o") + std::to_string(value) + "." + ext, 3, 2,
                                         "rgb", 8, distinct, options);
            exiftool_write(file, "-Orientation#=" + std::to_string(value));
            const auto im = load_photo(file);
            ASSERT_TRUE(im) << ext << value << ": " << im.error().text();
            // Exiftool's numbers start at 1 and the enumeration's at 0, so orientation 6 is cast
            // from 5. The expected picture is the upright file from the same decoder, turned in
            // memory; whole pictures are compared exactly, which works because these formats are
            // lossless here.
            EXPECT_EQ(*im, LinearImage::oriented(*upright, static_cast<Orientation>(value - 1)))
                << ext << " orientation " << value;
        }
    }
}

// ---- capture information -----------------------------------------------------

const char* kExifAssignments =
    "-Make=Canon '-Model=EOS R5' '-LensModel=RF24-70mm F2.8 L IS USM' -ExposureTime=1/250 "
    "-FNumber=2.8 -ISO=800 -FocalLength=50 -FocalLengthIn35mmFormat=75 -SubjectDistance=3.5 "
    "-GPSLatitude=48.8584 -GPSLatitudeRef=S -GPSLongitude=2.2945 -GPSLongitudeRef=W "
    "-GPSAltitude=35.5 -GPSAltitudeRef#=1 '-Artist=Ann Example' '-Copyright=(c) Ann' "
    "'-DateTimeOriginal=2024:06:01 12:34:56' '-ModifyDate=2025:01:01 00:00:00' "
    "-OffsetTimeOriginal=+02:00 -Orientation#=6";

class PhotoInfoRead : public ToolTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(PhotoInfoRead, AgreesWithExiftool) {
    const std::string ext = GetParam();
    const std::vector<std::uint8_t> px4(4 * 4 * 3, 90);
    const auto file = make_image("shot." + ext, 4, 4, "rgb", 8, px4,
                                 ext == "webp" ? "-define webp:lossless=true" : "");
    exiftool_write(file, kExifAssignments);
    // The expected values come from exiftool's reading of the same file, not from the assignments,
    // so rounding in how a number was stored affects both sides alike.
    const auto j = exiftool_json(file);
    ASSERT_FALSE(j.is_null());
    const auto info = PhotoInfo::read(file);
    ASSERT_TRUE(info) << ext;
    EXPECT_EQ(info->make, j["IFD0:Make"]);
    EXPECT_EQ(info->model, j["IFD0:Model"]);
    EXPECT_EQ(info->artist, j["IFD0:Artist"]);
    EXPECT_EQ(info->copyright, j["IFD0:Copyright"]);
    EXPECT_EQ(info->lens, j["ExifIFD:LensModel"]);
    // The fixture also holds a ModifyDate of 2025, so this shows that the original capture time
    // wins over it.
    EXPECT_EQ(info->date_time, j["ExifIFD:DateTimeOriginal"]);
    EXPECT_EQ(info->offset_time, j["ExifIFD:OffsetTimeOriginal"]);
    EXPECT_DOUBLE_EQ(*info->exposure_time, j["ExifIFD:ExposureTime"].get<double>());
    EXPECT_DOUBLE_EQ(*info->f_number, j["ExifIFD:FNumber"].get<double>());
    EXPECT_EQ(*info->iso, j["ExifIFD:ISO"].get<std::uint32_t>());
    EXPECT_DOUBLE_EQ(*info->focal_length, j["ExifIFD:FocalLength"].get<double>());
    EXPECT_DOUBLE_EQ(*info->focal_length_35mm, j["ExifIFD:FocalLengthIn35mmFormat"].get<double>());
    EXPECT_DOUBLE_EQ(*info->subject_distance, j["ExifIFD:SubjectDistance"].get<double>());
    ASSERT_TRUE(info->gps);
    // The composite coordinates already carry their sign. The small tolerance leaves room for how
    // each side turns the stored fractions into degrees.
    EXPECT_NEAR(info->gps->latitude, j["Composite:GPSLatitude"].get<double>(), 1e-9);
    EXPECT_NEAR(info->gps->longitude, j["Composite:GPSLongitude"].get<double>(), 1e-9);
    EXPECT_NEAR(*info->gps->altitude, j["Composite:GPSAltitude"].get<double>(), 1e-9);
    // South, and an altitude reference of 1 for below sea level, must turn into negative numbers.
    // These checks hold even if exiftool's output were to drop the signs.
    EXPECT_LT(info->gps->latitude, 0);
    EXPECT_LT(*info->gps->altitude, 0);

    const auto q = LensQuery::read(file);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->model, "EOS R5");
    // Agrees with the focal lengths assigned above: 75 mm equivalent over 50 mm gives 1.5.
    EXPECT_EQ(q->crop_factor, 1.5f);
    const auto im = load_photo(file);
    ASSERT_TRUE(im) << im.error().text();
    EXPECT_EQ(im->width, 4u);
}

INSTANTIATE_TEST_SUITE_P(Formats, PhotoInfoRead, ::testing::Values("jpg", "png", "webp", "tif"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(PhotoDecode, InfoEdgeCases) {
    const std::vector<std::uint8_t> px4(4 * 4 * 3, 90);
    // No EXIF at all.
    const auto bare = make_image("bare.jpg", 4, 4, "rgb", 8, px4, "-strip");
    EXPECT_FALSE(PhotoInfo::read(bare));
    EXPECT_FALSE(LensQuery::read(bare));
    // A maker alone gives info but no lens query.
    const auto maker = make_image("maker.jpg", 4, 4, "rgb", 8, px4, "-strip");
    exiftool_write(maker, "-Make=Canon");
    ASSERT_TRUE(PhotoInfo::read(maker));
    EXPECT_FALSE(LensQuery::read(maker));
    // Only DateTime in IFD0.
    exiftool_write(maker, "'-ModifyDate=2021:02:03 04:05:06'");
    // The file has no original capture time, so the date falls back to the DateTime tag that
    // exiftool writes for ModifyDate.
    EXPECT_EQ(PhotoInfo::read(maker)->date_time, "2021:02:03 04:05:06");
    // A TIFF's own directory gives Make and Model.
    const auto tif = make_image("own.tif", 4, 4, "rgb", 8, px4);
    exiftool_write(tif, "-Make=Nikon -Model=Z8");
    const auto info = PhotoInfo::read(tif);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->make, "Nikon");
    EXPECT_EQ(info->model, "Z8");
    // Unreadable files give no info, never an error.
    EXPECT_FALSE(PhotoInfo::read(path("missing.jpg")));
    EXPECT_FALSE(PhotoInfo::read(path("x.txt")));
}

// ---- damaged and hostile files ------------------------------------------------

TEST_F(PhotoDecode, DamagedFilesFailWithDecodeErrors) {
    std::vector<std::uint8_t> noise(64 * 64 * 3);
    // A repeatable pattern with strong variation, so the encoded files are long enough that
    // cutting one in half removes picture data and not just trailing bytes.
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<std::uint8_t>(i * 37 % 251);
    const auto jpeg = read_bytes(make_image("n.jpg", 64, 64, "rgb", 8, noise));
    const auto png = read_bytes(make_image("n.png", 64, 64, "rgb", 8, noise));
    const auto webp = read_bytes(make_image("n.webp", 64, 64, "rgb", 8, noise));

    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* text;  // empty: any decoder text after the prefix
    };
    const std::vector<std::uint8_t> garbage = {0xFF, 0xD8, 0xFF, 0x00, 1, 2, 3, 4, 5, 6, 7, 8};
    // An empty file has no leading bytes to name a format, yet the text expected for "empty.png"
    // speaks of PNG, so the extension decides in that case. The two "hello" files must likewise
    // end as decode errors and not as unsupported ones.
    const Case cases[] = {
        {"cut.jpg",
         {jpeg.begin(), jpeg.begin() + jpeg.size() / 2},
         "image decode error: premature end of JPEG file"},
        {"garbage.jpg", garbage, ""},
        {"cut.png", {png.begin(), png.begin() + png.size() / 2}, ""},
        {"empty.png", {}, "image decode error: premature end of PNG file"},
        {"cut.webp", {webp.begin(), webp.begin() + webp.size() / 2}, ""},
        {"text.tif", {'h', 'e', 'l', 'l', 'o'}, ""},
        {"text.jpeg", {'h', 'e', 'l', 'l', 'o'}, ""},
    };
    for (const auto& c : cases) {
        const auto file = path(c.name);
        write_bytes(file, c.bytes);
        const auto r = load_photo(file);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().kind, LoadError::Kind::Decode) << c.name << ": " << r.error().text();
        if (*c.text) {
            EXPECT_EQ(r.error().text(), c.text);
        }
        // Searching backwards from position 0 can only match at the start, so this is a test for
        // the prefix and holds for every case, with or without an exact text.
        EXPECT_EQ(r.error().text().rfind("image decode error: ", 0), 0u) << r.error().text();
    }
}

TEST_F(PhotoDecode, HugeDimensionsAreRefusedBeforeAllocating) {
    const std::vector<std::uint8_t> px4(8 * 8 * 3, 90);
    // JPEG: the frame header says 65000 × 65000.
    auto jpeg = read_bytes(make_image("big.jpg", 8, 8, "rgb", 8, px4));
    // Starts after the two-byte start marker. The bound keeps i + 8, the last byte patched, inside
    // the file.
    for (std::size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            // In a frame header the height is at offsets 5 and 6 from the marker and the width at
            // 7 and 8, high byte first: 0xFDE8 is 65000. At four floats a pixel such a picture
            // would need about 67.6 GB, so a loader that allocated first would fail differently.
            jpeg[i + 5] = jpeg[i + 7] = 0xFD;
            jpeg[i + 6] = jpeg[i + 8] = 0xE8;
            break;
        }
    write_bytes(path("big.jpg"), jpeg);
    // PNG: IHDR says 100000 × 100000 (CRC made good).
    auto png = read_bytes(make_image("big.png", 8, 8, "rgb", 8, px4, "", "PNG24:"));
    // Width and height are four bytes each at offsets 16 and 20, high byte first: 0x000186A0 is
    // 100000.
    for (int k : {16, 20}) png[k] = 0, png[k + 1] = 0x01, png[k + 2] = 0x86, png[k + 3] = 0xA0;
    // The checksum covers the chunk's type and its 13 data bytes, 17 bytes from offset 12, and is
    // stored high byte first at offset 29. With the old one in place the file could be refused for
    // its checksum before its size is looked at.
    const std::uint32_t crc = png_crc32(std::span(png).subspan(12, 17));
    for (int s = 0; s < 4; ++s) png[29 + s] = static_cast<std::uint8_t>(crc >> (24 - 8 * s));
    write_bytes(path("big.png"), png);
    // TIFF: width and length rewritten in place.
    const auto tif = make_image("big.tif", 8, 8, "rgb", 8, px4, "-compress none");
    // Tags 256 and 257 are the width and the length. Joining the commands with && makes a failure
    // of either one show in the exit code.
    ASSERT_EQ(
        run("tiffset -s 256 100000 " + quoted(tif) + " && tiffset -s 257 100000 " + quoted(tif))
            .code,
        0);

    struct Case {
        const char* name;
        const char* text;
    };
    for (const auto& c :
         {Case{"big.jpg", "image decode error: image too large: 65000 × 65000 pixels"},
          Case{"big.png", "image decode error: image too large: 100000 × 100000 pixels"},
          Case{"big.tif", "image decode error: image too large: 100000 × 100000 pixels"}}) {
        const auto r = load_photo(path(c.name));
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().text(), c.text);
    }
}

// ---- the RAW road through a stand-in reader ------------------------------------

struct StandIn {
    // Handed back as a success every time, so a RAW error in these tests comes from the loader's
    // own judgement of the data.
    RawData data;
    std::optional<RawPreview> preview;
    std::optional<RawMetadata> metadata;
};
// The reader's functions below capture nothing, so a test passes them their answers through this
// global. It has to be filled before the load call.
StandIn g_stand_in;

// The functions answer for decoding, preview and metadata, in that order, and ignore the file they
// are given. The object has static lifetime because install() receives its address.
const raw::Backend kStandIn = {
    [](const files::OpenedFile&) -> std::expected<RawData, LoadError> { return g_stand_in.data; },
    [](const files::OpenedFile&) { return g_stand_in.preview; },
    [](const files::OpenedFile&) { return g_stand_in.metadata; },
};

class PhotoRaw : public ToolTest {
  protected:
    void SetUp() override {
        ToolTest::SetUp();
        // Clears what an earlier test left, so a test that sets only a preview or only metadata
        // doesn't see old answers in the other fields.
        g_stand_in = {};
        raw::install(&kStandIn);
        raw_file_ = path("shot.NEF");
        write_bytes(raw_file_, std::vector<std::uint8_t>{'r', 'a', 'w'});
    }
    void TearDown() override {
        raw::install(nullptr);
        ToolTest::TearDown();
    }
    // A 3 × 2 picture of three samples a pixel, no white balance to apply.
    static RawData three_channels(std::uint8_t orientation) {
        RawData d;
        d.width = 3, d.height = 2;
        d.layout.kind = SensorLayout::Channels{3};
        // Channel c of source pixel (x, y) is ((y * 3 + x) * 3 + c) / 20, from 0 to 0.85: each
        // sample is different and below 1, so clipping at white can't hide a misplaced one.
        for (int i = 0; i < 18; ++i) d.samples.push_back(static_cast<float>(i) / 20.0f);
        d.camera_multipliers = {1, 1, 1, 0};
        d.colors = 3;
        // Three rows for the output colours and four columns for the camera's. The identity leaves
        // samples unchanged, and the fourth column is zero because there are only three colours.
        d.camera_to_srgb = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
        d.orientation = orientation;
        return d;
    }
    std::filesystem::path raw_file_;
};

TEST_F(PhotoRaw, IdentityMatrixKeepsSamplesAndOrientationTurns) {
    g_stand_in.data = three_channels(6);
    const auto im = load_photo(raw_file_);
    ASSERT_TRUE(im) << im.error().text();
    ASSERT_EQ(im->width, 2u);
    ASSERT_EQ(im->height, 3u);
    // Turned clockwise: output (col H−1−y, row x) holds source (x, y).
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 3; ++x) {
            // Source (2, 0) is expected at column 1, row 2, with the samples 6, 7 and 8 over 20,
            // that is 0.3, 0.35 and 0.4.
            const float* p = px(*im, 1 - y, x);
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(p[c], static_cast<float>((y * 3 + x) * 3 + c) / 20.0f);
            EXPECT_EQ(p[3], 1.0f);
        }
}

TEST_F(PhotoRaw, MatrixIsAppliedColumnByColumn) {
    g_stand_in.data = three_channels(1);
    g_stand_in.data.camera_to_srgb[0][1] = 0.5f;  // red gains half of green
    const auto im = load_photo(raw_file_);
    ASSERT_TRUE(im) << im.error().text();
    const float* p = px(*im, 1, 0);  // source samples 0.15, 0.2, 0.25
    // Gives 0.15 + 0.1 = 0.25. The terms are written out in column order, the zero one included,
    // because the comparison is exact and another order of additions could round differently.
    EXPECT_EQ(p[0], 1.0f * 0.15f + 0.5f * 0.2f + 0.0f * 0.25f);
    EXPECT_EQ(p[1], 0.2f);
    EXPECT_EQ(p[2], 0.25f);
}

TEST_F(PhotoRaw, ReaderErrorsAreRawErrors) {
    g_stand_in.data = three_channels(1);
    g_stand_in.data.width = 0;
    const auto r = load_photo(raw_file_);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, LoadError::Kind::Raw);
    EXPECT_EQ(r.error().text().rfind("RAW decode error: ", 0), 0u);
    const auto missing = load_photo(path("missing.dng"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, LoadError::Kind::Io);
}

TEST_F(PhotoRaw, ThumbnailFromThePreview) {
    const std::vector<std::uint8_t> grey(64 * 32 * 3, 128);
    const auto jpeg = read_bytes(make_image("preview.jpg", 64, 32, "rgb", 8, grey, "-quality 100"));
    // The preview brings its own orientation, 5 here, which swaps the sides. The picture is one
    // flat grey, so this test checks the dimensions and the brightness but not the direction of
    // the turn.
    g_stand_in.preview = RawPreview{jpeg, 5};
    const auto thumb = load_thumbnail(raw_file_, 16);
    ASSERT_TRUE(thumb) << thumb.error().text();
    EXPECT_EQ(thumb->width, 8u);  // 16 × 8, then turned
    EXPECT_EQ(thumb->height, 16u);
    EXPECT_NEAR(thumb->pixels[0], lin8(128), 0.003f);
    // A preview that does not decode falls back to the full decode.
    g_stand_in.preview = RawPreview{{1, 2, 3}, 0};
    g_stand_in.data = three_channels(1);
    // Scaling 3 × 2 to a longest side of 1 would leave the short side under one pixel; it is held
    // at 1.
    auto full = load_thumbnail(raw_file_, 1);
    ASSERT_TRUE(full) << full.error().text();
    EXPECT_EQ(full->width, 1u);
    EXPECT_EQ(full->height, 1u);
    // Without a preview the same; and its errors are the full decode's.
    g_stand_in.preview.reset();
    full = load_thumbnail(raw_file_, 100);
    ASSERT_TRUE(full);
    // A limit larger than the picture leaves it at its own size: 3 stays 3 and is not enlarged
    // towards 100.
    EXPECT_EQ(full->width, 3u);
    g_stand_in.data.width = 0;
    EXPECT_EQ(load_thumbnail(raw_file_, 100).error().kind, LoadError::Kind::Raw);
}

TEST_F(PhotoRaw, ThumbnailOfAnOrdinaryPhotoIsTheBoxDownscale) {
    const auto file = make_image("h.png", 16, 8, "rgb", 8, halves());
    const auto thumb = load_thumbnail(file, 4);
    const auto full = load_photo(file);
    ASSERT_TRUE(thumb && full);
    // The limit applies to the longer side, so 16 × 8 becomes 4 × 2. Exact equality means the
    // thumbnail must take the same path as a full load followed by downscale.
    EXPECT_EQ(*thumb, full->downscale(4));
}

TEST_F(PhotoRaw, MetadataBecomesPhotoInfo) {
    RawMetadata m;
    m.make = "FUJIFILM";
    m.model = "X-T5";
    m.lens = "XF33mmF1.4 R LM WR";
    m.date_time = "2024:01:02 03:04:05";
    // Lies halfway between two whole numbers and is expected as 100, so the conversion rounds and
    // doesn't cut off.
    m.iso = 99.5f;
    m.exposure_time = 0.004f;
    // Not a number, like the negative focal length below, stands for an unknown value and must
    // come out as absent, not be passed on.
    m.f_number = std::numeric_limits<float>::quiet_NaN();
    m.focal_length = 33.0f;
    m.focal_length_35mm = -1.0f;
    m.gps = RawGps{-48.51, 2.25, -120.0};
    g_stand_in.metadata = m;
    auto info = PhotoInfo::read(raw_file_);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->make, "FUJIFILM");
    EXPECT_EQ(info->lens, "XF33mmF1.4 R LM WR");
    EXPECT_EQ(info->iso, 100u);
    // The float is widened as it is, so the expected value is the double nearest to nothing but
    // 0.004f itself; comparing with the literal 0.004 would fail.
    EXPECT_EQ(info->exposure_time, static_cast<double>(0.004f));
    EXPECT_FALSE(info->f_number);
    EXPECT_FALSE(info->focal_length_35mm);
    EXPECT_FALSE(info->copyright);
    ASSERT_TRUE(info->gps);
    EXPECT_EQ(info->gps->altitude, -120.0);
    // An ISO below a half rounds to 0 and is still present.
    m = {};
    m.iso = 0.4f;
    g_stand_in.metadata = m;
    info = PhotoInfo::read(raw_file_);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->iso, 0u);
    // Nothing known: no info.
    g_stand_in.metadata = RawMetadata{};
    EXPECT_FALSE(PhotoInfo::read(raw_file_));
}

}  // namespace
}  // namespace orvan
