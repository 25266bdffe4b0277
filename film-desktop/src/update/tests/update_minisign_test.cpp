/*
 * Exercises minisign signature checking and the acceptance of a signed version, from key text
 * through to the verdict. Keys are generated afresh in each test that needs them, and the test
 * signer's output goes through the same parse, parse, verify path as real input. A successful
 * check yields the trusted comment, which is where the signed version is read from, so the tests
 * compare that comment or the exact error text. The last test repeats the check on files written
 * by the minisign program and is skipped where it is not installed.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "update/client.h"
#include "update/minisign.h"
#include "update/tests/test_signer.h"

namespace orvan::update {
namespace {

using testing::bytes_of;
using testing::TestKey;

// Runs key parsing, signature parsing and verification in that order and returns the error of the
// first stage that fails, so a case with a bad key never reports on its signature. On success the
// value is the trusted comment.
std::expected<std::string, std::string> check(const std::string& key_text,
                                              const std::string& signature_text,
                                              std::string_view data) {
    const auto key = minisign::parse_public_key(key_text);
    if (!key) return std::unexpected(key.error());
    const auto sig = minisign::parse_signature(signature_text);
    if (!sig) return std::unexpected(sig.error());
    return minisign::verify(*key, *sig, bytes_of(data));
}

// Changes one character of the line that begins with `prefix` (the trusted
// comment) or, without one, of the data.
std::string with_line_changed(std::string text, std::string_view prefix) {
    // The prefix must occur in the text with a character after it, since the result of the search
    // is used unchecked. Swapping X for Y, and anything else for X, guarantees a real change:
    // "version:0.1.5" becomes "version:X.1.5".
    const auto at = text.find(prefix);
    text[at + prefix.size()] = text[at + prefix.size()] == 'X' ? 'Y' : 'X';
    return text;
}

// Each case gives key text, signature text and data, with either no error or the exact message
// expected. The accepted forms differ only in how the same key or signature is written, while the
// rejected ones break one thing at a time, so that each message is tied to its own cause.
TEST(UpdateMinisign, SignaturesHoldOnlyForTheirKeyDataAndComment) {
    const TestKey key = TestKey::make(), other = TestKey::make();
    const std::string data = "the installer's bytes";
    const std::string comment = "timestamp:1700000000\tversion:0.1.5\tfile:orvan-0.1.5.deb";
    auto other_id = key.id;
    // Flipping one bit makes an id that surely differs from the key's own, while the signature is
    // still made with the right secret key.
    other_id[0] ^= 1;
    struct Case {
        const char* name;
        std::string key, signature, data;
        std::optional<std::string> error;  // none: it holds
    } cases[] = {
        {"prehashed", key.public_base64(), key.sign(bytes_of(data), comment), data, {}},
        {"pure", key.public_base64(), key.sign(bytes_of(data), comment, false), data, {}},
        {"key file text", key.public_file(), key.sign(bytes_of(data), comment), data, {}},
        {"key line alone", key.key_line(), key.sign(bytes_of(data), comment), data, {}},
        {"signature in Base64",
         key.public_base64(),
         testing::base64(key.sign(bytes_of(data), comment)),
         data,
         {}},
        {"wrong key id", key.public_base64(), key.sign_as(other_id, bytes_of(data), comment, true),
         data, "the signature was made with another key"},
        {"another key", other.public_base64(), key.sign(bytes_of(data), comment), data,
         "the signature was made with another key"},
        {"another key under the same id", key.public_base64(),
         [&] {
             // The impostor signs with the other key's secret but carries this key's id. The
             // comparison of ids therefore passes, and only the signature itself can give the
             // forgery away.
             TestKey impostor = other;
             impostor.id = key.id;
             return impostor.sign(bytes_of(data), comment);
         }(),
         data, "the signature does not match the download"},
        {"tampered data", key.public_base64(), key.sign(bytes_of(data), comment),
         "the installer's bytez", "the signature does not match the download"},
        {"tampered data, pure", key.public_base64(), key.sign(bytes_of(data), comment, false),
         "the installer's bytez", "the signature does not match the download"},
        {"tampered trusted comment", key.public_base64(),
         with_line_changed(key.sign(bytes_of(data), comment), "version:"), data,
         "the signature's trusted comment was changed"},
        {"no trusted comment", key.public_base64(),
         [&] {
             auto s = key.sign(bytes_of(data), comment);
             // The search includes the newline because "untrusted comment: " also contains
             // "trusted comment: ". Adding 1 keeps that newline, and 17 is the length of "trusted
             // comment: ", so the line stays but loses its marker.
             s.replace(s.find("\ntrusted comment: ") + 1, 17, "comment: ");
             return s;
         }(),
         data, "the signature has no trusted comment"},
        {"empty key", "  \n", key.sign(bytes_of(data), comment), data, "there is no public key"},
        {"not a signature", key.public_base64(), "hello", data,
         "the signature is not a minisign signature"},
    };
    for (const auto& c : cases) {
        const auto got = check(c.key, c.signature, c.data);
        // The ASSERT lines end the test before a missing value or error could be read, and the
        // case name in the message tells which row failed.
        if (!c.error) {
            ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error();
            EXPECT_EQ(*got, comment) << c.name;
        } else {
            ASSERT_FALSE(got.has_value()) << c.name;
            EXPECT_EQ(got.error(), *c.error) << c.name;
        }
    }
}

// Base64 writes 4 characters for every 3 bytes, so 152 characters are 38 groups, or 112 to 114
// bytes of key file. The length must be the same for every generated key.
TEST(UpdateMinisign, TheBuildSettingFormIsBase64OfTheKeyFile) {
    // 152 characters, as the setting is described.
    EXPECT_EQ(TestKey::make().public_base64().size(), 152u);
}

// The signed version is first matched with the feed's and only then compared with the running
// 0.1.4. That is why 0.1.3 offered as 0.1.5 reports the mismatch, although it is not newer either.
// A leading "v" is ignored, and 0.1.50 does not pass for 0.1.5 merely by beginning with it.
TEST(UpdateMinisign, TheSignedVersionMustBeTheFeedsAndNewer) {
    const auto current = *parse_version("0.1.4");
    struct Case {
        const char* comment;
        const char* feed;
        std::optional<std::string> error;
    } cases[] = {
        {"timestamp:1\tversion:0.1.5", "0.1.5", {}},
        {"version:v0.1.5 file:x", "v0.1.5", {}},
        // An old signed installer offered as the new version.
        {"timestamp:1\tversion:0.1.3", "0.1.5",
         "the download is signed as version 0.1.3, not 0.1.5"},
        {"version:0.1.4", "0.1.4", "the download is signed as version 0.1.4, which is not newer"},
        {"timestamp:1\tfile:orvan.deb", "0.1.5",
         "the signature does not name the version it signs"},
        {"version:0.1.50", "0.1.5", "the download is signed as version 0.1.50, not 0.1.5"},
    };
    for (const auto& c : cases) {
        const auto got = accept_signed_version(c.comment, c.feed, current);
        if (!c.error)
            EXPECT_TRUE(got.has_value()) << c.comment << ": " << got.error();
        else
            EXPECT_EQ(got.has_value() ? std::string("accepted") : got.error(), *c.error)
                << c.comment;
    }
}

// The minisign tool's own keys and signatures read and hold here.
TEST(UpdateMinisign, ReadsWhatTheMinisignToolWrites) {
    if (std::system("command -v minisign >/dev/null 2>&1") != 0) GTEST_SKIP() << "no minisign";
    const auto dir =
        std::filesystem::temp_directory_path() /
        fmt::format("orvan-minisign-{}", ::testing::UnitTest::GetInstance()->random_seed());
    std::filesystem::create_directories(dir);
    const auto file = dir / "orvan-0.1.5.deb";
    // The stream is a temporary, closed at the end of this statement, so the content is on file
    // before minisign signs it.
    std::ofstream(file) << "a package";
    // With -W the secret key has no password, so neither command stops to prompt for one. The &&
    // chain makes the exit status zero only if every step worked.
    const std::string cmd = fmt::format(
        "cd '{}' && minisign -G -W -p key.pub -s key.sec >/dev/null && "
        "minisign -S -W -s key.sec -m orvan-0.1.5.deb -t 'version:0.1.5' >/dev/null",
        dir.string());
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    auto read = [](const std::filesystem::path& p) {
        std::stringstream s;
        s << std::ifstream(p).rdbuf();
        return s.str();
    };
    const std::string pub = read(dir / "key.pub"), sig = read(dir / "orvan-0.1.5.deb.minisig");
    auto got = check(pub, sig, "a package");
    ASSERT_TRUE(got.has_value()) << got.error();
    EXPECT_EQ(minisign::trusted_version(*got), "0.1.5");
    // Both texts are also accepted as Base64 of the whole file, and a single changed letter in the
    // data must still fail.
    EXPECT_TRUE(check(testing::base64(pub), testing::base64(sig), "a package").has_value());
    EXPECT_FALSE(check(pub, sig, "a packagf").has_value());
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace orvan::update
