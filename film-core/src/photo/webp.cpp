// WebP through libwebp, from memory; the EXIF chunk through its demuxer.

#include <webp/decode.h>
#include <webp/demux.h>

#include "parallel.h"
#include "photo/codecs.h"
#include "photo/exif.h"

namespace orvan::codecs {
namespace {

// Decodes a still WebP held in memory into a LinearImage and an orientation. decode_webp reads the
// header first and turns away animations and empty sizes, then calls webp_exif for the
// orientation, which the size check needs before the pixel buffers are allocated. The pixels are
// decoded as 8-bit RGBA and converted in parallel. Failures come back as short texts, those of the
// header through status_text.
const char* status_text(VP8StatusCode s) {
    switch (s) {
        case VP8_STATUS_OUT_OF_MEMORY:
            return "out of memory";
        case VP8_STATUS_INVALID_PARAM:
            return "invalid WebP parameter";
        case VP8_STATUS_BITSTREAM_ERROR:
            return "invalid WebP bitstream";
        case VP8_STATUS_UNSUPPORTED_FEATURE:
            return "unsupported WebP feature";
        case VP8_STATUS_SUSPENDED:
            return "WebP decoding suspended";
        case VP8_STATUS_USER_ABORT:
            return "WebP decoding aborted";
        case VP8_STATUS_NOT_ENOUGH_DATA:
            return "premature end of WebP file";
        default:
            return "WebP decoding failed";
    }
}

}  // namespace

// Gives nullopt both when the container cannot be parsed and when it has no EXIF chunk, so
// decode_webp then keeps the default orientation.
std::optional<std::vector<std::uint8_t>> webp_exif(std::span<const std::uint8_t> bytes) {
    const WebPData data{bytes.data(), bytes.size()};
    WebPDemuxer* demux = WebPDemux(&data);
    if (!demux) return std::nullopt;
    std::optional<std::vector<std::uint8_t>> out;
    WebPChunkIterator it;
    if (WebPDemuxGetChunk(demux, "EXIF", 1, &it)) {
        // Copied because the chunk points into the caller's bytes, and the result may outlive
        // them.
        out.emplace(it.chunk.bytes, it.chunk.bytes + it.chunk.size);
        WebPDemuxReleaseChunkIterator(&it);
    }
    WebPDemuxDelete(demux);
    return out;
}

std::expected<Decoded, std::string> decode_webp(std::span<const std::uint8_t> bytes, bool linear) {
    WebPBitstreamFeatures features;
    if (const auto s = WebPGetFeatures(bytes.data(), bytes.size(), &features); s != VP8_STATUS_OK)
        return std::unexpected(std::string(status_text(s)));
    if (features.has_animation)
        return std::unexpected(std::string("animated WebP is not supported"));
    if (features.width <= 0 || features.height <= 0)
        return std::unexpected(std::string("image has no pixels"));
    const auto w = static_cast<std::uint32_t>(features.width);
    const auto h = static_cast<std::uint32_t>(features.height);
    Decoded out;
    if (const auto block = webp_exif(bytes)) out.orientation = exif::orientation(*block);
    // Widened before multiplying so the product is not cut to 32 bits; 4000 x 3000 gives
    // 48,000,000 samples, one byte each.
    const std::uint64_t samples = std::uint64_t{w} * h * 4;
    if (auto refused = refuse_size(w, h, samples + turn_bytes(w, h, out.orientation)))
        return std::unexpected(std::move(*refused));
    // The decoder writes every sample or fails.
    auto rgba = big::uninitialised<std::uint8_t>(samples);
    // This call reports failure only as null, without a status code, hence the fixed text.
    if (!WebPDecodeRGBAInto(bytes.data(), bytes.size(), rgba.data(), rgba.size(),
                            static_cast<int>(w * 4)))
        return std::unexpected(std::string("invalid WebP bitstream"));
    out.image = LinearImage::uninitialised(w, h);
    // Without alpha the decoder's 255 gives exactly 1.
    parallel::chunks(h, 16, [&](std::size_t begin, std::size_t end) {
        // Rows are packed without padding, so one offset serves both buffers: at width 100, row 16
        // starts at sample 6400.
        put_row_u8(out.image.pixels.data() + begin * w * 4, rgba.data() + begin * w * 4,
                   (end - begin) * w, 4, linear);
    });
    return out;
}

}  // namespace orvan::codecs
