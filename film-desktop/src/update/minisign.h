#pragma once
// minisign signatures, checked with libsodium: a public key (its file's
// text, that text in Base64 as the program's build setting holds it, or
// the key line alone), a signature file (its text or that text in Base64,
// as update feeds carry it), and the check of a download against both:
// the key id, the signature of the data ("Ed": of the bytes themselves,
// "ED": of their BLAKE2b-512 hash) and the global signature, which covers
// the signature and the trusted comment together.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvan::update::minisign {

struct PublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

struct Signature {
    bool prehashed = false;  // "ED"
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{};
};

std::expected<PublicKey, std::string> parse_public_key(std::string_view text);
std::expected<Signature, std::string> parse_signature(std::string_view text);

// The trusted comment when the signature is the key's and holds for `data`
// and its comment.
std::expected<std::string, std::string> verify(const PublicKey& key, const Signature& signature,
                                               std::span<const std::uint8_t> data);

// The version a trusted comment names in a field "version:X" (fields are
// separated by tabs or spaces), without leading "v"s.
std::optional<std::string> trusted_version(std::string_view trusted_comment);

}  // namespace orvan::update::minisign
