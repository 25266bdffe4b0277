#pragma once
// Test helpers around the real tools that make and read photo fixtures
// (ImageMagick, exiftool, tiffdump, pngcheck): a scratch folder per test,
// shell commands, and exiftool's view of a file as JSON.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

namespace orvan::testing_tools {

namespace fs = std::filesystem;

struct ToolRun {
    int code = -1;
    std::string out;
};

// Runs a shell command; standard error is dropped unless asked for.
inline ToolRun run(const std::string& command, bool with_errors = false) {
    ToolRun r;
    const std::string full = command + (with_errors ? " 2>&1" : " 2>/dev/null");
    std::FILE* p = ::popen(full.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    const int status = ::pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

inline bool have(const char* tool) {
    return run(std::string("command -v ") + tool + " >/dev/null").code == 0;
}

inline std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

inline void write_bytes(const fs::path& p, std::span<const std::uint8_t> bytes) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::uint8_t> read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// CRC-32 of PNG chunks (over type and data).
inline std::uint32_t png_crc32(std::span<const std::uint8_t> bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::uint8_t b : bytes) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

// exiftool's numeric view (-n) of one file, groups kept apart (-G1).
inline nlohmann::json exiftool_json(const fs::path& p) {
    const ToolRun r = run("exiftool -j -n -G1 " + quoted(p));
    if (r.code != 0) return {};
    const auto j = nlohmann::json::parse(r.out, nullptr, false);
    return j.is_array() && !j.empty() ? j[0] : nlohmann::json{};
}

// A scratch folder for one test, removed afterwards; capture times are read
// in UTC so nothing depends on the machine's zone.
class ToolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        for (const char* tool : {"convert", "exiftool"})
            if (!have(tool)) GTEST_FAIL() << tool << " is not installed (scripts/deps installs it)";
        static std::atomic<int> serial{0};
        dir_ = fs::temp_directory_path() /
               ("orvan-photo-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    fs::path path(const std::string& name) const { return dir_ / name; }

    // ImageMagick: raw interleaved samples (`map` e.g. "rgb", "rgba", "gray";
    // 8 or 16 bits, 16-bit big-endian) into `out` with extra options.
    // `as` is ImageMagick's output format prefix, e.g. "PNG48:".
    fs::path make_image(const std::string& out, std::uint32_t w, std::uint32_t h,
                        const std::string& map, int depth, std::span<const std::uint8_t> samples,
                        const std::string& options = "", const std::string& as = "") {
        const fs::path raw = path(out + ".raw");
        write_bytes(raw, samples);
        const fs::path target = path(out);
        const ToolRun r = run("convert -size " + std::to_string(w) + "x" + std::to_string(h) +
                                  " -depth " + std::to_string(depth) + " -endian MSB " + map + ":" +
                                  quoted(raw) + " " + options + " " + as + quoted(target),
                              true);
        EXPECT_EQ(r.code, 0) << r.out;
        return target;
    }

    // Runs exiftool with tag assignments on a file in place.
    void exiftool_write(const fs::path& p, const std::string& assignments) {
        const ToolRun r =
            run("exiftool -q -q -overwrite_original " + assignments + " " + quoted(p), true);
        EXPECT_EQ(r.code, 0) << r.out;
    }

    fs::path dir_;
};

// The probe as built, run with its arguments from a tool test's folder.
class ProbeTest : public ToolTest {
  protected:
    static fs::path probe_path() {
        return fs::path(ORVAN_BINARY_DIR) / "tools" / "orvan-probe" / "orvan-probe";
    }
    ToolRun probe(const std::string& args) { return run(quoted(probe_path()) + " " + args); }
};

}  // namespace orvan::testing_tools
