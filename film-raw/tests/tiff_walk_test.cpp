// The walk over a file's TIFF directories before LibRaw sees it: which
// crafted patterns it refuses, that it finds directories wherever the file
// puts them, and that no damaged structure makes it read outside the file
// or loop.

#include "tiff_walk.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "adapter.h"
#include "dng_writer.h"
#include "hand_tiff.h"
#include "support/whole_file.h"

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

using testing::HandTiff;

// Directory structures laid out by hand: whether the walk finds them sound,
// and how many directories it walks before it knows.
struct StructureCase {
    const char* name;
    big::Vector<std::uint8_t> bytes;
    bool sound;
    std::size_t walked;
};

// IFD0 at 8 with one entry, naming `next` as the next directory.
HandTiff one_entry(std::uint32_t next) {
    HandTiff f(8, 8);
    f.put16(8, 1);
    f.entry(10, 256, 3, 1, 16);
    f.put32(22, next);
    return f;
}

big::Vector<std::uint8_t> entries_past_the_end() {
    HandTiff f = one_entry(0);
    f.put16(8, 3);  // the file holds one
    return f.bytes;
}

big::Vector<std::uint8_t> first_beyond_the_end() { return HandTiff(64, 4096).bytes; }

big::Vector<std::uint8_t> second_beyond_the_end() { return one_entry(4096).bytes; }

big::Vector<std::uint8_t> chain_to_itself() { return one_entry(8).bytes; }

// IFD0 at 8 and IFD1 at 26, whose next is `next`.
big::Vector<std::uint8_t> two_chained(std::uint32_t next) {
    HandTiff f = one_entry(26);
    f.put16(26, 1);
    f.entry(28, 257, 3, 1, 16);
    f.put32(40, next);
    return f.bytes;
}

big::Vector<std::uint8_t> next_inside_the_first() {
    // IFD1 starts at IFD0's entry: its count is the tag 256.
    HandTiff f = one_entry(10);
    f.bytes.resize(10 + 2 + 12 * 256 + 4, 0);
    return f.bytes;
}

// IFD0 at 8 naming `subs` as SubIFDs (and the first again as its Exif
// directory); those from 200 on are written, each holding one entry.
big::Vector<std::uint8_t> with_subs(std::initializer_list<std::uint32_t> subs, std::uint32_t next) {
    HandTiff f(8, 8);
    f.put16(8, 2);
    // One offset sits in the entry, more in a list at 100.
    const auto count = static_cast<std::uint32_t>(subs.size());
    f.entry(10, 330, 4, count, count == 1 ? *subs.begin() : 100);
    f.entry(22, 34665, 4, 1, *subs.begin());
    f.put32(34, next);
    std::size_t at = 100;
    for (const std::uint32_t sub : subs) {
        if (count > 1) f.put32(at, sub);
        at += 4;
        if (sub >= 200) {
            f.put16(sub, 1);
            f.entry(sub + 2, 254, 4, 1, 0);
            f.put32(sub + 14, 0);
        }
    }
    return f.bytes;
}

big::Vector<std::uint8_t> cut_before_next() {
    HandTiff f = one_entry(0);
    f.bytes.resize(22);
    return f.bytes;
}

class Structures : public ::testing::TestWithParam<StructureCase> {};

TEST_P(Structures, DamagedOnesAreRefusedBeforeLibRaw) {
    const auto& c = GetParam();
    std::size_t walked = 0;
    EXPECT_EQ(File(c.bytes).walk([&](auto) { ++walked; }), c.sound);
    EXPECT_EQ(walked, c.walked);
    EXPECT_EQ(safe_for_libraw(c.bytes), c.sound);
    if (c.sound) return;
    adapter::Handle h = nullptr;
    EXPECT_EQ(adapter::raw_open_buffer(c.bytes.data(), c.bytes.size(), &h), adapter::kMalformed);
    EXPECT_EQ(h, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    HandMade, Structures,
    ::testing::Values(
        // What the fuzzing found: an empty directory chained into one that
        // overlaps it and runs past the end of the file.
        StructureCase{"empty_directory_into_one_past_the_end", testing::libraw_crash(), false, 1},
        StructureCase{"entries_past_the_end", entries_past_the_end(), false, 0},
        StructureCase{"first_directory_beyond_the_end", first_beyond_the_end(), false, 0},
        StructureCase{"next_directory_beyond_the_end", second_beyond_the_end(), false, 1},
        StructureCase{"chain_back_to_itself", chain_to_itself(), false, 1},
        StructureCase{"chain_back_to_the_first", two_chained(8), false, 2},
        StructureCase{"next_inside_the_first", next_inside_the_first(), false, 1},
        StructureCase{"sub_directory_inside_its_parent", with_subs({14}, 0), false, 1},
        StructureCase{"two_chained", two_chained(0), true, 2},
        StructureCase{"sub_directory_named_twice", with_subs({200, 200}, 0), true, 2},
        StructureCase{"sub_directories_then_one_of_them_as_next", with_subs({200, 300}, 300),
                      true, 3},
        StructureCase{"sub_directory_naming_its_parent", with_subs({8}, 0), true, 1},
        StructureCase{"cut_before_its_next_offset", cut_before_next(), true, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Files of real writers: ImageMagick's (through libtiff) chain of pages,
// and exiftool's rewrite of a test DNG and of those pages with an Exif
// directory added.
TEST(TiffWalk, FilesOfRealWritersAreSound) {
    const auto pages = testing::scratch_path("pages.tiff");
    ASSERT_EQ(std::system(("convert -size 8x8 xc:red xc:blue xc:green '" + pages.string() + "'")
                              .c_str()),
              0);
    DngContent s = mosaic(2, 2, {0, 1, 1, 2});
    s.preview_bitmap.assign(768, 9);
    s.iso = 200;
    const auto dng = testing::scratch_path("rewritten.dng");
    ASSERT_TRUE(testing::write_dng(dng, s));
    const auto read = [](const std::filesystem::path& p) {
        auto bytes = files::read_whole(p);
        EXPECT_TRUE(bytes.has_value()) << p;
        return bytes ? std::move(*bytes) : big::Vector<std::uint8_t>{};
    };
    EXPECT_EQ(directories(read(pages)).size(), 3u);
    EXPECT_TRUE(safe_for_libraw(read(pages)));
    for (const auto& file : {pages, dng}) {
        const std::string edit = "exiftool -q -overwrite_original -ISO=400 -Artist=Someone "
                                 "-DateTimeOriginal='2026:01:02 03:04:05' '" +
                                 file.string() + "'";
        ASSERT_EQ(std::system(edit.c_str()), 0) << file;
        const auto bytes = read(file);
        EXPECT_TRUE(File(bytes).walk([](auto) {})) << file;
        EXPECT_TRUE(safe_for_libraw(bytes)) << file;
    }
    // LibRaw still opens the rewritten DNG through the adapter.
    const auto bytes = read(dng);
    EXPECT_EQ(directories(bytes).size(), 3u);
    adapter::Handle h = nullptr;
    EXPECT_EQ(adapter::raw_open_buffer(bytes.data(), bytes.size(), &h), 0);
    adapter::raw_close(h);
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
        HandTiff bent(whole);
        bent.put32(at, 0xFFFFFFF0u);
        EXPECT_LE(directories(bent.bytes).size(), adapter::tiff_walk::kMaxDirectories);
        bent.put32(at, static_cast<std::uint32_t>(whole.size() - 3));
        EXPECT_LE(directories(bent.bytes).size(), adapter::tiff_walk::kMaxDirectories);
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
