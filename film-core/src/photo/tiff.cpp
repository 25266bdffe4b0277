// TIFF through libtiff, from memory. 8- and 16-bit integer and 32-bit float
// grey or RGB pictures (strips or tiles, samples interleaved or in planes)
// are read directly; every other kind libtiff knows goes through its 8-bit
// RGBA reader.

#include <fmt/format.h>
#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "color.h"
#include "parallel.h"
#include "photo/codecs.h"

namespace orvan::codecs {
namespace {

constexpr std::uint16_t kMaxSamples = 16;

struct Memory {
    std::span<const std::uint8_t> bytes;
    std::uint64_t at = 0;
    // The last error libtiff reported: the one that ended a failed call.
    // Cleared before each call whose failure is reported, since libtiff also
    // reports harmless faults (a custom tag it cannot read) as errors.
    std::string error;
};

tmsize_t on_read(thandle_t h, void* data, tmsize_t size) {
    auto* m = static_cast<Memory*>(h);
    if (size <= 0 || m->at >= m->bytes.size()) return 0;
    const std::uint64_t n =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(size), m->bytes.size() - m->at);
    std::memcpy(data, m->bytes.data() + m->at, n);
    m->at += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t on_write(thandle_t, void*, tmsize_t) { return -1; }

toff_t on_seek(thandle_t h, toff_t off, int whence) {
    auto* m = static_cast<Memory*>(h);
    std::uint64_t base = whence == SEEK_CUR ? m->at : whence == SEEK_END ? m->bytes.size() : 0;
    if (off > UINT64_MAX - base) return static_cast<toff_t>(-1);
    m->at = base + off;
    return m->at;
}

int on_close(thandle_t) { return 0; }
toff_t on_size(thandle_t h) { return static_cast<Memory*>(h)->bytes.size(); }

int on_map(thandle_t h, void** base, toff_t* size) {
    auto* m = static_cast<Memory*>(h);
    *base = const_cast<std::uint8_t*>(m->bytes.data());
    *size = m->bytes.size();
    return 1;
}

void on_unmap(thandle_t, void*, toff_t) {}

int on_error(TIFF*, void* user, const char*, const char* fmt, va_list ap) {
    auto* m = static_cast<Memory*>(user);
    char buf[512];
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    m->error = buf;
    return 1;
}

int on_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct Closer {
    void operator()(TIFF* t) const { TIFFClose(t); }
};

std::string failure(const Memory& m, const char* fallback) {
    return m.error.empty() ? std::string(fallback) : m.error;
}

// How the direct reader places one file sample.
struct Layout {
    std::uint32_t width = 0, height = 0;
    std::uint16_t spp = 1, bits = 8, colours = 1;
    int alpha = -1;  // sample index of alpha, or −1
    bool white_is_zero = false, planes = false;
};

template <class T>
float colour_of(T v, bool white_is_zero, bool linear) {
    if constexpr (std::is_same_v<T, float>) {
        return white_is_zero ? 1.0f - v : v;
    } else {
        constexpr bool eight = std::is_same_v<T, std::uint8_t>;
        constexpr T top = eight ? 255 : 65535;
        const T code = white_is_zero ? static_cast<T>(top - v) : v;
        if (linear) return (eight ? linear8_table() : linear16_table())[code];
        return static_cast<float>(code) / (eight ? 255.0f : 65535.0f);
    }
}

template <class T>
float alpha_of(T v) {
    if constexpr (std::is_same_v<T, float>)
        return v;
    else
        return static_cast<float>(v) / (std::is_same_v<T, std::uint8_t> ? 255.0f : 65535.0f);
}

// Places the samples of one decoded strip or tile: `rows` × `cols` pixels
// at (x0, y0), `stride` samples a row, holding sample `plane` alone when
// the file keeps planes, else every sample.
template <class T>
void place(LinearImage& image, const Layout& l, const T* chunk, std::size_t x0, std::size_t y0,
           std::size_t cols, std::size_t rows, std::size_t stride, int plane, bool linear) {
    const std::size_t per_pixel = l.planes ? 1 : l.spp;
    const std::size_t w = std::min<std::size_t>(cols, l.width - x0);
    const std::size_t h = std::min<std::size_t>(rows, l.height - y0);
    // Opaque unless the file has alpha; set with the first plane's samples.
    const bool opaque = l.alpha < 0 && plane == 0;
    for (std::size_t r = 0; r < h; ++r) {
        const T* src = chunk + r * stride;
        float* dst = image.pixels.data() + ((y0 + r) * l.width + x0) * 4;
        for (std::size_t c = 0; c < w; ++c, src += per_pixel, dst += 4) {
            if (opaque) dst[3] = 1.0f;
            for (std::size_t k = 0; k < per_pixel; ++k) {
                const int s = l.planes ? plane : static_cast<int>(k);
                if (s < l.colours) {
                    const float v = colour_of(src[k], l.white_is_zero, linear);
                    if (l.colours == 1)
                        dst[0] = dst[1] = dst[2] = v;
                    else
                        dst[s] = v;
                } else if (s == l.alpha) {
                    dst[3] = alpha_of(src[k]);
                }
            }
        }
    }
}

// The tile or strip of the direct reader: its size, and its rows and
// columns (a strip is the picture's width).
struct Chunk {
    std::uint64_t bytes = 0;
    std::uint32_t width = 0, rows = 0;
};

// Checked before anything is allocated: a tile may be no larger than the
// picture rounded up to the tile multiple of 16, a strip no taller than the
// picture, so a directory cannot claim buffers beyond the picture it holds.
std::expected<Chunk, std::string> chunk_of(TIFF* tif, Memory& m, const Layout& l, bool tiled) {
    Chunk c;
    if (tiled) {
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &c.width);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &c.rows);
        const auto round_up = [](std::uint64_t v) { return (v + 15) / 16 * 16; };
        if (c.width == 0 || c.rows == 0 || c.width > round_up(l.width) ||
            c.rows > round_up(l.height))
            return std::unexpected(std::string("invalid TIFF tile size"));
    } else {
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &c.rows);
        if (c.rows == 0 || c.rows > l.height) c.rows = l.height;
        c.width = l.width;
    }
    m.error.clear();
    const tmsize_t size = tiled ? TIFFTileSize(tif) : TIFFStripSize(tif);
    if (size <= 0) return std::unexpected(failure(m, "invalid TIFF strip or tile size"));
    c.bytes = static_cast<std::uint64_t>(size);
    return c;
}

template <class T>
std::expected<void, std::string> read_direct(TIFF* tif, Memory& m, LinearImage& image,
                                             const Layout& l, const Chunk& chunk, bool linear) {
    const bool tiled = TIFFIsTiled(tif);
    const int planes = l.planes ? l.spp : 1;
    const std::size_t per_pixel = l.planes ? 1 : l.spp;
    const std::size_t stride = std::size_t{chunk.width} * per_pixel;
    // Every sample placed comes from what the call decoded: a chunk that
    // decodes short is refused rather than placed over unset samples.
    if (std::uint64_t{chunk.rows} * stride * sizeof(T) > chunk.bytes)
        return std::unexpected(
            std::string(tiled ? "invalid TIFF tile size" : "invalid TIFF strip size"));
    auto buffer = big::uninitialised<T>((chunk.bytes + sizeof(T) - 1) / sizeof(T));
    const auto size = static_cast<tmsize_t>(chunk.bytes);
    for (int p = 0; p < planes; ++p)
        for (std::uint32_t y = 0; y < l.height; y += chunk.rows) {
            const std::size_t rows = std::min<std::size_t>(chunk.rows, l.height - y);
            const auto needed = static_cast<tmsize_t>(rows * stride * sizeof(T));
            for (std::uint32_t x = 0; x < l.width; x += chunk.width) {
                m.error.clear();
                const tmsize_t got =
                    tiled ? TIFFReadEncodedTile(
                                tif, TIFFComputeTile(tif, x, y, 0, static_cast<tsample_t>(p)),
                                buffer.data(), size)
                          : TIFFReadEncodedStrip(
                                tif, TIFFComputeStrip(tif, y, static_cast<tsample_t>(p)),
                                buffer.data(), size);
                if (got < 0)
                    return std::unexpected(failure(
                        m, tiled ? "could not read a TIFF tile" : "could not read a TIFF strip"));
                if (got < needed)
                    return std::unexpected(std::string(tiled ? "premature end of a TIFF tile"
                                                             : "premature end of a TIFF strip"));
                place(image, l, buffer.data(), x, y, chunk.width, rows, stride, p, linear);
            }
        }
    return {};
}

// Every other kind: libtiff's RGBA reader, with the orientation left to us.
// It stops at the first damaged strip or tile.
std::expected<void, std::string> read_rgba(TIFF* tif, Memory& m, LinearImage& image, bool linear) {
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    auto raster = big::uninitialised<std::uint32_t>(std::size_t{image.width} * image.height);
    m.error.clear();
    if (!TIFFReadRGBAImageOriented(tif, image.width, image.height, raster.data(),
                                   ORIENTATION_TOPLEFT, 1))
        return std::unexpected(failure(m, "could not read the TIFF image"));
    parallel::rows(image.height, [&](std::size_t y) {
        const std::uint32_t* src = raster.data() + y * image.width;
        float* dst = image.pixels.data() + y * image.width * 4;
        for (std::size_t x = 0; x < image.width; ++x) {
            const std::uint8_t px[4] = {static_cast<std::uint8_t>(TIFFGetR(src[x])),
                                        static_cast<std::uint8_t>(TIFFGetG(src[x])),
                                        static_cast<std::uint8_t>(TIFFGetB(src[x])),
                                        static_cast<std::uint8_t>(TIFFGetA(src[x]))};
            put_row_u8(dst + x * 4, px, 1, 4, linear);
        }
    });
    return {};
}

}  // namespace

std::expected<Decoded, std::string> decode_tiff(std::span<const std::uint8_t> bytes, bool linear) {
    Memory m;
    m.bytes = bytes;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, on_error, &m);
    TIFFOpenOptionsSetWarningHandlerExtR(options, on_warning, &m);
    std::unique_ptr<TIFF, Closer> tif(TIFFClientOpenExt("photo", "r", &m, on_read, on_write,
                                                        on_seek, on_close, on_size, on_map,
                                                        on_unmap, options));
    TIFFOpenOptionsFree(options);
    if (!tif) return std::unexpected(failure(m, "not a TIFF file"));

    Layout l;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &l.width);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &l.height);
    if (auto refused = refuse_size(l.width, l.height)) return std::unexpected(std::move(*refused));
    std::uint16_t format = SAMPLEFORMAT_UINT, photometric = 0xFFFF, planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &l.spp);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &l.bits);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric);
    l.planes = planar == PLANARCONFIG_SEPARATE;
    // A lying sample count would size the strip buffers far beyond the picture.
    if (l.spp == 0 || l.spp > kMaxSamples)
        return std::unexpected(fmt::format("unsupported TIFF with {} samples per pixel", l.spp));

    Decoded out;
    if (std::uint16_t o = 0; TIFFGetField(tif.get(), TIFFTAG_ORIENTATION, &o) && o >= 1 && o <= 8)
        out.orientation = static_cast<std::uint8_t>(o);

    const bool grey =
        photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    l.colours = grey ? 1 : 3;
    l.white_is_zero = photometric == PHOTOMETRIC_MINISWHITE;
    bool associated = false;
    std::uint16_t extra_count = 0;
    std::uint16_t* extra = nullptr;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_EXTRASAMPLES, &extra_count, &extra);
    if (l.spp > l.colours && extra_count > 0 && extra &&
        (extra[0] == EXTRASAMPLE_ASSOCALPHA || extra[0] == EXTRASAMPLE_UNASSALPHA)) {
        l.alpha = l.colours;
        associated = extra[0] == EXTRASAMPLE_ASSOCALPHA;
    }
    const bool integer = format == SAMPLEFORMAT_UINT && (l.bits == 8 || l.bits == 16);
    const bool floating = format == SAMPLEFORMAT_IEEEFP && l.bits == 32;
    const bool direct =
        (grey || photometric == PHOTOMETRIC_RGB) && l.spp >= l.colours && (integer || floating);

    // Everything that can refuse the file is asked before the picture is
    // allocated.
    const std::uint64_t turned = turn_bytes(l.width, l.height, out.orientation);
    std::expected<Chunk, std::string> chunk;
    if (!direct) {
        if (format == SAMPLEFORMAT_IEEEFP)
            return std::unexpected(
                fmt::format("unsupported TIFF float samples of {} bits", l.bits));
        char message[1024] = {};
        if (!TIFFRGBAImageOK(tif.get(), message)) return std::unexpected(std::string(message));
        if (TIFFIsTiled(tif.get()))
            if (auto tile = chunk_of(tif.get(), m, l, true); !tile)
                return std::unexpected(std::move(tile.error()));
        // libtiff's raster of four bytes a pixel.
        if (auto refused =
                refuse_size(l.width, l.height, std::uint64_t{l.width} * l.height * 4 + turned))
            return std::unexpected(std::move(*refused));
    } else {
        chunk = chunk_of(tif.get(), m, l, TIFFIsTiled(tif.get()));
        if (!chunk) return std::unexpected(std::move(chunk.error()));
        if (auto refused = refuse_size(l.width, l.height, chunk->bytes + turned))
            return std::unexpected(std::move(*refused));
    }

    // Written strip by strip (or tile by tile) as they decode.
    out.image = LinearImage::uninitialised(l.width, l.height);
    std::expected<void, std::string> read;
    if (!direct) {
        read = read_rgba(tif.get(), m, out.image, linear);
    } else {
        // Premultiplied colour is divided out before the curve.
        const bool curve = linear && !associated;
        if (floating)
            read = read_direct<float>(tif.get(), m, out.image, l, *chunk, false);
        else if (l.bits == 8)
            read = read_direct<std::uint8_t>(tif.get(), m, out.image, l, *chunk, curve);
        else
            read = read_direct<std::uint16_t>(tif.get(), m, out.image, l, *chunk, curve);
        if (read && associated) {
            for (std::size_t i = 0; i < out.image.pixels.size(); i += 4) {
                float* p = out.image.pixels.data() + i;
                for (int c = 0; c < 3; ++c) {
                    if (p[3] > 0) p[c] = floating ? p[c] / p[3] : std::min(p[c] / p[3], 1.0f);
                    if (linear && !floating) p[c] = color::srgb_decode(p[c]);
                }
            }
        }
    }
    if (!read) return std::unexpected(std::move(read.error()));
    out.floating = direct && floating;
    return out;
}

}  // namespace orvan::codecs
