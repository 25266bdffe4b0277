/*
 * Makes Ed25519 keys in memory and packs them, and signatures made with them, into minisign's text
 * forms, so a test can hand a verifier matching input without running another tool. TestKey::make
 * comes first, as it fills the pair and the id that the other methods read. The public text and
 * the signature text both carry the same eight id bytes, which is how a verifier pairs them.
 */
#pragma once
// A minisign signer for the tests: a key pair made with libsodium, its
// public key file and signature files written as minisign writes them.

#include <fmt/format.h>
#include <sodium.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::update::testing {

inline std::string base64(std::span<const std::uint8_t> bytes) {
    // libsodium's length counts the terminating zero: 3 bytes need 5, and the string returned
    // holds 4 characters.
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating zero
    return out;
}
inline std::string base64(std::string_view text) {
    return base64(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

inline std::span<const std::uint8_t> bytes_of(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

struct TestKey {
    std::array<std::uint8_t, 32> pk{};
    std::array<std::uint8_t, 64> sk{};
    std::array<std::uint8_t, 8> id{};

    static TestKey make() {
        // libsodium must be initialised before keys or random bytes are drawn. A second call
        // returns 1, not an error, so several keys can be made in one run.
        if (sodium_init() < 0) std::abort();
        TestKey k;
        crypto_sign_keypair(k.pk.data(), k.sk.data());
        randombytes_buf(k.id.data(), k.id.size());
        return k;
    }

    std::string id_hex() const {
        std::string s;
        // The id is shown as a little-endian number, last byte first: bytes 01 02 … 08 print as
        // 0807060504030201.
        for (auto it = id.rbegin(); it != id.rend(); ++it) s += fmt::format("{:02X}", *it);
        return s;
    }
    std::string key_line() const {
        // Two letters, 8 id bytes and 32 key bytes make 42 bytes, which Base64 turns into 56
        // characters without padding.
        std::vector<std::uint8_t> b{'E', 'd'};
        b.insert(b.end(), id.begin(), id.end());
        b.insert(b.end(), pk.begin(), pk.end());
        return base64(b);
    }
    // The .pub file's text, and that text in Base64 (the build setting's form).
    std::string public_file() const {
        return fmt::format("untrusted comment: minisign public key {}\n{}\n", id_hex(), key_line());
    }
    std::string public_base64() const { return base64(public_file()); }

    // A .minisig file's text. `signed_id` lets a test sign under another id.
    std::string sign(std::span<const std::uint8_t> data, std::string_view trusted,
                     bool prehashed = true) const {
        return sign_as(id, data, trusted, prehashed);
    }
    // The id given here goes into the signature line alone; the signing still uses this key's own
    // secret.
    std::string sign_as(const std::array<std::uint8_t, 8>& signed_id,
                        std::span<const std::uint8_t> data, std::string_view trusted,
                        bool prehashed) const {
        // The hash lives outside the branch because message may point into it until the signing
        // call below.
        std::array<std::uint8_t, 64> hash{};
        std::span<const std::uint8_t> message = data;
        if (prehashed) {
            crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
            message = hash;
        }
        std::array<std::uint8_t, 64> sig{};
        crypto_sign_detached(sig.data(), nullptr, message.data(), message.size(), sk.data());
        // The second letter tells a verifier what was signed: 'D' for the 64-byte BLAKE2b hash,
        // 'd' for the data itself.
        std::vector<std::uint8_t> line{'E', static_cast<std::uint8_t>(prehashed ? 'D' : 'd')};
        line.insert(line.end(), signed_id.begin(), signed_id.end());
        line.insert(line.end(), sig.begin(), sig.end());
        // The second signature covers the first one's 64 bytes followed by the trusted comment
        // without its label, so a changed comment no longer verifies.
        std::vector<std::uint8_t> global_input(sig.begin(), sig.end());
        global_input.insert(global_input.end(), trusted.begin(), trusted.end());
        std::array<std::uint8_t, 64> global{};
        crypto_sign_detached(global.data(), nullptr, global_input.data(), global_input.size(),
                             sk.data());
        return fmt::format(
            "untrusted comment: signature from minisign secret key\n{}\ntrusted comment: {}\n{}\n",
            base64(line), trusted, base64(global));
    }
};

}  // namespace orvan::update::testing
