/*
 * Opens photos at full size or as thumbnails, and reads their capture information. The lower-cased
 * extension picks the road: ordinary files are read whole and handed to a codec, RAW files are
 * decoded, demosaiced and colour-converted. Both full-size roads end in linear light and turned
 * upright. A thumbnail tries the RAW preview first and falls back to the full load. Load failures
 * come back as LoadError values, while the information readers return nothing instead.
 */
#include "photo/photo.h"

#include <array>
#include <new>

#include "color.h"
#include "demosaic/demosaic.h"
#include "parallel.h"
#include "photo/codecs.h"
#include "photo/exif.h"
#include "photo/raw.h"
#include "support/numeric.h"
#include "support/utf8.h"
#include "support/whole_file.h"

namespace orvan {
namespace photo {

std::string extension_of(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    const auto dot = name.rfind('.');
    // ".jpg" has its only dot at 0 and gives no extension; "a.b.JPG" gives "jpg", and "photo."
    // gives an empty one too.
    if (dot == std::string::npos || dot == 0) return {};
    std::string ext = name.substr(dot + 1);
    if (!utf8::valid(ext)) return {};
    // Bytes of multi-byte UTF-8 characters lie outside A to Z, so they pass through unchanged.
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

// The comparison is exact: "JPG" would come out Unsupported, so callers pass the result of
// extension_of.
Road road_of(std::string_view e) noexcept {
    static constexpr std::array<std::string_view, 6> ordinary = {"jpeg", "webp", "tiff",
                                                                 "jpg",  "png",  "tif"};
    static constexpr std::array<std::string_view, 25> raw = {
        "dng", "arw", "raf", "cr2", "cr3", "crw", "nef", "nrw", "orf", "rw2", "srf", "sr2", "pef",
        "srw", "rwl", "raw", "3fr", "fff", "iiq", "mrw", "erf", "kdc", "dcr", "mef", "mos"};
    for (auto o : ordinary)
        if (e == o) return Road::Ordinary;
    for (auto r : raw)
        if (e == r) return Road::Raw;
    return Road::Unsupported;
}

}  // namespace photo

namespace {

// An ordinary photo, decoded (linear when asked) but not yet turned.
std::expected<codecs::Decoded, LoadError> decode_ordinary(const std::filesystem::path& path,
                                                          const std::string& ext, bool linear) {
    auto bytes = files::read_whole(path);
    if (!bytes) return std::unexpected(LoadError::io(std::move(bytes.error())));
    // The content outranks the name: a PNG saved as .jpg decodes as PNG. The extension decides
    // when the bytes are not recognised.
    auto format = codecs::sniff(*bytes);
    if (!format) format = codecs::format_of_extension(ext);
    if (!format) return std::unexpected(LoadError::decode("unknown image format"));
    auto decoded = codecs::decode(*bytes, *format, linear);
    if (!decoded) return std::unexpected(LoadError::decode(std::move(decoded.error())));
    return std::move(*decoded);
}

// R, G, B through the camera matrix (column by column), skipped for the
// identity.
void apply_matrix(LinearImage& image, const std::array<float, 9>& m) {
    // m[0] to m[2] are what red adds to the three outputs, m[3] to m[5] green's share, m[6] to
    // m[8] blue's. The fourth float of each pixel is left alone.
    static constexpr std::array<float, 9> identity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    if (m == identity) return;
    parallel::chunks(image.pixel_count(), 16384, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            float* p = image.pixels.data() + i * 4;
            // Copied first because p[0] is overwritten before the next two sums need the old red.
            const float r = p[0], g = p[1], b = p[2];
            p[0] = m[0] * r + m[3] * g + m[6] * b;
            p[1] = m[1] * r + m[4] * g + m[7] * b;
            p[2] = m[2] * r + m[5] * g + m[8] * b;
        }
    });
}

std::expected<LinearImage, LoadError> load_raw(const std::filesystem::path& path) {
    auto raw = raw::decode(path);
    if (!raw) return std::unexpected(std::move(raw.error()));
    // Matrix and orientation are taken out here because the next step moves the whole RAW image
    // away.
    const std::array<float, 9> matrix = raw->camera_to_srgb;
    const Orientation orientation = raw->orientation;
    LinearImage image = demosaic::demosaic(std::move(*raw));
    apply_matrix(image, matrix);
    return LinearImage::oriented(std::move(image), orientation);
}

// A RAW file's embedded preview fitted into size × size, when it decodes.
std::optional<LinearImage> raw_thumbnail(const std::filesystem::path& path, std::uint32_t size) {
    const auto preview = raw::preview(path);
    if (!preview) return std::nullopt;
    // Not linear: the preview is shrunk in its encoded values and made linear afterwards, when
    // there are fewer pixels to convert.
    auto decoded = codecs::decode_jpeg(preview->jpeg, false);
    if (!decoded) return std::nullopt;
    const LinearImage& full = decoded->image;
    // The tighter side sets the scale. For a 1620 × 1080 preview and size 256 it is 256 / 1620,
    // giving 256 × 171.
    const double scale =
        std::min(static_cast<double>(size) / full.width, static_cast<double>(size) / full.height);
    const auto side = [&](std::uint32_t n) {
        // A very long, thin preview could round to zero: 5000 × 10 at size 100 makes the short
        // side 0.2, which is raised to 1.
        return std::max<std::uint32_t>(numeric::saturate<std::uint32_t>(std::round(n * scale)), 1u);
    };
    // Never larger than the preview itself: area averaging only shrinks.
    LinearImage fit = codecs::box_fit(full, std::min(side(full.width), full.width),
                                      std::min(side(full.height), full.height));
    for (std::size_t i = 0; i < fit.pixels.size(); i += 4)
        for (int c = 0; c < 3; ++c) fit.pixels[i + c] = color::srgb_decode(fit.pixels[i + c]);
    // Turning last is fine for the fit: the box is square, so swapping width and height keeps the
    // image inside it.
    return LinearImage::oriented(std::move(fit), preview->orientation);
}

std::optional<PhotoInfo> info_of_raw(const std::filesystem::path& path) {
    const auto meta = raw::metadata(path);
    if (!meta) return std::nullopt;
    PhotoInfo info;
    // Zero, negative, infinite and NaN values count as not recorded; NaN fails the v > 0 test.
    const auto known = [](float v) -> std::optional<double> {
        if (v > 0 && std::isfinite(v)) return static_cast<double>(v);
        return std::nullopt;
    };
    info.exposure_time = known(meta->exposure_time);
    info.f_number = known(meta->f_number);
    info.focal_length = known(meta->focal_length);
    info.focal_length_35mm = known(meta->focal_length_35mm);
    if (meta->iso > 0 && std::isfinite(meta->iso))
        info.iso = numeric::saturate<std::uint32_t>(std::round(static_cast<double>(meta->iso)));
    if (meta->gps)
        info.gps = GpsPosition{meta->gps->latitude, meta->gps->longitude, meta->gps->altitude};
    info.make = meta->make;
    info.model = meta->model;
    info.lens = meta->lens;
    info.artist = meta->artist;
    info.date_time = meta->date_time;
    return info;
}

std::optional<PhotoInfo> info_of_ordinary(const std::filesystem::path& path,
                                          const std::string& ext) {
    const auto bytes = files::read_whole(path);
    if (!bytes) return std::nullopt;
    auto format = codecs::sniff(*bytes);
    if (!format) format = codecs::format_of_extension(ext);
    if (!format) return std::nullopt;
    // A block that is found settles the answer, even when parsing it yields nothing; the TIFF
    // fallback below is for files without one.
    if (const auto block = codecs::exif_block(*bytes, *format)) return exif::parse(*block);
    // A TIFF file is itself a TIFF block whose IFD0 is the image's directory.
    if (ext == "tif" || ext == "tiff") return exif::parse(*bytes);
    return std::nullopt;
}

}  // namespace

std::expected<LinearImage, LoadError> load_photo(const std::filesystem::path& path) {
    const std::string ext = photo::extension_of(path);
    const photo::Road road = photo::road_of(ext);
    if (road == photo::Road::Unsupported)
        return std::unexpected(LoadError::unsupported_extension(ext));
    try {
        // Both roads run inside the try, so running out of memory becomes an error of the matching
        // kind instead of an exception.
        if (road == photo::Road::Raw) return load_raw(path);
        auto decoded = decode_ordinary(path, ext, true);
        if (!decoded) return std::unexpected(std::move(decoded.error()));
        // A photo without a recorded orientation is treated as 1, which EXIF defines as already
        // upright.
        const Orientation code = raw::orientation_code(decoded->orientation.value_or(1));
        return LinearImage::oriented(std::move(decoded->image), code);
    } catch (const std::bad_alloc&) {
        // Nothing partial survives: the buffers are gone with the frames.
        return std::unexpected(road == photo::Road::Raw ? LoadError::raw("out of memory")
                                                        : LoadError::decode("out of memory"));
    }
}

std::expected<LinearImage, LoadError> load_thumbnail(const std::filesystem::path& path,
                                                     std::uint32_t size) {
    // Unknown extensions enter here too. When no preview comes out of such a file, load_photo
    // refuses it as unsupported.
    if (is_raw_file(path)) {
        try {
            if (auto thumb = raw_thumbnail(path, size)) return std::move(*thumb);
        } catch (const std::bad_alloc&) {
            // The full decode below reports what it can.
        }
    }
    auto image = load_photo(path);
    if (!image) return std::unexpected(std::move(image.error()));
    // load_photo's own handler does not cover the downscale, which allocates after that call has
    // returned.
    try {
        return image->downscale(size);
    } catch (const std::bad_alloc&) {
        return std::unexpected(LoadError::decode("out of memory"));
    }
}

bool is_raw_file(const std::filesystem::path& path) {
    // Compared against Ordinary rather than Raw, so Unsupported counts as RAW for the preview and
    // metadata attempts.
    return photo::road_of(photo::extension_of(path)) != photo::Road::Ordinary;
}

std::optional<PhotoInfo> PhotoInfo::read(const std::filesystem::path& path) {
    try {
        const std::string ext = photo::extension_of(path);
        auto info = is_raw_file(path) ? info_of_raw(path) : info_of_ordinary(path, ext);
        // Information with every field absent is reported as none, so callers need not test for
        // empty().
        if (!info || info->empty()) return std::nullopt;
        return info;
    } catch (const std::bad_alloc&) {
        // Running out of memory looks the same to the caller as a photo without information.
        return std::nullopt;
    }
}

}  // namespace orvan
