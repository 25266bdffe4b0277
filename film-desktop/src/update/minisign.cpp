/*
 * Turns key and signature texts into fixed-size byte arrays and checks a download against them
 * with libsodium. Both parsers accept a plain file text or its Base64 form, split it into lines
 * and decode the binary ones, refusing any unexpected length. `verify` then takes the parsed pair
 * and the whole download, and gives back the trusted comment only when both signatures hold. The
 * version should be read from that returned comment, not from one that was merely parsed.
 */
#include "update/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "update/version.h"

namespace orvan::update::minisign {

namespace {

constexpr std::string_view UNTRUSTED = "untrusted comment:";
// The trailing space belongs to the prefix because its length is cut off to get the comment, whose
// exact bytes are signed.
constexpr std::string_view TRUSTED = "trusted comment: ";

void init_sodium() {
    // Idempotent and safe from any thread.
    [[maybe_unused]] const int ready = sodium_init();
}

std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    // Text of nothing but white space ends here, so the search from the end below always finds a
    // character.
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

std::optional<std::vector<std::uint8_t>> base64(std::string_view text) {
    init_sodium();
    // Room for every full group of four characters plus a partial one: 56 characters give 14 * 3 +
    // 3 = 45 bytes, of which a key line uses 42.
    std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
    std::size_t len = 0;
    const char* end = nullptr;
    // Given an end pointer, libsodium stops at the first character it cannot decode and still
    // reports success. Comparing that pointer with the text's end is what refuses trailing
    // rubbish; no characters are skipped, line breaks included.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.resize(len);
    return out;
}

// The lines of a file's text, without their line ends.
std::vector<std::string_view> lines_of(std::string_view text) {
    // The lines are views into `text`, so the caller has to keep the string alive while using
    // them. Blank lines at the end are dropped, so a final line break does not upset the callers'
    // line counts.
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    while (!out.empty() && trim(out.back()).empty()) out.pop_back();
    return out;
}

// A file's text as given, or decoded from Base64 when it is not one.
std::optional<std::string> file_text(std::string_view text) {
    text = trim(text);
    // The opening words tell the two forms apart: text that has them is used as it is, and
    // anything else must decode to text that has them.
    if (text.starts_with(UNTRUSTED)) return std::string(text);
    const auto decoded = base64(text);
    if (!decoded) return std::nullopt;
    std::string s(decoded->begin(), decoded->end());
    if (!trim(s).starts_with(UNTRUSTED)) return std::nullopt;
    return s;
}

std::expected<PublicKey, std::string> key_from_line(std::string_view line) {
    const auto bytes = base64(trim(line));
    // 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the key, which fixes the
    // offsets 2 and 10 used below.
    if (!bytes || bytes->size() != 42)
        return std::unexpected("the public key is not a minisign key");
    if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd')
        return std::unexpected("the public key is not an Ed25519 minisign key");
    PublicKey k;
    std::copy_n(bytes->begin() + 2, 8, k.key_id.begin());
    std::copy_n(bytes->begin() + 10, 32, k.key.begin());
    return k;
}

}  // namespace

std::expected<PublicKey, std::string> parse_public_key(std::string_view text) {
    text = trim(text);
    if (text.empty()) return std::unexpected("there is no public key");
    // The key line alone (56 Base64 characters) decodes to 42 bytes that are
    // no file's text.
    if (const auto file = file_text(text)) {
        const auto lines = lines_of(*file);
        // One comment line and one key line; the comment's content is not used.
        if (lines.size() != 2) return std::unexpected("the public key file is not two lines");
        return key_from_line(lines[1]);
    }
    return key_from_line(text);
}

std::expected<Signature, std::string> parse_signature(std::string_view text) {
    const auto file = file_text(text);
    if (!file) return std::unexpected("the signature is not a minisign signature");
    const auto lines = lines_of(*file);
    if (lines.size() != 4) return std::unexpected("the signature is not four lines");
    Signature s;
    const auto sig = base64(trim(lines[1]));
    // 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature.
    if (!sig || sig->size() != 74) return std::unexpected("the signature line is damaged");
    if ((*sig)[0] != 'E' || ((*sig)[1] != 'd' && (*sig)[1] != 'D'))
        return std::unexpected("the signature is of an unknown kind");
    s.prehashed = (*sig)[1] == 'D';
    std::copy_n(sig->begin() + 2, 8, s.key_id.begin());
    std::copy_n(sig->begin() + 10, 64, s.signature.begin());
    if (!lines[2].starts_with(TRUSTED))
        return std::unexpected("the signature has no trusted comment");
    // Kept without trimming, because the global signature covers these bytes exactly and a lost
    // space would make `verify` fail.
    s.trusted_comment = std::string(lines[2].substr(TRUSTED.size()));
    const auto global = base64(trim(lines[3]));
    if (!global || global->size() != 64) return std::unexpected("the global signature is damaged");
    std::copy(global->begin(), global->end(), s.global_signature.begin());
    return s;
}

std::expected<std::string, std::string> verify(const PublicKey& key, const Signature& signature,
                                               std::span<const std::uint8_t> data) {
    init_sodium();
    // Comparing ids first gives a clearer message for a wrong key. A matching id proves nothing by
    // itself; the signature checks below decide.
    if (signature.key_id != key.key_id)
        return std::unexpected("the signature was made with another key");
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
    std::span<const std::uint8_t> signed_bytes = data;
    if (signature.prehashed) {
        crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
        // From here the signature is checked over the 64 hash bytes instead of the data.
        // `signed_bytes` only points at `hash`, which therefore sits outside this block.
        signed_bytes = hash;
    }
    if (crypto_sign_verify_detached(signature.signature.data(), signed_bytes.data(),
                                    signed_bytes.size(), key.key.data()) != 0)
        return std::unexpected("the signature does not match the download");
    // The signed message is the 64 signature bytes followed by the comment, so a comment of 30
    // bytes makes 94. This binds the comment to this one signature: a comment taken from another
    // release does not pass.
    std::vector<std::uint8_t> global(signature.signature.begin(), signature.signature.end());
    global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
    if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(),
                                    key.key.data()) != 0)
        return std::unexpected("the signature's trusted comment was changed");
    return signature.trusted_comment;
}

// Walks the fields from the left and takes the first match: "file:a.deb", a tab and
// "version:1.4.1" gives "1.4.1". The name must open the field, so "xversion:2" is passed over, and
// doubled separators only make empty fields that match nothing.
std::optional<std::string> trusted_version(std::string_view comment) {
    constexpr std::string_view FIELD = "version:";
    while (!comment.empty()) {
        const auto gap = comment.find_first_of(" \t");
        const std::string_view field = comment.substr(0, gap);
        if (field.starts_with(FIELD)) return std::string(without_v(field.substr(FIELD.size())));
        if (gap == std::string_view::npos) break;
        comment.remove_prefix(gap + 1);
    }
    return std::nullopt;
}

}  // namespace orvan::update::minisign
