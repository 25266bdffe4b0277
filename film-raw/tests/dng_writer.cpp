/*
 * Builds small DNG files in memory for the tests, from a description of the picture and its
 * metadata. `dng_bytes` turns the content into directory entries with the typed helpers, and Tiff
 * lays them out, returning an offset for each block it appends. Pixels, previews and child
 * directories therefore have to be appended before the directory that points at them, and `finish`
 * comes last to enter the first directory in the header. The matrix functions supply the colour
 * matrix of the sample picture, and the last two functions put files on disk.
 */
#include "dng_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>

#include "photo/exif.h"

namespace orvan::testing {
namespace {

// `count` is the number of values, not of bytes, so a rational of 8 bytes counts as one.
struct Entry {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    std::vector<std::uint8_t> value;  // little-endian, count × size bytes
};

// A little-endian TIFF file built from the back: data and child directories
// first, so every offset is known when its parent directory is written.
class Tiff {
  public:
    // The 8-byte header: the byte order mark, the number 42 and four bytes for the offset of the
    // first directory, which stay 0 until `finish` fills them.
    Tiff() : bytes_{'I', 'I', 42, 0, 0, 0, 0, 0} {}

    std::uint32_t append(const void* data, std::size_t size) {
        // Blocks start at even offsets, as TIFF asks, so one zero byte goes in after a block of
        // odd length.
        if (bytes_.size() % 2) bytes_.push_back(0);
        const auto at = static_cast<std::uint32_t>(bytes_.size());
        const auto* p = static_cast<const std::uint8_t*>(data);
        bytes_.insert(bytes_.end(), p, p + size);
        return at;
    }

    // Writes the entries' long values first and then the directory itself, and returns the
    // directory's offset for a parent entry or for `finish`.
    std::uint32_t directory(std::vector<Entry> entries) {
        // TIFF wants the entries in ascending order of tag; sorting here lets callers add them in
        // whatever order suits them.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
        std::vector<std::uint32_t> places(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].value.size() > 4)
                places[i] = append(entries[i].value.data(), entries[i].value.size());
        std::vector<std::uint8_t> ifd;
        put16(ifd, static_cast<std::uint16_t>(entries.size()));
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const Entry& e = entries[i];
            put16(ifd, e.tag);
            put16(ifd, e.type);
            put32(ifd, e.count);
            if (e.value.size() > 4) {
                put32(ifd, places[i]);
            } else {
                // A value of up to 4 bytes sits in the entry itself, at the front and padded with
                // zeros: one SHORT of 5 becomes 5, 0, 0, 0.
                std::uint8_t inline_value[4] = {};
                std::memcpy(inline_value, e.value.data(), e.value.size());
                ifd.insert(ifd.end(), inline_value, inline_value + 4);
            }
        }
        // The offset of a next directory; 0 ends the chain, so further directories are reached
        // through entries only.
        put32(ifd, 0);
        return append(ifd.data(), ifd.size());
    }

    big::Vector<std::uint8_t> finish(std::uint32_t first) {
        // Bytes 4 to 7 of the header take the offset of the first directory.
        std::memcpy(bytes_.data() + 4, &first, 4);
        return {bytes_.begin(), bytes_.end()};
    }

    static void put16(std::vector<std::uint8_t>& v, std::uint16_t x) {
        v.push_back(static_cast<std::uint8_t>(x));
        v.push_back(static_cast<std::uint8_t>(x >> 8));
    }
    static void put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
        for (int i = 0; i < 4; ++i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
    }

  private:
    std::vector<std::uint8_t> bytes_;
};

// Takes 32-bit numbers for convenience but stores just the low 16 bits of each, so values must not
// exceed 65535.
Entry shorts(std::uint16_t tag, std::initializer_list<std::uint32_t> values) {
    Entry e{tag, exif::SHORT, static_cast<std::uint32_t>(values.size()), {}};
    for (auto v : values) Tiff::put16(e.value, static_cast<std::uint16_t>(v));
    return e;
}

Entry longs(std::uint16_t tag, std::initializer_list<std::uint32_t> values) {
    Entry e{tag, exif::LONG, static_cast<std::uint32_t>(values.size()), {}};
    for (auto v : values) Tiff::put32(e.value, v);
    return e;
}

Entry bytes(std::uint16_t tag, const std::vector<std::uint8_t>& values) {
    return Entry{tag, exif::BYTE, static_cast<std::uint32_t>(values.size()), values};
}

Entry ascii(std::uint16_t tag, const std::string& text) {
    // The count includes the closing NUL, so "N" has a count of 2 and an empty text still has 1.
    Entry e{tag, exif::ASCII, static_cast<std::uint32_t>(text.size() + 1), {}};
    e.value.assign(text.begin(), text.end());
    e.value.push_back(0);
    return e;
}

Entry rationals(std::uint16_t tag, const std::vector<std::array<std::uint32_t, 2>>& values) {
    Entry e{tag, exif::RATIONAL, static_cast<std::uint32_t>(values.size()), {}};
    for (const auto& v : values) {
        Tiff::put32(e.value, v[0]);
        Tiff::put32(e.value, v[1]);
    }
    return e;
}

// A real number as a rational with a fixed large denominator.
std::array<std::uint32_t, 2> rational(double v) {
    // 0.8 becomes 800000 / 1000000. The numerator is an unsigned 32-bit number, so `v` must lie
    // between 0 and about 4294.97, and digits past the sixth decimal are rounded away.
    return {static_cast<std::uint32_t>(std::lround(v * 1'000'000.0)), 1'000'000u};
}

Entry srationals(std::uint16_t tag, const std::array<double, 9>& values) {
    Entry e{tag, exif::SRATIONAL, 9, {}};
    for (double v : values) {
        // Goes through a signed number first, so a negative value keeps its two's complement bits:
        // -0.5 gives -500000, stored as 0xFFF85EE0.
        Tiff::put32(e.value, static_cast<std::uint32_t>(
                                 static_cast<std::int32_t>(std::lround(v * 1'000'000.0))));
        Tiff::put32(e.value, 1'000'000u);
    }
    return e;
}

}  // namespace

// Stored row by row, like the other matrices here. Each row sums to that coordinate of white, so
// the middle one adds up to 1.
const std::array<double, 9> kSrgbToXyz = {0.412453, 0.357580, 0.180423, 0.212671, 0.715160,
                                          0.072169, 0.019334, 0.119193, 0.950227};

// The matrix of cofactors, transposed and divided by the determinant. The determinant is not
// checked, so `m` must be invertible.
std::array<double, 9> inverse(const std::array<double, 9>& m) {
    const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7],
                 i = m[8];
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    return {(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det,
            (f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det,
            (d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det};
}

// Worked out when the program starts, so another file's static initialiser that needs it may run
// too early.
const std::array<double, 9> kXyzToSrgb = inverse(kSrgbToXyz);

// Row by row, `a` times `b`: applied to a column of values, the result acts as `b` first and then
// `a`. The sums build up in `out`, so it has to start at zero.
std::array<double, 9> multiply(const std::array<double, 9>& a, const std::array<double, 9>& b) {
    std::array<double, 9> out{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k) out[3 * r + c] += a[3 * r + k] * b[3 * k + c];
    return out;
}

big::Vector<std::uint8_t> dng_bytes(const DngContent& content) {
    Tiff tiff;
    // A colour pattern makes the picture a mosaic with one sample per pixel, whatever
    // `samples_per_pixel` says.
    const bool mosaic = !content.cfa.empty();
    const std::uint16_t samples = mosaic ? 1 : content.samples_per_pixel;

    std::vector<std::uint8_t> pixels(content.data.size() * 2);
    for (std::size_t i = 0; i < content.data.size(); ++i) {
        // Split by hand into low byte and high byte, to match the byte order that the header
        // declares.
        pixels[2 * i] = static_cast<std::uint8_t>(content.data[i]);
        pixels[2 * i + 1] = static_cast<std::uint8_t>(content.data[i] >> 8);
    }
    const std::uint32_t strip = tiff.append(pixels.data(), pixels.size());

    // The picture's own entries, kept apart because they end up either in the top directory or in
    // one below it. `strip_shift` moves only the recorded offset, not the pixels or their byte
    // count, so a shift makes a reader look in the wrong place.
    std::vector<Entry> raw = {
        longs(254, {0}),
        longs(256, {content.width}),
        longs(257, {content.height}),
        samples == 3 ? shorts(258, {16, 16, 16}) : shorts(258, {16}),
        shorts(259, {1}),
        shorts(262, {mosaic ? 32803u : 34892u}),
        longs(273, {strip + content.strip_shift}),
        shorts(277, {samples}),
        longs(278, {content.height}),
        longs(279, {static_cast<std::uint32_t>(pixels.size())}),
        shorts(284, {1}),
        shorts(50714, {content.black}),
        shorts(50717, {content.white}),
    };
    if (mosaic) {
        // The size of the pattern goes height first. It can be left out, and the pattern can be
        // written under another tag, to make files that describe their mosaic differently.
        if (content.cfa_dimensions)
            raw.push_back(shorts(33421, {content.cfa_height, content.cfa_width}));
        raw.push_back(bytes(content.cfa_tag, content.cfa));
        raw.push_back(bytes(50710, {0, 1, 2}));
        raw.push_back(shorts(50711, {1}));
    }
    if (content.active_area) {
        const auto& a = *content.active_area;
        raw.push_back(longs(50829, {a[0], a[1], a[2], a[3]}));
    }
    if (content.crop_origin)
        raw.push_back(longs(50719, {(*content.crop_origin)[0], (*content.crop_origin)[1]}));
    if (content.crop_size)
        raw.push_back(longs(50720, {(*content.crop_size)[0], (*content.crop_size)[1]}));

    // Capture metadata.
    std::vector<Entry> exif;
    // A value that is not set leaves no entry at all, rather than an entry of zero.
    if (content.exposure_time) exif.push_back(rationals(33434, {*content.exposure_time}));
    if (content.f_number) exif.push_back(rationals(33437, {*content.f_number}));
    if (content.iso) exif.push_back(shorts(34855, {*content.iso}));
    if (!content.date_time.empty()) exif.push_back(ascii(36867, content.date_time));
    if (content.focal_length) exif.push_back(rationals(37386, {*content.focal_length}));
    if (content.focal_length_35mm) exif.push_back(shorts(41989, {*content.focal_length_35mm}));
    if (!content.lens.empty()) exif.push_back(ascii(42036, content.lens));

    std::vector<Entry> top;
    top.push_back(ascii(271, content.make));
    top.push_back(ascii(272, content.model));
    top.push_back(shorts(274, {content.orientation}));
    if (!content.artist.empty()) top.push_back(ascii(315, content.artist));
    if (!content.date_time.empty()) top.push_back(ascii(306, content.date_time));
    top.push_back(bytes(50706, {1, 4, 0, 0}));
    top.push_back(bytes(50707, {1, 1, 0, 0}));
    top.push_back(ascii(50708, content.make + " " + content.model));
    if (content.color_matrix) {
        top.push_back(srationals(50721, *content.color_matrix));
        top.push_back(shorts(50778, {21}));
    }
    if (content.as_shot_neutral) {
        const auto& n = *content.as_shot_neutral;
        top.push_back(rationals(50728, {rational(n[0]), rational(n[1]), rational(n[2])}));
    }
    // The argument is evaluated first, so the child directory is already in the file when its
    // offset goes into this entry. With no capture values there is neither a directory nor an
    // entry.
    if (!exif.empty()) top.push_back(longs(34665, {tiff.directory(std::move(exif))}));
    if (content.gps) {
        const DngGps& g = *content.gps;
        // The angles go in as three rationals for degrees, minutes and seconds, without a sign;
        // the direction is in the reference letters. The altitude is unsigned too, so a negative
        // one is given as its size plus a non-zero `altitude_ref`, which RawFile::metadata turns
        // back into a sign.
        std::vector<Entry> gps = {
            bytes(0, {2, 3, 0, 0}),
            ascii(1, std::string(1, g.latitude_ref)),
            rationals(2,
                      {rational(g.latitude[0]), rational(g.latitude[1]), rational(g.latitude[2])}),
            ascii(3, std::string(1, g.longitude_ref)),
            rationals(
                4, {rational(g.longitude[0]), rational(g.longitude[1]), rational(g.longitude[2])}),
            bytes(5, {g.altitude_ref}),
            rationals(6, {rational(g.altitude)}),
        };
        top.push_back(longs(34853, {tiff.directory(std::move(gps))}));
    }

    const bool jpeg = !content.preview_jpeg.empty();
    // Without a preview the picture is described in the top directory itself, so its entries are
    // merged there and sorted in with the rest.
    if (!jpeg && content.preview_bitmap.empty()) {
        for (auto& e : raw) top.push_back(std::move(e));
        return tiff.finish(tiff.directory(std::move(top)));
    }
    // IFD0 holds the preview, the raw picture is its sub-directory.
    const auto& preview = jpeg ? content.preview_jpeg : content.preview_bitmap;
    // Both the raw directory and the preview's bytes have to be in the file now, since the entries
    // below store their offsets.
    const std::uint32_t raw_ifd = tiff.directory(std::move(raw));
    const std::uint32_t at = tiff.append(preview.data(), preview.size());
    top.push_back(longs(254, {1}));
    // The preview is always declared as 16 × 16 with three 8-bit samples, whatever its bytes hold;
    // only the byte count below follows the real data.
    top.push_back(longs(256, {16}));
    top.push_back(longs(257, {16}));
    top.push_back(shorts(258, {8, 8, 8}));
    if (content.preview_compression) top.push_back(shorts(259, {jpeg ? 7u : 1u}));
    top.push_back(shorts(262, {jpeg ? 6u : 2u}));
    top.push_back(longs(273, {at}));
    top.push_back(shorts(277, {3}));
    top.push_back(longs(278, {16}));
    top.push_back(longs(279, {static_cast<std::uint32_t>(preview.size())}));
    top.push_back(shorts(284, {1}));
    top.push_back(longs(330, {raw_ifd}));
    return tiff.finish(tiff.directory(std::move(top)));
}

DngContent bayer_dng(std::uint32_t w, std::uint32_t h) {
    DngContent s;
    s.width = w;
    s.height = h;
    s.cfa_width = s.cfa_height = 2;
    s.cfa = {0, 1, 1, 2};
    s.black = 0;
    s.white = 1000;
    // The samples run from 0 to 699 under a white level of 1000, so none reaches white: 699 comes
    // out as 0.699.
    for (std::uint32_t i = 0; i < w * h; ++i) s.data.push_back(static_cast<std::uint16_t>(i % 700));
    s.as_shot_neutral = std::array<double, 3>{0.5, 1.0, 0.8};
    // Leads from XYZ to linear sRGB and then to the camera's colours. Each row of the mixing
    // matrix sums to 1, so equal sRGB values stay equal in the camera's channels.
    s.color_matrix = multiply({0.8, 0.15, 0.05, 0.1, 0.8, 0.1, 0.05, 0.25, 0.7}, kXyzToSrgb);
    return s;
}

std::filesystem::path scratch_path(const std::string& name) {
    // The folder goes when the process ends.
    struct Folder {
        // The process id keeps test programs that run side by side out of each other's folder.
        std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("orvan-raw-tests-" + std::to_string(::getpid()));
        ~Folder() {
            // Taking an error code keeps `remove_all` from throwing over a failed removal, which
            // inside a destructor would end the program.
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    // Made on the first call and shared by the later ones; its destructor runs at normal exit, so
    // paths given out are good until then.
    static const Folder folder;
    std::filesystem::create_directories(folder.path);
    return folder.path / name;
}

bool write_dng(const std::filesystem::path& path, const DngContent& content) {
    const auto data = dng_bytes(content);
    // Replaces a file of the same name. If it cannot be opened the stream is already in a failed
    // state, the write does nothing and the result is false.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(out);
}

}  // namespace orvan::testing
