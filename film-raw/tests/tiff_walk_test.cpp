// The walk over a file's TIFF directories before LibRaw sees it: which
// crafted patterns it refuses, that it finds directories wherever the file
// puts them, and that no damaged structure makes it read outside the file
// or loop.

#include "tiff_walk.h"

#include <gtest/gtest.h>

#include <cstring>

#include "adapter.h"
#include "dng_writer.h"

namespace orvan {
namespace {

using adapter::tiff_walk::File;
using adapter::tiff_walk::safe_for_libraw;
using testing::DngContent;

const std::vector<std::uint8_t> kXtrans = {1, 1, 0, 1, 1, 2, 1, 1, 2, 1, 1, 0, 2, 0, 1, 0, 2, 1,
                                           1, 1, 2, 1, 1, 0, 1, 1, 0, 1, 1, 2, 0, 2, 1, 2, 0, 1};

DngContent mosaic(std::uint16_t w, std::uint16_t h, std::vector<std::uint8_t> cfa) {
    DngContent s;
    s.width = 48;
    s.height = 36;
    s.cfa_width = w;
    s.cfa_height = h;
    s.cfa = std::move(cfa);
    s.white = 1000;
    s.data.assign(48 * 36, 300);
    return s;
}

struct PatternCase {
    const char* name;
    DngContent content;
    bool safe;
};

DngContent without_dimensions() {
    DngContent s = mosaic(6, 6, kXtrans);
    s.cfa_dimensions = false;
    return s;
}

DngContent kodak_tag() {
    DngContent s = mosaic(6, 6, kXtrans);
    s.cfa_tag = 64777;
    return s;
}

DngContent in_sub_directory() {
    DngContent s = mosaic(6, 5, kXtrans);
    s.preview_bitmap.assign(768, 9);  // the picture then sits in a SubIFD
    return s;
}

class Patterns : public ::testing::TestWithParam<PatternCase> {};

TEST_P(Patterns, ThirtySixEntriesPassOnlyWhenDeclaredSixBySix) {
    const auto& c = GetParam();
    const auto bytes = testing::dng_bytes(c.content);
    EXPECT_EQ(safe_for_libraw(bytes), c.safe);
    // Refused files never reach LibRaw: the adapter answers for them.
    adapter::Handle h = nullptr;
    const int code = adapter::raw_open_buffer(bytes.data(), bytes.size(), &h);
    EXPECT_EQ(code, c.safe ? 0 : adapter::kMalformed);
    if (!c.safe) {
        EXPECT_STREQ(adapter::raw_error_text(code), "the file looks incomplete or damaged");
    }
    adapter::raw_close(h);
}

INSTANTIATE_TEST_SUITE_P(
    Crafted, Patterns,
    ::testing::Values(PatternCase{"xtrans_6x6", mosaic(6, 6, kXtrans), true},
                      PatternCase{"bayer_2x2", mosaic(2, 2, {0, 1, 1, 2}), true},
                      PatternCase{"sixteen_entries_4x4",
                                  mosaic(4, 4, std::vector<std::uint8_t>(16, 1)), true},
                      PatternCase{"xtrans_declared_6x5", mosaic(6, 5, kXtrans), false},
                      PatternCase{"xtrans_declared_5x6", mosaic(5, 6, kXtrans), false},
                      PatternCase{"thirty_six_declared_2x2", mosaic(2, 2, kXtrans), false},
                      PatternCase{"thirty_six_undeclared", without_dimensions(), false},
                      PatternCase{"kodak_tag_of_thirty_six", kodak_tag(), false},
                      PatternCase{"in_a_sub_directory", in_sub_directory(), false}),
    [](const auto& info) { return std::string(info.param.name); });

// Directories seen by the walk, as (first tag, entry count) pairs.
std::vector<std::pair<std::uint16_t, std::size_t>> directories(std::span<const std::uint8_t> b) {
    std::vector<std::pair<std::uint16_t, std::size_t>> seen;
    File(b).walk([&](std::span<const adapter::tiff_walk::Entry> entries) {
        seen.emplace_back(entries.empty() ? 0 : entries.front().tag, entries.size());
    });
    return seen;
}

TEST(TiffWalk, FindsTheChainSubDirectoriesAndExif) {
    DngContent s = mosaic(2, 2, {0, 1, 1, 2});
    s.preview_bitmap.assign(768, 9);
    s.iso = 200;  // gives an Exif directory
    const auto seen = directories(testing::dng_bytes(s));
    // IFD0 (the preview), its picture in a SubIFD, the Exif directory.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].first, 254);  // NewSubFileType opens the picture's
    EXPECT_EQ(seen[2], (std::pair<std::uint16_t, std::size_t>{34855, 1}));
}

// Little-endian writes into a file image.
void put16(big::Vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v), b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(big::Vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    put16(b, at, static_cast<std::uint16_t>(v)),
        put16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}

TEST(TiffWalk, VisitsADirectoryOnceHoweverOftenItIsNamed) {
    // IFD0 at 8 with one SubIFDs entry naming itself, and itself as next.
    big::Vector<std::uint8_t> b(8 + 2 + 12 + 4, 0);
    b[0] = b[1] = 'I', b[2] = 42;
    put32(b, 4, 8);
    put16(b, 8, 1);
    put16(b, 10, 330), put16(b, 12, 4), put32(b, 14, 1), put32(b, 18, 8);
    put32(b, 22, 8);
    EXPECT_EQ(directories(b).size(), 1u);
    EXPECT_TRUE(safe_for_libraw(b));
}

TEST(TiffWalk, NeverReadsOutsideTheFile) {
    // Every prefix of a real file, and the file with each directory offset
    // and count bent to large values: the walk ends quietly (the sanitizer
    // runs of the suite see any read outside).
    DngContent s = mosaic(6, 6, kXtrans);
    s.preview_bitmap.assign(768, 9);
    s.iso = 100;
    const auto whole = testing::dng_bytes(s);
    for (std::size_t n = 0; n <= whole.size(); n += n < 64 ? 1 : 7) {
        const big::Vector<std::uint8_t> cut(whole.begin(), whole.begin() + n);
        EXPECT_LE(directories(cut).size(), 3u) << n;
        safe_for_libraw(cut);
    }
    for (std::size_t at = 4; at + 4 <= whole.size(); at += 2) {
        big::Vector<std::uint8_t> bent = whole;
        put32(bent, at, 0xFFFFFFF0u);
        EXPECT_LE(directories(bent).size(), adapter::tiff_walk::kMaxDirectories);
        put32(bent, at, static_cast<std::uint32_t>(whole.size() - 3));
        EXPECT_LE(directories(bent).size(), adapter::tiff_walk::kMaxDirectories);
    }
}

TEST(TiffWalk, OtherFilesPass) {
    const std::string text = "not a TIFF file at all";
    EXPECT_TRUE(safe_for_libraw({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}));
    EXPECT_TRUE(safe_for_libraw({}));
    EXPECT_FALSE(File({}).has_header());
}

}  // namespace
}  // namespace orvan
