/*
 * Packs what one call of the RAW reader gave into a flat run of bytes, and turns such bytes back
 * into an `Answer` after checking them. The writing functions begin with `started` and append
 * fields through `Out`; `read` takes them back through `In` in the same order and with the same
 * types, since the bytes carry no field names. A change to one side therefore needs the same
 * change on the other. Decoded pictures differ from the other kinds: their samples sit at the
 * fixed place `kSamplesAt`, outside `Out`, and `read` hands them back as a view instead of a copy.
 */
#include "answer.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "support/check.h"
#include "support/utf8.h"
#include "support/whole_file.h"

namespace orvan::raw_answer {
namespace {

constexpr std::uint32_t kMagic = 0x5257524F;  // "ORWR" read as little-endian bytes
// Matches the 48 × 48 colour table of `adapter::Levels`, and keeps the pattern `get_picture`
// allocates to at most 2304 codes.
constexpr std::uint32_t kMaxCfaSide = 48;

// Appends plain values and length-prefixed byte runs.
struct Out {
    std::vector<std::uint8_t> bytes;

    // The argument's type alone decides how many bytes are written, with no padding between
    // values, so `get` must name a type of the same size.
    template <class T>
    void put(T v) {
        static_assert(std::is_trivially_copyable_v<T>);
        const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
        bytes.insert(bytes.end(), p, p + sizeof v);
    }
    void put_run(std::span<const std::uint8_t> run) {
        put<std::uint64_t>(run.size());
        bytes.insert(bytes.end(), run.begin(), run.end());
    }
    // The leading byte keeps an absent text apart from an empty one: absent takes 1 byte, empty
    // takes 9 (the flag and a 64-bit length of 0).
    void put_text(const std::optional<std::string>& text) {
        put<std::uint8_t>(text.has_value());
        if (text) put_run({reinterpret_cast<const std::uint8_t*>(text->data()), text->size()});
    }
};

// Reads them back; any read past the end, or a value out of its range,
// makes the whole answer damaged.
struct In {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
    // Once false it stays false, so callers may read several fields and test it once at the end.
    bool ok = true;

    template <class T>
    T get() {
        T v{};
        // `at` never passes the end, so the subtraction cannot wrap. A failed read gives a zero
        // value and leaves `at` where it was.
        if (!ok || bytes.size() - at < sizeof v) {
            ok = false;
            return v;
        }
        // Copied rather than cast, because one-byte flags and texts leave later fields at
        // unaligned positions.
        std::memcpy(&v, bytes.data() + at, sizeof v);
        at += sizeof v;
        return v;
    }
    std::span<const std::uint8_t> get_run(std::uint64_t max) {
        const auto n = get<std::uint64_t>();
        // The length is compared with what remains, not added to `at` first, as a huge `n` could
        // wrap the sum and seem to fit.
        if (!ok || n > max || n > bytes.size() - at) {
            ok = false;
            return {};
        }
        const auto run = bytes.subspan(at, static_cast<std::size_t>(n));
        at += static_cast<std::size_t>(n);
        return run;
    }
    // A UTF-8 text of at most `max` bytes.
    std::string get_text(std::uint64_t max) {
        const auto run = get_run(max);
        std::string text(run.begin(), run.end());
        if (!utf8::valid(text)) ok = false;
        return text;
    }
    std::optional<std::string> get_optional_text(std::uint64_t max) {
        const auto present = get<std::uint8_t>();
        if (present > 1) ok = false;
        if (present != 1) return std::nullopt;
        return get_text(max);
    }
    // The argument is evaluated before `ok` is read, so a `get` that fails inside the condition
    // counts too.
    void require(bool condition) { ok = ok && condition; }
};

Out started(Kind kind) {
    Out out;
    out.put(kMagic);
    out.put(kind);
    return out;
}

// The header of a decoded picture, samples excluded.
void put_picture(Out& out, const RawData& p) {
    out.put(p.width);
    out.put(p.height);
    std::uint32_t layout = 0, channels = 1, cfa_width = 0, cfa_height = 0;
    const CfaPattern* pattern = nullptr;
    if (const auto* cfa = std::get_if<SensorLayout::Cfa>(&p.layout.kind)) {
        pattern = &cfa->pattern;
        cfa_width = static_cast<std::uint32_t>(pattern->width);
        cfa_height = static_cast<std::uint32_t>(pattern->height);
    } else if (const auto* ch = std::get_if<SensorLayout::Channels>(&p.layout.kind)) {
        layout = 1, channels = ch->count;
    } else {
        layout = 2;
    }
    out.put(layout);
    out.put(channels);
    out.put(cfa_width);
    out.put(cfa_height);
    // The codes go out without a length of their own; the reader takes width × height of them, so
    // a 2 × 2 pattern must hold exactly 4.
    if (pattern) out.bytes.insert(out.bytes.end(), pattern->codes.begin(), pattern->codes.end());
    for (float m : p.camera_multipliers) out.put(m);
    for (float m : p.daylight_multipliers) out.put(m);
    out.put(p.colors);
    for (const auto& row : p.camera_to_srgb)
        for (float m : row) out.put(m);
    out.put(p.orientation);
}

std::optional<RawData> get_picture(In& in) {
    RawData p;
    p.width = in.get<std::uint32_t>();
    p.height = in.get<std::uint32_t>();
    const auto layout = in.get<std::uint32_t>();
    const auto channels = in.get<std::uint32_t>();
    const auto cfa_width = in.get<std::uint32_t>();
    const auto cfa_height = in.get<std::uint32_t>();
    in.require(p.width >= 1 && p.height >= 1 &&
               std::uint64_t{p.width} * p.height <= raw::kMaxPixels);
    switch (layout) {
        case 0: {
            in.require(cfa_width >= 1 && cfa_width <= kMaxCfaSide && cfa_height >= 1 &&
                       cfa_height <= kMaxCfaSide && channels == 1);
            // Leaves before the allocation below, whose size is only bounded once both sides have
            // passed the check.
            if (!in.ok) return std::nullopt;
            CfaPattern pattern{cfa_width, cfa_height,
                               std::vector<std::uint8_t>(cfa_width * cfa_height)};
            for (auto& code : pattern.codes) {
                code = in.get<std::uint8_t>();
                in.require(code <= 3);
            }
            p.layout.kind = SensorLayout::Cfa{std::move(pattern)};
            break;
        }
        case 1:
            in.require(channels >= 1 && channels <= 4 && cfa_width == 0 && cfa_height == 0);
            p.layout.kind = SensorLayout::Channels{channels};
            break;
        case 2:
            in.require(channels == 1 && cfa_width == 0 && cfa_height == 0);
            p.layout.kind = SensorLayout::Mono{};
            break;
        default:
            // The reads after the switch still run but give zeros, and the test of `ok` at the end
            // refuses the picture.
            in.require(false);
    }
    for (float& m : p.camera_multipliers) m = in.get<float>();
    for (float& m : p.daylight_multipliers) m = in.get<float>();
    p.colors = in.get<std::uint32_t>();
    for (auto& row : p.camera_to_srgb)
        for (float& m : row) m = in.get<float>();
    p.orientation = in.get<std::uint8_t>();
    in.require(p.orientation >= 1 && p.orientation <= 8);
    if (!in.ok) return std::nullopt;
    return p;
}

}  // namespace

// Widened to 64 bits before multiplying. For example, 6000 × 4000 at one sample per pixel gives
// 32768 + 48,000,000 = 48,032,768 bytes.
std::uint64_t decoded_size(const RawData& picture) {
    return kSamplesAt + std::uint64_t{picture.width} * picture.height *
                            picture.layout.samples_per_pixel() * sizeof(std::uint16_t);
}

void write_decoded_header(const RawData& picture, const adapter::Levels& levels,
                          std::span<std::uint8_t> answer) {
    Out out = started(Kind::Decoded);
    put_picture(out, picture);
    out.put(levels);
    // `Levels` alone takes 18,756 bytes of the 32,768 before the samples, so enlarging its tables
    // can make this check fail.
    check(out.bytes.size() <= kSamplesAt && answer.size() >= kSamplesAt,
          "a RAW answer's header fits before its samples");
    std::memcpy(answer.data(), out.bytes.data(), out.bytes.size());
}

// `text[n]` is the first byte left out; while it continues a UTF-8 character, the cut moves back.
// With a two-byte character at 4095 and 4096, `n` goes from 4096 to 4095 and the whole character
// is dropped. Half a character would make `get_text` refuse the answer.
std::vector<std::uint8_t> failed(std::string_view text) {
    Out out = started(Kind::Failed);
    // Cut between characters when it must be cut.
    std::size_t n = std::min(text.size(), kMaxText);
    while (n < text.size() && n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    out.put_run({reinterpret_cast<const std::uint8_t*>(text.data()), n});
    // A member of a local is not moved implicitly, so without `std::move` the bytes would be
    // copied.
    return std::move(out.bytes);
}

std::vector<std::uint8_t> preview(const RawPreview& p) {
    Out out = started(Kind::Preview);
    out.put(p.orientation);
    out.put_run(p.jpeg);
    return std::move(out.bytes);
}

std::vector<std::uint8_t> metadata(const RawMetadata& m) {
    Out out = started(Kind::Metadata);
    out.put<std::uint8_t>(m.gps.has_value());
    // The three GPS values are written even when there are none, so the record keeps one shape and
    // the flag alone says whether they count.
    const RawGps gps = m.gps.value_or(RawGps{});
    out.put(gps.latitude);
    out.put(gps.longitude);
    out.put(gps.altitude);
    for (const auto* text : {&m.make, &m.model, &m.lens, &m.artist, &m.date_time})
        out.put_text(*text);
    for (float v : {m.iso, m.exposure_time, m.f_number, m.focal_length, m.focal_length_35mm})
        out.put(v);
    return std::move(out.bytes);
}

std::vector<std::uint8_t> nothing() { return std::move(started(Kind::Nothing).bytes); }

std::optional<Answer> read(std::span<const std::uint8_t> bytes) {
    In in{bytes};
    Answer a;
    in.require(in.get<std::uint32_t>() == kMagic);
    // May hold a number that names no kind; the switch's default refuses it.
    a.kind = in.get<Kind>();
    if (!in.ok) return std::nullopt;
    switch (a.kind) {
        case Kind::Decoded: {
            auto picture = get_picture(in);
            if (!picture) return std::nullopt;
            a.levels = in.get<adapter::Levels>();
            const std::size_t spp = picture->layout.samples_per_pixel();
            const std::int32_t layout =
                std::holds_alternative<SensorLayout::Cfa>(picture->layout.kind)        ? 0
                : std::holds_alternative<SensorLayout::Channels>(picture->layout.kind) ? 1
                                                                                       : 2;
            // The levels must describe this picture: the normalisation reads
            // rows of its width and samples.
            in.require(a.levels.width == picture->width && a.levels.samples_per_pixel == spp &&
                       a.levels.layout == layout);
            // A header running past `kSamplesAt` would overlap the samples. A shorter one is
            // normal, and the gap after it is not looked at.
            if (!in.ok || in.at > kSamplesAt) return std::nullopt;
            const std::uint64_t samples = std::uint64_t{picture->width} * picture->height * spp;
            // The size test comes first so that the subtraction cannot wrap. The length must match
            // exactly, which stands in for the end-of-record check the other kinds get below.
            if (bytes.size() < kSamplesAt ||
                bytes.size() - kSamplesAt != samples * sizeof(std::uint16_t))
                return std::nullopt;
            // Points into `bytes`, which must outlive the answer and start at an address aligned
            // for 16-bit values.
            a.sensor = {reinterpret_cast<const std::uint16_t*>(bytes.data() + kSamplesAt),
                        static_cast<std::size_t>(samples)};
            a.picture = std::move(*picture);
            return a;
        }
        case Kind::Failed:
            a.text = in.get_text(kMaxText);
            break;
        case Kind::Preview: {
            a.preview.orientation = in.get<Orientation>();
            // Codes here run from 0 to 7, unlike the 1 to 8 of a decoded picture's orientation.
            in.require(a.preview.orientation <= 7);
            // A preview is part of a file read whole.
            const auto jpeg = in.get_run(files::kMaxWholeFile);
            a.preview.jpeg.assign(jpeg.begin(), jpeg.end());
            break;
        }
        case Kind::Metadata: {
            const auto has_gps = in.get<std::uint8_t>();
            in.require(has_gps <= 1);
            RawGps gps;
            gps.latitude = in.get<double>();
            gps.longitude = in.get<double>();
            gps.altitude = in.get<double>();
            if (has_gps == 1) a.metadata.gps = gps;
            RawMetadata& m = a.metadata;
            for (auto* text : {&m.make, &m.model, &m.lens, &m.artist, &m.date_time})
                *text = in.get_optional_text(kMaxText);
            for (float* v :
                 {&m.iso, &m.exposure_time, &m.f_number, &m.focal_length, &m.focal_length_35mm})
                *v = in.get<float>();
            break;
        }
        case Kind::Nothing:
            break;
        default:
            return std::nullopt;
    }
    // Nothing may follow a record.
    if (!in.ok || in.at != bytes.size()) return std::nullopt;
    return a;
}

}  // namespace orvan::raw_answer
