// Cut-short, corrupt and over-large photo files: each refused with the
// decoder's text, pictures beyond the memory budget refused before they are
// allocated, and libtiff's text of the fault that ended the decode. Fixtures
// are made here by ImageMagick and exiftool, then cut or patched.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "color.h"
#include "photo/photo.h"
#include "support/memory_budget.h"
#include "support/whole_file.h"
#include "tests/photo_tools.h"

namespace orvan {
namespace {

using namespace testing_tools;

// Index of the first JPEG marker `code` (0xFF code) at or after `from`.
std::size_t marker(const std::vector<std::uint8_t>& jpeg, std::uint8_t code, std::size_t from = 2) {
    for (std::size_t i = from; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == code) return i;
    ADD_FAILURE() << "no marker " << int{code};
    return jpeg.size();
}

// The first byte of entropy-coded data: just after the start-of-scan segment.
std::size_t scan_start(const std::vector<std::uint8_t>& jpeg) {
    const std::size_t sos = marker(jpeg, 0xDA);
    return sos + 2 + (std::size_t{jpeg[sos + 2]} << 8 | jpeg[sos + 3]);
}

std::vector<std::uint8_t> noise(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    std::uint32_t s = 12345;
    for (auto& b : v) b = static_cast<std::uint8_t>((s = s * 1103515245u + 12345u) >> 24);
    return v;
}

class PhotoDamage : public ToolTest {
  protected:
    void TearDown() override {
        memory::set_budget(0);
        ToolTest::TearDown();
    }

    std::vector<std::uint8_t> jpeg(std::uint32_t w, std::uint32_t h) {
        return read_bytes(make_image("src.jpg", w, h, "rgb", 8, noise(std::size_t{w} * h * 3)));
    }

    std::string open_error(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        write_bytes(path(name), bytes);
        const auto r = load_photo(path(name));
        return r ? std::string("opened") : r.error().text();
    }
};

TEST_F(PhotoDamage, JpegDataThatStopsEarlyOrIsCorruptIsRefused) {
    // 16 × 12 of picture data in a frame that claims 4000 × 3000, then EOI.
    std::vector<std::uint8_t> claims_more = jpeg(16, 12);
    const std::size_t sof = marker(claims_more, 0xC0);
    claims_more[sof + 5] = 3000 >> 8, claims_more[sof + 6] = 3000 & 0xFF;
    claims_more[sof + 7] = 4000 >> 8, claims_more[sof + 8] = 4000 & 0xFF;

    // A scan cut in the middle and followed by a comment, then EOI.
    const std::vector<std::uint8_t> whole = jpeg(64, 64);
    const std::size_t start = scan_start(whole), end = marker(whole, 0xD9, start);
    std::vector<std::uint8_t> at_comment(whole.begin(), whole.begin() + (start + end) / 2);
    at_comment.insert(at_comment.end(), {0xFF, 0xFE, 0x00, 0x05, 'c', 'u', 't', 0xFF, 0xD9});

    // Entropy data overwritten by ones (0xFF stuffed as FF 00): no Huffman
    // code is all ones. Near the end of the scan, where the decoder reads
    // code by code and reports what it finds.
    std::vector<std::uint8_t> bad_code = whole;
    const std::size_t from = end - 200 + (bad_code[end - 201] == 0xFF);
    for (std::size_t i = from; i < from + 40; i += 2) bad_code[i] = 0xFF, bad_code[i + 1] = 0;

    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    for (const Case& c : {Case{"claims_more.jpg", claims_more}, Case{"at_comment.jpg", at_comment},
                          Case{"bad_code.jpg", bad_code}})
        EXPECT_EQ(open_error(c.name, c.bytes), "image decode error: premature end of JPEG file")
            << c.name << " (" << c.bytes.size() << " bytes)";
    // The untouched file opens.
    EXPECT_EQ(open_error("whole.jpg", whole), "opened");
}

TEST_F(PhotoDamage, PicturesBeyondTheMemoryBudgetAreRefusedCountingTheirWorkingCopies) {
    constexpr std::uint32_t w = 64, h = 48;
    constexpr std::uint64_t picture = std::uint64_t{w} * h * 16;
    const auto samples = noise(std::size_t{w} * h * 3);
    const auto png = make_image("up.png", w, h, "rgb", 8, samples);
    const auto turned = make_image("turned.png", w, h, "rgb", 8, samples);
    exiftool_write(turned, "-Orientation#=6");
    const auto webp = make_image("up.webp", w, h, "rgb", 8, samples, "-define webp:lossless=true");
    const auto jpg = make_image("up.jpg", w, h, "rgb", 8, samples);
    const auto tif = make_image("up.tif", w, h, "rgb", 8, samples, "-compress none");

    struct Case {
        fs::path file;
        std::uint64_t budget;
        bool opens;
    };
    const Case cases[] = {
        {png, picture, true},
        {png, picture - 1, false},
        {turned, picture, false},  // the turned copy needs the picture again
        {turned, 2 * picture, true},
        {webp, picture, false},  // the decoder's own four bytes a pixel
        {webp, picture + std::uint64_t{w} * h * 4, true},
        {jpg, picture - 1, false},
        {jpg, picture, true},
        {tif, picture, false},  // its strip buffer
        {tif, 2 * picture, true},
    };
    for (const Case& c : cases) {
        memory::set_budget(c.budget);
        const auto r = load_photo(c.file);
        const std::string what = c.file.filename().string() + " with " + std::to_string(c.budget);
        if (c.opens) {
            EXPECT_TRUE(r) << what << ": " << r.error().text();
        } else {
            ASSERT_FALSE(r) << what;
            EXPECT_EQ(r.error().text(),
                      "image decode error: image too large for the available memory: 64 × 48 "
                      "pixels")
                << what;
        }
    }
}

// A small uncompressed grey TIFF with one more directory entry, its
// directory first and its strip last, so that the file can be cut inside the
// strip.
std::vector<std::uint8_t> grey_tiff(std::uint32_t w, std::uint32_t h,
                                    std::array<std::uint32_t, 4> extra, std::size_t strip_bytes) {
    std::vector<std::array<std::uint32_t, 4>> entries = {
        {256, 3, 1, w}, {257, 3, 1, h}, {258, 3, 1, 8}, {259, 3, 1, 1},     {262, 3, 1, 1},
        {273, 4, 1, 0}, {277, 3, 1, 1}, {278, 3, 1, h}, {279, 4, 1, w * h}, extra};
    std::sort(entries.begin(), entries.end());
    const auto strip_at = static_cast<std::uint32_t>(8 + 2 + 12 * entries.size() + 4);
    for (auto& e : entries)
        if (e[0] == 273) e[3] = strip_at;
    std::vector<std::uint8_t> out = {'I', 'I', 42, 0};
    const auto put = [&](std::uint32_t x, int bytes) {
        for (int k = 0; k < bytes; ++k) out.push_back(static_cast<std::uint8_t>(x >> (8 * k)));
    };
    put(8, 4);
    put(static_cast<std::uint32_t>(entries.size()), 2);
    for (const auto& e : entries) {
        put(e[0], 2), put(e[1], 2), put(e[2], 4);
        e[1] == 3 ? (put(e[3], 2), put(0, 2)) : put(e[3], 4);
    }
    put(0, 4);
    out.resize(strip_at + strip_bytes, 128);
    return out;
}

TEST_F(PhotoDamage, TiffTextIsTheErrorThatEndedTheDecode) {
    // A custom tag of no values: libtiff reports it as an error and goes on.
    const std::array<std::uint32_t, 4> empty_tag = {65000, 3, 0, 0};
    EXPECT_EQ(open_error("fine.tif", grey_tiff(16, 12, empty_tag, 16 * 12)), "opened");
    const std::string text = open_error("cut.tif", grey_tiff(16, 12, empty_tag, 100));
    EXPECT_EQ(text.rfind("image decode error: ", 0), 0u) << text;
    EXPECT_NE(text.find("strip"), std::string::npos) << text;
    EXPECT_EQ(text.find("Tag 65000"), std::string::npos) << text;
}

// A chunk's length claims 2 GB in a file of a few bytes: refused as the file
// ends, with nothing allocated for the claim (the ancillary chunks are not
// read), wherever the chunk sits; a file with ancillary chunks of its own
// still opens.
TEST_F(PhotoDamage, PngChunksThatClaimMoreThanTheFileCostNothing) {
    const std::vector<std::uint8_t> png =
        read_bytes(make_image("src.png", 4, 3, "rgb", 8, std::vector<std::uint8_t>(4 * 3 * 3, 90)));
    ASSERT_GT(png.size(), 33u);
    for (const char* type : {"tEXt", "zTXt", "iTXt", "eXIf", "iCCP", "sPLT"}) {
        // 0x7FFFFF00 bytes claimed, eleven there: 52 bytes in all.
        std::vector<std::uint8_t> claim = {0x7F, 0xFF, 0xFF, 0x00};
        for (const char c : std::string(type) + "Comment one")
            claim.push_back(static_cast<std::uint8_t>(c));
        std::vector<std::uint8_t> small(png.begin(), png.begin() + 33);  // signature and IHDR
        small.insert(small.end(), claim.begin(), claim.end());
        ASSERT_EQ(small.size(), 52u);
        // The same chunk between the header and the picture of a whole file.
        std::vector<std::uint8_t> whole = png;
        whole.insert(whole.begin() + 33, claim.begin(), claim.end());
        for (const auto& bytes : {small, whole}) {
            const std::string text = open_error("claim.png", bytes);
            EXPECT_EQ(text, "image decode error: premature end of PNG file") << type;
        }
    }
    // ImageMagick writes gAMA, cHRM, bKGD and tEXt chunks: skipped, the
    // picture is the same.
    write_bytes(path("plain.png"), png);
    const auto plain = load_photo(path("plain.png"));
    ASSERT_TRUE(plain);
    EXPECT_FLOAT_EQ(plain->pixels[0], color::srgb_decode(90 / 255.0f));
}

TEST(WholeFile, ReadsToTheEndAndRefusesWhatNoPhotoReaches) {
    const fs::path dir = fs::temp_directory_path() / ("orvan-whole-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path empty = dir / "empty", big = dir / "big", small = dir / "small";
    write_bytes(empty, std::vector<std::uint8_t>{});
    write_bytes(small, std::vector<std::uint8_t>{1, 2, 3});
    // Sparse: takes no disk space.
    std::ofstream(big).close();
    fs::resize_file(big, files::kMaxWholeFile + 1);

    EXPECT_EQ(files::read_whole(empty)->size(), 0u);
    EXPECT_EQ(*files::read_whole(small), (big::Vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(files::read_whole(big).error(), "file too large: 2147483649 bytes (more than 2 GiB)");
    EXPECT_EQ(files::read_whole(dir / "missing").error(), "No such file or directory (os error 2)");
    EXPECT_EQ(files::read_whole(dir).error(), "Is a directory (os error 21)");
    // A file that says it is empty but is not: read on to its end.
    const auto status = files::read_whole("/proc/self/status");
    ASSERT_TRUE(status);
    EXPECT_NE(std::string(status->begin(), status->end()).find("VmRSS"), std::string::npos);
    // The RAW road reads whatever it is given whole.
    const fs::path raw = dir / "huge.nef";
    fs::rename(big, raw);
    EXPECT_EQ(load_photo(raw).error().text(),
              "I/O error: file too large: 2147483649 bytes (more than 2 GiB)");
    fs::remove_all(dir);
}

}  // namespace
}  // namespace orvan
