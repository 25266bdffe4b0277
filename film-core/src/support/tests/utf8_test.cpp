#include "support/utf8.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace orvan {
namespace {

// Byte strings at the edges of the validity rule: each sequence length at
// its first and last code point, overlong forms, surrogates, past U+10FFFF,
// stray continuation bytes and sequences cut short (alone, mid-text, at
// the end).
const std::vector<std::string> kEdges = {
    "",
    "plain ascii",
    "\x7f",
    "\xc2\x80",
    "\xdf\xbf",
    "\xe0\xa0\x80",
    "\xef\xbf\xbf",
    "\xf0\x90\x80\x80",
    "\xf4\x8f\xbf\xbf",
    "caf\xc3\xa9",
    "\xc0\xaf",
    "\xc1\xbf",
    "\xe0\x80\xaf",
    "\xe0\x9f\xbf",
    "\xf0\x80\x80\xaf",
    "\xf0\x8f\xbf\xbf",
    "\xed\xa0\x80",
    "\xed\xbf\xbf",
    "\xed\x9f\xbf",
    "\xf4\x90\x80\x80",
    "\xf5\x80\x80\x80",
    "\xff",
    "\x80",
    "\x80\xbf\x80",
    "\xc3",
    "a\xc3",
    "\xe2\x82",
    "\xe2\x82z",
    "\xf0\x9f\x98",
    "\xf0\x9f\x98z\xf0\x9f\x98\x80",
    "\xe2\x28\xa1",
    "\xf1\x80\x80\xe1\x80\xc2",
};

std::string hex(const std::string& s) {
    std::string out;
    for (unsigned char c : s) out += fmt::format("{:02x}", c);
    return out;
}

// Python's own decoder on each input: "!" when strict decoding refuses it,
// then the hex of the replacing decode (maximal subparts become U+FFFD).
std::vector<std::string> python_decodes(const std::vector<std::string>& inputs) {
    std::string args;
    for (const auto& s : inputs) args += " x" + hex(s);
    const std::string command =
        "python3 -c \"import sys\n"
        "for a in sys.argv[1:]:\n"
        "    b = bytes.fromhex(a[1:])\n"
        "    try: b.decode('utf-8'); ok = '='\n"
        "    except UnicodeDecodeError: ok = '!'\n"
        "    print(ok + b.decode('utf-8', 'replace').encode('utf-8').hex())\n\"" +
        args;
    std::vector<std::string> lines;
    std::FILE* p = ::popen(command.c_str(), "r");
    if (!p) return lines;
    char buf[4096];
    std::string line;
    while (std::fgets(buf, sizeof buf, p)) {
        line += buf;
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
            lines.push_back(line);
            line.clear();
        }
    }
    ::pclose(p);
    return lines;
}

TEST(Utf8, ValidityAndReplacementAgreeWithPython) {
    const auto expected = python_decodes(kEdges);
    ASSERT_EQ(expected.size(), kEdges.size()) << "python3 did not answer";
    for (std::size_t i = 0; i < kEdges.size(); ++i) {
        const std::string& in = kEdges[i];
        const std::string ours = (utf8::valid(in) ? "=" : "!") + hex(utf8::lossy(in));
        EXPECT_EQ(ours, expected[i]) << "input " << hex(in);
    }
}

TEST(Utf8, DecodeGivesTheCodePointAndLength) {
    const struct {
        const char* bytes;
        char32_t code_point;
        std::size_t length;
    } cases[] = {
        {"A", U'A', 1},
        {"\xc3\xa9", U'\u00e9', 2},
        {"\xe2\x82\xac", U'\u20ac', 3},
        {"\xf0\x9f\x98\x80", U'\U0001f600', 4},
        {"\xf4\x8f\xbf\xbf", U'\U0010ffff', 4},
    };
    for (const auto& c : cases) {
        const auto s = utf8::decode(c.bytes, 0);
        EXPECT_TRUE(s.valid) << hex(c.bytes);
        EXPECT_EQ(s.code_point, c.code_point) << hex(c.bytes);
        EXPECT_EQ(s.length, c.length) << hex(c.bytes);
        std::string back;
        utf8::append(back, c.code_point);
        EXPECT_EQ(back, c.bytes);
    }
}

TEST(Utf8, TrimmedDropsUnicodeWhiteSpaceAtBothEnds) {
    const struct {
        const char* in;
        const char* out;  // nullptr: nothing left
    } cases[] = {
        {"Canon", "Canon"},
        {"  Canon EOS  ", "Canon EOS"},
        {"\t\n\v\f\r x \r\n", "x"},
        {"\xc2\xa0" "x" "\xe3\x80\x80", "x"},          // no-break space, ideographic space
        {"\xe2\x80\x82" "a b" "\xe2\x80\xa8", "a b"},  // en space, line separator
        {"\x1f" "x" "\x1c", "\x1f" "x" "\x1c"},        // separators that are not white space
        {"\xe2\x80\x8b" "x", "\xe2\x80\x8b" "x"},      // zero-width space is not white space
        {" \xff ", "\xef\xbf\xbd"},
        {"x\xc3 ", "x\xef\xbf\xbd"},
        {"", nullptr},
        {" \t ", nullptr},
        {"\xc2\x85\xe1\x9a\x80", nullptr},
    };
    for (const auto& c : cases) {
        const auto got = utf8::trimmed(c.in);
        if (!c.out) {
            EXPECT_FALSE(got.has_value()) << hex(c.in);
        } else {
            ASSERT_TRUE(got.has_value()) << hex(c.in);
            EXPECT_EQ(*got, c.out) << hex(c.in);
        }
    }
}

TEST(Utf8, TrimKeepsInvalidBytesAsTheyAre) {
    const struct {
        std::string_view in, out;
    } cases[] = {
        {" \xff ", "\xff"},
        {"\xc2\xa0x\xc3 ", "x\xc3"},
        {"\xe3\x80 x", "\xe3\x80 x"},  // a cut ideographic space is no white space
        {"\xc2\x85", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8::trim(c.in), c.out) << hex(std::string(c.in));
}

}  // namespace
}  // namespace orvan
