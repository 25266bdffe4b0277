#pragma once
// Lightroom profile table texts made independently of the reader:
// profile_tables.py packs each table with Python's struct, compresses it
// with Python's zlib and writes it in base 85. Shared by the tests that
// need a profile.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

namespace orvan::profile_texts {

inline const std::map<std::string, std::string>& texts() {
    static const std::map<std::string, std::string> all = [] {
        std::map<std::string, std::string> t;
        const std::string command =
            "python3 " ORVAN_SOURCE_DIR "/film-core/src/edit/lightroom/tests/profile_tables.py";
        FILE* pipe = popen(command.c_str(), "r");
        EXPECT_NE(pipe, nullptr);
        std::string out;
        char buffer[1 << 16];
        for (std::size_t n; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        EXPECT_EQ(pipe ? pclose(pipe) : -1, 0) << "python3 must run the table maker";
        for (std::size_t at = 0; at < out.size();) {
            const std::size_t tab = out.find('\t', at), end = out.find('\n', at);
            t[out.substr(at, tab - at)] = out.substr(tab + 1, end - tab - 1);
            at = end + 1;
        }
        return t;
    }();
    return all;
}

// The text of one table of the maker.
inline const std::string& text(const std::string& name) {
    const auto it = texts().find(name);
    EXPECT_NE(it, texts().end()) << name;
    static const std::string none;
    return it == texts().end() ? none : it->second;
}

}  // namespace orvan::profile_texts
