/*
 * Turns a look, with an optional film stock, into a short text code and back, and carries that
 * code in JPEG metadata. Encoding writes the look as TOML, drops the top-level settings that equal
 * their defaults, adds the film, then deflates and base64url-encodes the result; decoding undoes
 * these steps in reverse order and stops at the first failure, so a partly read recipe is not
 * returned. The search functions only locate a code by its prefix and characters, and leave it to
 * decoding to find out whether it is sound. The base64url functions at the end serve both
 * directions.
 */
#include "interchange/recipe.h"

#include <fmt/format.h>
#include <libdeflate.h>

#include <algorithm>
#include <memory>

#include "edit/settings/params_toml.h"
#include "film/stock_file.h"
#include "support/utf8.h"
#include "toml/toml_form.h"

namespace orvan {
namespace {

using toml_form::Kind;
using toml_form::Value;

// One message for three failures in decode: bad base64url, data that does not inflate within the
// limit, and a file name that is refused.
const std::string kDamaged = "the recipe code is damaged";

// Equality of TOML values as the recipe sees it: floats as numbers (a NaN
// equals nothing, -0 equals 0), everything else by kind and content.
bool same_value(const Value& a, const Value& b) {
    // The kind is compared before the value, so an integer 1 and a floating 1.0 differ. In encode
    // a mismatch only means that the setting stays in the code.
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case Kind::floating:
            return a.as_double() == b.as_double();
        case Kind::array: {
            const auto &x = a.elements(), &y = b.elements();
            if (x.size() != y.size()) return false;
            for (std::size_t i = 0; i < x.size(); ++i)
                if (!same_value(x[i], y[i])) return false;
            return true;
        }
        case Kind::table: {
            // Members are compared position by position, so two tables with the same keys in
            // another order count as different.
            const auto &x = a.members(), &y = b.members();
            if (x.size() != y.size()) return false;
            for (std::size_t i = 0; i < x.size(); ++i)
                if (x[i].key != y[i].key || !same_value(x[i].value, y[i].value)) return false;
            return true;
        }
        default:
            return a == b;
    }
}

std::expected<Value, std::string> table_of(std::string_view text) {
    auto doc = toml_form::parse(text);
    if (!doc) return std::unexpected(doc.error().text());
    return std::move(doc->root);
}

// The table of the default settings, read once.
const Value& default_settings() {
    // A function-local static is initialised on first use, even with several threads calling, and
    // the reference stays valid for later calls to encode.
    static const Value table = *table_of(params::edit_params_to_toml(EditParams::defaults()));
    return table;
}

// The handles come from a C library and must go back to its own free function. unique_ptr skips
// the deleter for a null handle, so the throw after a failed allocation is harmless.
struct CompressorFree {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
struct DecompressorFree {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

std::vector<std::uint8_t> deflate(std::string_view text) {
    const std::unique_ptr<libdeflate_compressor, CompressorFree> c(libdeflate_alloc_compressor(9));
    if (!c) throw std::bad_alloc();
    // libdeflate returns 0 when the output does not fit; sizing the buffer by its bound rules that
    // out, so the result is used as a length without a check.
    std::vector<std::uint8_t> out(libdeflate_deflate_compress_bound(c.get(), text.size()));
    const std::size_t n =
        libdeflate_deflate_compress(c.get(), text.data(), text.size(), out.data(), out.size());
    out.resize(n);  // the bound always suffices
    return out;
}

std::optional<std::string> inflate(std::span<const std::uint8_t> data) {
    const std::unique_ptr<libdeflate_decompressor, DecompressorFree> d(
        libdeflate_alloc_decompressor());
    if (!d) throw std::bad_alloc();
    // The whole limit is allocated up front and never grown, which caps the memory a tiny but
    // highly compressed code can claim.
    std::string out(recipe::kMaxInflated, '\0');
    // Passing a place for the real length matters: without one, libdeflate reports an error
    // whenever the output does not fill the buffer exactly.
    std::size_t n = 0;
    // More output than the buffer holds is "insufficient space": refused.
    if (libdeflate_deflate_decompress(d.get(), data.data(), data.size(), out.data(), out.size(),
                                      &n) != LIBDEFLATE_SUCCESS)
        return std::nullopt;
    out.resize(n);
    return out;
}

// Where the UTF-8 of a text first fails.
std::optional<std::size_t> invalid_utf8_at(std::string_view text) {
    // The step is the length of each decoded sequence, so the offset returned is where the first
    // bad sequence starts.
    for (std::size_t i = 0; i < text.size();) {
        const utf8::Sequence s = utf8::decode(text, i);
        if (!s.valid) return i;
        i += s.length;
    }
    return std::nullopt;
}

// Must accept the same characters as value_of below, or find_in_text would cut codes short or run
// past them.
bool is_code_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

}  // namespace

namespace recipe {

std::expected<std::string, std::string> encode(const RecipeContent& content) {
    auto text = content.look.to_toml();
    if (!text) return std::unexpected(std::move(text.error()));
    auto table = table_of(*text);
    if (!table) return std::unexpected(std::move(table.error()));
    const Value& defaults = default_settings();
    // Only top-level keys are weighed: a nested table with one changed value is kept whole. A key
    // that the defaults lack is kept too.
    std::erase_if(table->members(), [&](const toml_form::Member& m) {
        const Value* d = defaults.find(m.key);
        return d && same_value(*d, m.value);
    });
    // Added after the defaults are dropped, so the film is never compared with them.
    if (content.film) table->put("film", stock::serialize(*content.film));
    const std::vector<std::uint8_t> packed = deflate(toml_form::write_table(*table));
    return std::string(kPrefix) + base64url::encode(packed);
}

std::expected<RecipeContent, std::string> decode(std::string_view text) {
    text = utf8::trim(text);
    if (!text.starts_with(kPrefix) && !text.starts_with(kOldPrefix))
        return std::unexpected(std::string("not a Orvan recipe code"));
    // Cutting by the length of the new prefix also fits the old one, as both have seven
    // characters. A prefix of another length would need its own cut.
    const auto packed = base64url::decode(text.substr(kPrefix.size()));
    if (!packed) return std::unexpected(kDamaged);
    const auto toml = inflate(*packed);
    if (!toml) return std::unexpected(kDamaged);
    // The offset counts bytes of the inflated TOML, not characters of the code the user pasted.
    if (const auto at = invalid_utf8_at(*toml))
        return std::unexpected(fmt::format("invalid UTF-8 at byte {}", *at));
    auto table = table_of(*toml);
    if (!table) return std::unexpected(std::move(table.error()));

    RecipeContent out;
    if (auto film = table->take("film")) {
        auto stock = stock::deserialize_table(*film);
        if (!stock) return std::unexpected(fmt::format("film: {}", stock.error().text()));
        // Reading the stock and validating it are separate steps; only a reading error gets the
        // "film: " prefix.
        if (auto ok = stock::validate(*stock); !ok) return std::unexpected(std::move(ok.error()));
        out.film = std::move(*stock);
    }
    auto look = Look::from_toml(toml_form::write_table(*table));
    if (!look) return std::unexpected(std::move(look.error()));
    // A code names its stock and LUT by file name only; one that would
    // lead outside their folders is no code this program wrote.
    const std::filesystem::path folder = "folder";
    // Only the kind of each result is looked at, so the folder name is arbitrary.
    if (look->stock_path(folder).kind == LookFile::Kind::refused ||
        look->lut_path(folder).kind == LookFile::Kind::refused)
        return std::unexpected(kDamaged);
    out.look = std::move(*look);
    return out;
}

std::optional<std::string_view> find_in_text(std::string_view text) {
    const std::size_t a = text.find(kPrefix), b = text.find(kOldPrefix);
    // npos is the largest size_t, so the minimum picks whichever prefix was found, and is npos
    // only when both are absent.
    const std::size_t at = std::min(a, b);
    if (at == std::string_view::npos) return std::nullopt;
    std::size_t end = at + kPrefix.size();
    while (end < text.size() && is_code_char(text[end])) ++end;
    if (end == at + kPrefix.size()) return std::nullopt;
    // The view points into the caller's text and is valid only as long as that text is.
    return text.substr(at, end - at);
}

std::optional<std::string> find_in_jpeg(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8) return std::nullopt;
    std::size_t at = 2;
    // The subtraction cannot wrap: at starts within the data, and the length check below keeps
    // each step within it.
    while (bytes.size() - at >= 4) {
        if (bytes[at] != 0xFF) break;
        const std::uint8_t marker = bytes[at + 1];
        // 0xDA starts the scan; compressed image data follows it, which cannot be walked as
        // segments.
        if (marker == 0xDA) break;
        const std::size_t length = std::size_t{bytes[at + 2]} << 8 | bytes[at + 3];
        // The stored length counts its own two bytes but not the marker. With a length of 10 the
        // payload is 8 bytes, starting at at + 4, and the next marker is at at + 12.
        if (length < 2 || length > bytes.size() - at - 2) break;
        if (marker == 0xE1) {
            const auto* p = reinterpret_cast<const char*>(bytes.data() + at + 4);
            const std::string payload = utf8::lossy(std::string_view(p, length - 2));
            // The match is a view into payload, which dies with this pass, so it is copied out.
            if (const auto code = find_in_text(payload)) return std::string(*code);
        }
        at += 2 + length;
    }
    return std::nullopt;
}

std::vector<std::uint8_t> xmp_app1(std::string_view code) {
    // The XMP identifier of JPEG APP1 segments, its zero byte included.
    static constexpr char kXmpId[] = "http://ns.adobe.com/xap/1.0/";
    // The code goes into the attribute unescaped. That holds for what encode makes, since its
    // characters have no special meaning in XML.
    const std::string packet = fmt::format(
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:orvan=\"{}\" orvan:Recipe=\"{}\"/>"
        "</rdf:RDF></x:xmpmeta><?xpacket end=\"r\"?>",
        kXmpNamespace, code);
    // sizeof counts the terminating zero that the identifier needs. The segment's marker and
    // length are not included here.
    std::vector<std::uint8_t> out(sizeof kXmpId + packet.size());
    std::copy(packet.begin(), packet.end(), std::copy(kXmpId, kXmpId + sizeof kXmpId, out.begin()));
    return out;
}

}  // namespace recipe

namespace base64url {
namespace {

// The position of a character is its six-bit value; value_of is the inverse and must change with
// it.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

int value_of(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

}  // namespace

std::string encode(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = std::uint32_t{bytes[i]} << 16 | std::uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
        for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(v >> s) & 63];
    }
    const std::size_t left = bytes.size() - i;
    if (left > 0) {
        // One leftover byte gives two characters, two give three. The byte 0xFF becomes 0xFF0000,
        // whose top groups are 63 and 48: "_w".
        std::uint32_t v = std::uint32_t{bytes[i]} << 16;
        if (left == 2) v |= std::uint32_t{bytes[i + 1]} << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        if (left == 2) out += kAlphabet[(v >> 6) & 63];
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> decode(std::string_view text) {
    // A single character beyond full groups of four holds six bits, too few for a byte.
    if (text.size() % 4 == 1) return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3 + 2);
    std::uint32_t v = 0;
    int bits = 0;
    for (char c : text) {
        const int d = value_of(c);
        if (d < 0) return std::nullopt;
        v = (v << 6 | static_cast<std::uint32_t>(d)) & 0xFFFFFF;
        bits += 6;
        if (bits >= 8) {
            // Takes the oldest eight bits waiting; the cast discards those already written out.
            // For "_w", v is 4080 with 12 bits, so 4080 >> 4 gives 255 and four bits are left
            // over.
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(v >> bits));
        }
    }
    return out;  // leftover low bits of a last group are ignored
}

}  // namespace base64url
}  // namespace orvan
