// RAW decoding as the program calls it: film-core's raw::decode, preview and
// metadata, reaching the reader that this library installs.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "demosaic/demosaic.h"
#include "dng_writer.h"
#include "hand_tiff.h"
#include "photo/raw.h"

namespace orvan {
namespace {

using testing::DngContent;

// Writes the content into the scratch folder and gives back its path. A failed write is recorded
// as a test failure but does not stop the caller.
std::filesystem::path written(const std::string& name, const DngContent& content) {
    auto path = testing::scratch_path(name);
    EXPECT_TRUE(testing::write_dng(path, content));
    return path;
}

// The tests below go through the raw:: functions, so a null here points to a reader that was not
// installed rather than to a decoding fault.
TEST(RawDecode, ReachesTheInstalledReader) { EXPECT_NE(raw::backend(), nullptr); }

TEST(RawDecode, AppliesTheCameraWhiteBalanceAndStoresTheMatrixByColumns) {
    DngContent s = testing::bayer_dng(40, 30);
    s.orientation = 6;
    const auto image = raw::decode(written("decode.dng", s));
    ASSERT_TRUE(image.has_value()) << image.error().text();
    EXPECT_EQ(image->width, 40u);
    EXPECT_EQ(image->height, 30u);
    // The decoded size stays that of the sensor, 40 × 30, although tag 6 asks for a quarter turn;
    // the turn is passed on as a code one below the TIFF value, 6 giving 5.
    EXPECT_EQ(image->orientation, 5);
    const auto* cfa = std::get_if<SensorLayout::Cfa>(&image->layout.kind);
    ASSERT_NE(cfa, nullptr);
    ASSERT_TRUE(cfa->pattern.is_bayer());
    // As-shot neutral 0.5, 1, 0.8: gains 2, 1, 1.25.
    const float gains[3] = {2.0f, 1.0f, 1.25f};
    for (std::size_t y = 0; y < 30; ++y)
        for (std::size_t x = 0; x < 40; ++x) {
            // The white level is 1000 and black 0. The red sample at x 0, y 2 is 80, so 0.08 × 2
            // gives 0.16; the one at y 16 is 640, and 1.28 is clipped to 1.
            const float v = static_cast<float>(s.data[y * 40 + x]) / 1000.0f;
            EXPECT_NEAR(image->samples[y * 40 + x],
                        std::min(v * gains[cfa->pattern.colour_at(x, y)], 1.0f), 1e-6f);
        }
    // Row 0 of the camera-to-sRGB matrix is m0, m3, m6.
    EXPECT_NEAR(image->camera_to_srgb[0], 1.2814f, 1e-4f);
    EXPECT_NEAR(image->camera_to_srgb[3], -0.2216f, 1e-4f);
    EXPECT_NEAR(image->camera_to_srgb[6], -0.0599f, 1e-4f);
    // Row 1, column 0. It differs from the -0.2216 at index 3, so a matrix stored by rows would
    // fail here.
    EXPECT_NEAR(image->camera_to_srgb[1], -0.1557f, 1e-4f);
}

TEST(RawDecode, KeepsMonochromeUnscaledWithTheIdentity) {
    DngContent s = testing::bayer_dng(32, 24);
    // Without a pattern the one sample per pixel is linear. The as-shot neutral stays 0.5, 1, 0.8
    // in the content, so the exact equality below shows that no gain was applied.
    s.cfa.clear();
    const auto image = raw::decode(written("mono.dng", s));
    ASSERT_TRUE(image.has_value()) << image.error().text();
    EXPECT_TRUE(std::holds_alternative<SensorLayout::Mono>(image->layout.kind));
    EXPECT_EQ(image->camera_to_srgb, (std::array<float, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    for (std::size_t i = 0; i < s.data.size(); ++i)
        EXPECT_EQ(image->samples[i], static_cast<float>(s.data[i]) / 1000.0f);
}

TEST(RawDecode, OpensAFlatXtransPictureIntoAFlatImage) {
    DngContent s = testing::bayer_dng(60, 48);
    s.cfa_width = s.cfa_height = 6;
    s.cfa = {1, 1, 0, 1, 1, 2, 1, 1, 2, 1, 1, 0, 2, 0, 1, 0, 2, 1,
             1, 1, 2, 1, 1, 0, 1, 1, 0, 1, 1, 2, 0, 2, 1, 2, 0, 1};
    // A neutral of ones makes the gains 1, so 400 of 1000 must come out as 0.4 in all three
    // colours, with the fourth value of a pixel at 1.
    s.as_shot_neutral = std::array<double, 3>{1.0, 1.0, 1.0};
    s.data.assign(60 * 48, 400);
    auto image = raw::decode(written("xtrans.dng", s));
    ASSERT_TRUE(image.has_value()) << image.error().text();
    const LinearImage out = demosaic::demosaic(std::move(*image));
    for (std::size_t i = 0; i < out.pixels.size(); ++i)
        EXPECT_NEAR(out.pixels[i], i % 4 == 3 ? 1.0f : 0.4f, 1e-6f) << i;
}

TEST(RawDecode, TurnsReaderFailuresIntoRawErrors) {
    const auto not_raw = testing::scratch_path("not_raw.dng");
    // The temporary stream closes at the end of the statement, so the bytes are written out before
    // decode opens the file.
    std::ofstream(not_raw) << std::string(4096, 'x');
    EXPECT_EQ(raw::decode(not_raw).error(), LoadError::raw("not a RAW file Orvan can read"));
    EXPECT_EQ(raw::decode(not_raw).error().text(),
              "RAW decode error: not a RAW file Orvan can read");

    // Too short even for a header.
    const auto tiny = testing::scratch_path("tiny.dng");
    std::ofstream(tiny) << "II*";
    EXPECT_EQ(raw::decode(tiny).error(), LoadError::raw("the file looks incomplete or damaged"));

    DngContent damaged = testing::bayer_dng(32, 24);
    // The samples take 32 × 24 × 2 = 1536 bytes, so a start moved by 1500 leaves at most the last
    // 36 of them.
    damaged.strip_shift = 1500;
    EXPECT_EQ(raw::decode(written("damaged.dng", damaged)).error(),
              LoadError::raw("the file looks incomplete or damaged"));

    DngContent huge = testing::bayer_dng(32, 24);
    // The data stays at 768 samples while the header claims 600 million pixels. The error is "too
    // large" and not "damaged", so the size is judged before the missing samples are noticed.
    huge.width = 30000;
    huge.height = 20000;
    EXPECT_EQ(raw::decode(written("huge.dng", huge)).error(),
              LoadError::raw("the RAW picture is too large"));

    EXPECT_EQ(raw::decode(testing::scratch_path("missing.dng")).error().kind, LoadError::Kind::Io);
    // These two carry no error text: for a file that cannot be read the result is simply absent.
    EXPECT_EQ(raw::preview(not_raw), std::nullopt);
    EXPECT_EQ(raw::metadata(not_raw), std::nullopt);
}

// Files that bring LibRaw down: refused as damaged on every road, and this
// process goes on.
TEST(RawDecode, CraftedFilesGiveTheRawErrorOnEveryRoad) {
    const std::vector<std::uint8_t> xtrans = {1, 1, 0, 1, 1, 2, 1, 1, 2, 1, 1, 0, 2, 0, 1, 0, 2, 1,
                                              1, 1, 2, 1, 1, 0, 1, 1, 0, 1, 1, 2, 0, 2, 1, 2, 0, 1};
    DngContent six_by_five = testing::bayer_dng(60, 48);
    // The dimensions name 6 × 5 = 30 codes while the pattern has 36. The next two cases start from
    // this one: six rows with the dimensions left out, then the dimensions back but the pattern
    // under the other tag.
    six_by_five.cfa_width = 6, six_by_five.cfa_height = 5, six_by_five.cfa = xtrans;
    DngContent undeclared = six_by_five;
    undeclared.cfa_height = 6, undeclared.cfa_dimensions = false;
    DngContent kodak = undeclared;
    kodak.cfa_dimensions = true, kodak.cfa_tag = 64777;
    for (const auto& [name, content] :
         {std::pair{"six_by_five.dng", six_by_five}, std::pair{"undeclared.dng", undeclared},
          std::pair{"kodak.dng", kodak}}) {
        const auto path = written(name, content);
        EXPECT_EQ(raw::decode(path).error(), LoadError::raw("the file looks incomplete or damaged"))
            << name;
        EXPECT_EQ(raw::preview(path), std::nullopt) << name;
        EXPECT_EQ(raw::metadata(path), std::nullopt) << name;
    }
    // Directories that overlap and run past the end of the file.
    const auto crash = testing::scratch_path("overlapping.dng");
    {
        const auto bytes = testing::libraw_crash();
        std::ofstream(crash, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    EXPECT_EQ(raw::decode(crash).error(), LoadError::raw("the file looks incomplete or damaged"));
    EXPECT_EQ(raw::preview(crash), std::nullopt);
    EXPECT_EQ(raw::metadata(crash), std::nullopt);
    // A bitmap thumbnail that claims far more bytes than its pixels: no
    // preview, and the picture still opens.
    DngContent overlong = testing::bayer_dng(32, 24);
    // A 16 × 16 RGB bitmap needs 768 bytes, and here the directory does not name a compression
    // either.
    overlong.preview_bitmap.assign(200'000, 7);
    overlong.preview_compression = false;
    const auto path = written("overlong.dng", overlong);
    EXPECT_EQ(raw::preview(path), std::nullopt);
    EXPECT_TRUE(raw::decode(path).has_value());
}

TEST(RawPreview, GivesTheJpegWithTheOrientationCode) {
    DngContent s = testing::bayer_dng(32, 24);
    s.orientation = 8;
    const auto jpg = testing::scratch_path("thumb.jpg");
    // Needs ImageMagick's convert on the path; the test stops here without it.
    ASSERT_EQ(std::system(("convert -size 16x16 xc:white '" + jpg.string() + "'").c_str()), 0);
    std::ifstream in(jpg, std::ios::binary);
    s.preview_jpeg.assign(std::istreambuf_iterator<char>(in), {});
    const auto preview = raw::preview(written("preview.dng", s));
    ASSERT_TRUE(preview.has_value());
    EXPECT_EQ(preview->jpeg, s.preview_jpeg);
    // Tag 8 becomes code 7, the same one-below rule as in decode.
    EXPECT_EQ(preview->orientation, 7);
    s.preview_jpeg.clear();
    EXPECT_EQ(raw::preview(written("no_preview.dng", s)), std::nullopt);
}

TEST(RawMetadata, ComesFromTheFile) {
    DngContent s = testing::bayer_dng(32, 24);
    s.model = "Model Z";
    s.iso = 800;
    const auto m = raw::metadata(written("metadata.dng", s));
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->model, "Model Z");
    EXPECT_EQ(m->iso, 800.0f);
}

}  // namespace
}  // namespace orvan
