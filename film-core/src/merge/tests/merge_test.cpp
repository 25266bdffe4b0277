// The merge frame: error texts, luminance maps, the stop flag, and the saving
// of a merged picture, read back by libtiff, tiffinfo and exiftool.

#include "merge/merge.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <tiffio.h>

#include <cmath>
#include <limits>
#include <thread>

#include "interchange/export.h"
#include "tests/photo_tools.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;
using merge::MergeError;
using testing_tools::quoted;
using testing_tools::run;

// ---- texts ----

TEST(MergeTexts, NoOverlapByCount) {
    struct Case {
        // The numbers go in as text and come out unchanged. Two are joined by "and"; from three
        // up, commas separate them until the last "and", so 1, 2, 4, 6 reads "1, 2, 4 and 6". An
        // empty list drops the numbers and speaks of the photos as a whole.
        std::vector<std::string> numbers;
        const char* want;
    };
    const Case cases[] = {
        {{}, "the photos don't overlap"},
        {{"3"}, "photo 3 doesn't overlap the others"},
        {{"1", "3"}, "photos 1 and 3 don't overlap the others"},
        {{"1", "2", "4", "6"}, "photos 1, 2, 4 and 6 don't overlap the others"},
    };
    for (const Case& c : cases) EXPECT_EQ(merge::no_overlap_text(c.numbers), c.want);
    // Numbers that are the whole set have no others to overlap.
    const std::vector<std::string> pair = {"1", "2"}, three = {"1", "2", "3"};
    // Passing false removes "the others" from the ending and leaves the joining of the numbers as
    // it was.
    EXPECT_EQ(merge::no_overlap_text(pair, false), "photos 1 and 2 don't overlap");
    EXPECT_EQ(merge::no_overlap_text(three, false), "photos 1, 2 and 3 don't overlap");
}

TEST(MergeTexts, EveryErrorAsTheStatusLineShowsIt) {
    struct Case {
        MergeError error;
        const char* want;
    };
    // The first list in NotOverlapping holds indices from 0, while the text counts photos from 1:
    // {1, 3, 4} becomes "2, 4 and 5". The optional second value is the size of the set. It decides
    // whether "the others" is said: {0, 2} of 4 leaves others, {0, 1, 2} of 3 leaves none, and a
    // set of 2 names both photos even when one index is given.
    const Case cases[] = {
        {{MergeError::TooFew{}}, "pick two photos or more"},
        {{MergeError::SizesDiffer{{{6000, 4000}, {4000, 6000}}}},
         "the photos aren't the same size (6000×4000, 4000×6000)"},
        {{MergeError::Failed{"the photos don't show the same scene"}},
         "the photos don't show the same scene"},
        {{MergeError::NotOverlapping{{1, 3, 4}}},
         "photos 2, 4 and 5 don't overlap the others enough"},
        {{MergeError::NotOverlapping{{0}}}, "photo 1 doesn't overlap the others enough"},
        {{MergeError::NotOverlapping{}}, "the photos don't overlap enough"},
        // Of two photos both are named, whichever was placed, and there are
        // no others; nor when every photo of a set is listed.
        {{MergeError::NotOverlapping{{0, 1}, 2}}, "photos 1 and 2 don't overlap enough"},
        {{MergeError::NotOverlapping{{0}, 2}}, "photos 1 and 2 don't overlap enough"},
        {{MergeError::NotOverlapping{{1}, 2}}, "photos 1 and 2 don't overlap enough"},
        {{MergeError::NotOverlapping{{0, 1, 2}, 3}}, "photos 1, 2 and 3 don't overlap enough"},
        {{MergeError::NotOverlapping{{2}, 3}}, "photo 3 doesn't overlap the others enough"},
        {{MergeError::NotOverlapping{{0, 2}, 4}}, "photos 1 and 3 don't overlap the others enough"},
        {{MergeError::Load{"could not read b.jpg: no such file"}},
         "could not read b.jpg: no such file"},
        {{MergeError::Stopped{}}, "stopped"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.text(), c.want);
        // The fmt formatter must give the same words as text(), so a message reads alike whichever
        // way it is printed.
        EXPECT_EQ(fmt::format("{}", c.error), c.want);
    }
}

// ---- maps ----

LinearImage pixels_of(std::uint32_t w, std::uint32_t h, std::vector<float> rgba) {
    LinearImage image = LinearImage::zeros(w, h);
    // The copy does no size check: rgba may hold at most w * h * 4 values, four per pixel in row
    // order. With fewer, the remaining pixels stay zero.
    std::copy(rgba.begin(), rgba.end(), image.pixels.begin());
    return image;
}

TEST(MergeMaps, LumaAndItsSquareRootPerPixel) {
    const LinearImage image = pixels_of(3, 1,
                                        {1, 0, 0, 0.5f,      //
                                         0.25f, 0.5f, 1, 1,  //
                                         -1, -1, 0.2f, 1});
    const std::vector<float> luma = merge::luma_map(image);
    ASSERT_EQ(luma.size(), 3u);
    EXPECT_FLOAT_EQ(luma[0], 0.2126f);  // alpha ignored
    EXPECT_FLOAT_EQ(luma[1], 0.2126f * 0.25f + 0.7152f * 0.5f + 0.0722f);
    // The sum is -0.2126 - 0.7152 + 0.2 * 0.0722, about -0.913. The plain map keeps the sign; only
    // the square root map clamps, since the root of a negative number would be NaN.
    EXPECT_LT(luma[2], 0);
    const std::vector<float> root = merge::sqrt_luma_map(image);
    EXPECT_FLOAT_EQ(root[0], std::sqrt(0.2126f));
    EXPECT_FLOAT_EQ(root[1], std::sqrt(luma[1]));
    EXPECT_EQ(root[2], 0.0f);  // negative luminance clamps to 0
}

TEST(MergeMaps, RgbValuesDropAlphaAndPartPixels) {
    const std::vector<float> pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Ten floats make two whole pixels. 4 and 8 are dropped as alpha, and 9 and 10 are dropped
    // because they don't fill a third pixel.
    EXPECT_EQ(merge::rgb_values(pixels), (std::vector<Rgb>{{1, 2, 3}, {5, 6, 7}}));
}

TEST(MergeStop, FlagSetFromAnotherThread) {
    std::atomic<bool> flag{false};
    const merge::StopCheck stop = merge::stop_flag(flag);
    EXPECT_FALSE(stop());
    // The same check object is asked before and after the change, so it has to look at the flag on
    // each call and not remember its first value. The join makes sure the other thread's write has
    // happened before the second question.
    std::thread([&] { flag = true; }).join();
    EXPECT_TRUE(stop());
    EXPECT_FALSE(merge::never_stop()());
}

// ---- saving a merged picture ----

class MergeSave : public testing_tools::ToolTest {
  protected:
    std::size_t files_in(const fs::path& dir) const {
        // Counts the direct entries of the folder, subfolders included, without descending into
        // them. A temporary file left beside a target therefore raises the count by one.
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {}));
    }
};

LinearImage ramp(std::uint32_t w, std::uint32_t h) {
    LinearImage image = LinearImage::zeros(w, h);
    for (std::size_t i = 0; i < image.pixel_count(); ++i) {
        float* p = image.pixels.data() + i * 4;
        // Values a 16-bit file could not hold: above 1, tiny, negative.
        p[0] = 0.001f * float(i) + 3.5f, p[1] = std::ldexp(1.0f, -20) * float(i), p[2] = -0.25f;
        // An alpha other than 1 would show up in the comparison if the writer multiplied the
        // colours by it.
        p[3] = 0.5f;
    }
    return image;
}

TEST_F(MergeSave, LibtiffReadsThe32BitFloatsAndExifToolTheCapture) {
    const LinearImage image = ramp(7, 5);
    PhotoInfo info;
    info.make = "Nikon";
    info.model = "Z 6";
    info.exposure_time = 1.0 / 60;
    info.iso = 200;
    const fs::path p = path("merged.tif");
    ASSERT_TRUE(photo_export::write_float_tiff(image, p, &info));

    TIFF* tif = TIFFOpen(p.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    std::uint32_t w = 0, h = 0;
    std::uint16_t bits = 0, format = 0, spp = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    EXPECT_EQ(w, 7u);
    EXPECT_EQ(h, 5u);
    EXPECT_EQ(bits, 32);
    EXPECT_EQ(format, SAMPLEFORMAT_IEEEFP);
    EXPECT_EQ(spp, 3);
    // One scanline is three floats per pixel, 7 * 3 = 21 values here, and libtiff fills the buffer
    // without knowing its size.
    std::vector<float> row(std::size_t{w} * 3);
    for (std::uint32_t y = 0; y < h; ++y) {
        ASSERT_EQ(TIFFReadScanline(tif, row.data(), y), 1);
        for (std::uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(row[x * 3 + c], image.pixels[(y * w + x) * 4 + c]) << x << "," << y;
    }
    TIFFClose(tif);

    const auto tiffinfo = run("tiffinfo " + quoted(p), true);
    EXPECT_EQ(tiffinfo.code, 0);
    EXPECT_NE(tiffinfo.out.find("Bits/Sample: 32"), std::string::npos) << tiffinfo.out;
    EXPECT_NE(tiffinfo.out.find("Sample Format: IEEE floating point"), std::string::npos);
    EXPECT_EQ(tiffinfo.out.find("Warning"), std::string::npos) << tiffinfo.out;
    const auto j = testing_tools::exiftool_json(p);
    EXPECT_EQ(j["IFD0:Make"], "Nikon");
    EXPECT_EQ(j["ExifIFD:ISO"], 200);
    // Exif stores the exposure time as a ratio of integers, so the value read back is compared
    // with a tolerance.
    EXPECT_NEAR(j["ExifIFD:ExposureTime"].get<double>(), 1.0 / 60, 1e-6);
    EXPECT_EQ(files_in(p.parent_path()), 1u);
}

TEST_F(MergeSave, ReplacesAnExistingFileWhole) {
    const fs::path p = path("merged.tif");
    testing_tools::write_bytes(p, std::vector<std::uint8_t>(100, 7));
    ASSERT_TRUE(photo_export::write_float_tiff(ramp(4, 4), p));
    // A 4×4 picture takes 188 bytes of structure plus 192 bytes of samples, 380 in all. Any of the
    // old 100 bytes left at the end would make the file longer.
    EXPECT_EQ(fs::file_size(p), 188u + 4 * 4 * 12);
    EXPECT_EQ(files_in(p.parent_path()), 1u);
}

TEST_F(MergeSave, AFailedSaveLeavesNoTemporaryFile) {
    // The folder does not exist: nothing can be created.
    const auto missing = photo_export::write_float_tiff(ramp(2, 2), path("gone") / "merged.tif");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("could not write"), std::string::npos) << missing.error();
    // The target is a folder with a file in it: the rename fails after
    // the whole picture was written.
    const fs::path folder = path("merged.tif");
    fs::create_directories(folder / "inside");
    EXPECT_FALSE(photo_export::write_float_tiff(ramp(2, 2), folder));
    // The one entry is the target folder itself. A temporary file surviving the failed rename
    // would make it two, and so would a "gone" folder created by the first save.
    EXPECT_EQ(files_in(folder.parent_path()), 1u);
    EXPECT_TRUE(fs::is_directory(folder / "inside"));
}

// Address space for sample spans of several GiB that nothing reads.
struct Unreadable {
    // 2^32 bytes is 4,294,967,296, enough for the longer of the two spans below, 4,294,967,112
    // bytes.
    static constexpr std::size_t kBytes = std::size_t{1} << 32;
    // PROT_NONE makes any read of these pages fault, so a writer or sink that touched the samples
    // would crash the test. No memory is committed for them.
    void* base =
        ::mmap(nullptr, kBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    // A failed mmap returns MAP_FAILED, not null, and there is then nothing to unmap. Spans from
    // bytes() are valid only while this object lives.
    ~Unreadable() {
        if (base != MAP_FAILED) ::munmap(base, kBytes);
    }
    std::span<const std::uint8_t> bytes(std::size_t n) const {
        return {static_cast<const std::uint8_t*>(base), n};
    }
};

TEST_F(MergeSave, TheWholeFileMustFitThirtyTwoBitOffsets) {
    const Unreadable space;
    ASSERT_NE(space.base, MAP_FAILED);
    // The directories of a plain float TIFF take 188 bytes: 357,913,925
    // pixels end at 4,294,967,288, one more passes 4,294,967,295 although
    // its samples alone (4,294,967,112 bytes) would not.
    std::uint64_t written = 0;
    // The sink adds up sizes and never looks at the bytes, which may lie in the unreadable
    // mapping. The empty return value means success.
    const photo_export::Sink count =
        [&](std::span<const std::uint8_t> b) -> std::expected<void, std::string> {
        written += b.size();
        return {};
    };
    const std::uint32_t fits = 357'913'925;
    ASSERT_TRUE(photo_export::write_tiff(count, nullptr, fits, 1, photo_export::Samples::f32,
                                         space.bytes(std::size_t{fits} * 12)));
    EXPECT_EQ(written, 4'294'967'288u);
    // Starting again from zero lets the last check show that the refused picture sent nothing to
    // the sink, not even a header.
    written = 0;
    const auto over =
        photo_export::write_tiff(count, nullptr, fits + 1, 1, photo_export::Samples::f32,
                                 space.bytes(std::size_t{fits + 1} * 12));
    EXPECT_EQ(over.error(), "too big for a TIFF");
    EXPECT_EQ(written, 0u);

    // A merged picture that would not fit writes no file at all, and no row
    // is asked for.
    const fs::path p = path("huge.tif");
    int rows = 0;
    const auto saved = photo_export::write_float_tiff_rows(
        fits + 1, 1, [&](std::uint32_t, std::span<float>) { ++rows; }, p);
    EXPECT_EQ(saved.error(), "too big for a TIFF");
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(files_in(p.parent_path()), 0u);
}

}  // namespace
}  // namespace orvan
