/*
 * Decodes, checks, repairs, trims and encodes UTF-8. `decode` alone holds the validity rule; the
 * loops of `valid` and `lossy` advance by the length it returns, which is at least 1 even for bad
 * bytes, so they always end. Trimming asks it about each end of the text, and `trimmed` repairs
 * before it trims.
 */
#include "support/utf8.h"

namespace orvan::utf8 {

Sequence decode(std::string_view bytes, std::size_t at) noexcept {
    // char may be signed; without the cast 0xC3 would be negative and pass for ASCII.
    const auto b = static_cast<unsigned char>(bytes[at]);
    if (b < 0x80) return {b, 1, true};
    std::size_t length;
    char32_t cp;
    // The second byte's range also rules out overlong forms, surrogates
    // and code points past U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    // 0xC0 and 0xC1 could only start overlong forms, so they fall through to the invalid case
    // along with stray continuation bytes.
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2, cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3, cp = b & 0x0F;
        // E0 A0 80 is U+0800, the first code point that needs three bytes; ED A0 would begin the
        // surrogates at U+D800.
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4, cp = b & 0x07;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        return {};
    }
    std::size_t k = 1;
    for (; k < length && at + k < bytes.size(); ++k) {
        const auto c = static_cast<unsigned char>(bytes[at + k]);
        // The offending byte is not consumed: in E2 28 A1 the result has length 1 and 28 is
        // decoded next as "(".
        if (k == 1 ? (c < lo || c > hi) : (c & 0xC0) != 0x80) break;
        // For C3 A9: 3 shifted by six, with 0x29 added, is 0xE9.
        cp = (cp << 6) | (c & 0x3F);
    }
    if (k < length) return {0, k, false};
    return {cp, length, true};
}

bool valid(std::string_view bytes) noexcept {
    for (std::size_t i = 0; i < bytes.size();) {
        const Sequence s = decode(bytes, i);
        if (!s.valid) return false;
        i += s.length;
    }
    return true;
}

// Picks the shortest form by range and does not check `cp`. U+20AC splits into 2, 2 and 0x2C,
// giving E2 82 AC.
void append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool is_white_space(char32_t c) noexcept {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

std::string lossy(std::string_view bytes) {
    std::string out;
    // Only a first estimate: one bad byte grows to the three bytes of U+FFFD.
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const Sequence s = decode(bytes, i);
        if (s.valid)
            out.append(bytes.substr(i, s.length));
        else
            append(out, U'\uFFFD');
        i += s.length;
    }
    return out;
}

std::size_t white_space_at(std::string_view bytes, std::size_t at) noexcept {
    const Sequence s = decode(bytes, at);
    return s.valid && is_white_space(s.code_point) ? s.length : 0;
}

std::string_view trim(std::string_view bytes) noexcept {
    std::size_t begin = 0, end = bytes.size();
    while (begin < end) {
        const std::size_t n = white_space_at(bytes, begin);
        if (n == 0) break;
        begin += n;
    }
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(bytes[start]) & 0xC0) == 0x80) --start;
        // The character must reach exactly to `end`. For a space followed by a stray 0x80, the
        // space has length 1 but two bytes are left, so trimming stops and keeps both.
        if (white_space_at(bytes, start) != end - start) break;
        end = start;
    }
    return bytes.substr(begin, end - begin);
}

std::string_view prefix(std::string_view bytes, std::size_t max) noexcept {
    if (bytes.size() <= max) return bytes;
    // bytes[n] is the first byte dropped. Cutting C3 A9 at 1 would drop a continuation byte, so n
    // moves back to 0.
    std::size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(bytes[n]) & 0xC0) == 0x80) --n;
    return bytes.substr(0, n);
}

std::optional<std::string> trimmed(std::string_view bytes) {
    const std::string text = lossy(bytes);
    const std::string_view kept = trim(text);
    if (kept.empty()) return std::nullopt;
    // `kept` points into the local `text`, so it has to be copied out.
    return std::string(kept);
}

}  // namespace orvan::utf8
