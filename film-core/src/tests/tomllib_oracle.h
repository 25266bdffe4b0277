#pragma once
// Test-only: Python's tomllib as an independent reader of the TOML we write.
// Both sides print the parsed document in one canonical form (tables with
// sorted keys, floats by their 64-bit pattern), so "parses to the same
// values" is a plain string comparison.

#include <fmt/format.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "toml/toml_form.h"

namespace orvan::testing_oracle {

inline std::string canonical(const toml_form::Value& v) {
    using toml_form::Kind;
    switch (v.kind()) {
        case Kind::string: {
            std::string s = "s:";
            for (unsigned char c : v.text()) s += fmt::format("{:02x}", c);
            return s;
        }
        case Kind::integer:
            return "i:" + v.integer_text();
        case Kind::floating:
            return fmt::format("f:{:016x}", std::bit_cast<std::uint64_t>(v.as_double()));
        case Kind::boolean:
            return v.as_bool() ? "b:1" : "b:0";
        case Kind::datetime:
            return "d:" + v.text();
        case Kind::array: {
            std::string s = "[";
            for (const auto& e : v.elements()) s += canonical(e) + ",";
            return s + "]";
        }
        case Kind::table: {
            std::string s = "{";
            for (const auto& m : v.members()) {
                std::string k;
                for (unsigned char c : m.key) k += fmt::format("{:02x}", c);
                s += k + "=" + canonical(m.value) + ",";
            }
            return s + "}";
        }
    }
    return "?";
}

// The canonical form of `text` as tomllib reads it, or "error: ..." when it
// refuses the text.
inline std::string tomllib_canonical(const std::string& text) {
    static int counter = 0;
    const auto dir = std::filesystem::temp_directory_path();
    const auto input = dir / fmt::format("orvan-oracle-{}-{}.toml", ::getpid(), counter++);
    {
        std::ofstream out(input, std::ios::binary);
        out << text;
    }
    static constexpr const char* script = R"PY(
import struct, sys, tomllib
def hexs(s): return s.encode('utf-8').hex()
def canon(v):
    if isinstance(v, bool): return 'b:1' if v else 'b:0'
    if isinstance(v, str): return 's:' + hexs(v)
    if isinstance(v, int): return 'i:' + str(v)
    if isinstance(v, float): return 'f:' + struct.pack('>d', v).hex()
    if isinstance(v, list): return '[' + ''.join(canon(e) + ',' for e in v) + ']'
    if isinstance(v, dict):
        keys = sorted(v.keys(), key=lambda k: k.encode('utf-8'))
        return '{' + ''.join(hexs(k) + '=' + canon(v[k]) + ',' for k in keys) + '}'
    return 'd:' + v.isoformat()
try:
    with open(sys.argv[1], 'rb') as f: doc = tomllib.load(f)
    sys.stdout.write(canon(doc))
except Exception as e:
    sys.stdout.write('error: ' + str(e))
)PY";
    const auto script_path = dir / fmt::format("orvan-oracle-{}.py", ::getpid());
    {
        std::ofstream out(script_path, std::ios::binary);
        out << script;
    }
    const std::string command =
        fmt::format("python3 '{}' '{}'", script_path.string(), input.string());
    std::string result;
    if (std::FILE* p = ::popen(command.c_str(), "r")) {
        std::array<char, 4096> buf;
        std::size_t n;
        while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) result.append(buf.data(), n);
        ::pclose(p);
    }
    std::filesystem::remove(input);
    std::filesystem::remove(script_path);
    return result;
}

// Our own reading of `text` in the canonical form.
inline std::string own_canonical(const std::string& text) {
    auto doc = toml_form::parse(text);
    if (!doc) return "error: " + doc.error().text();
    return canonical(doc->root);
}

}  // namespace orvan::testing_oracle
