// `orvan-probe gpu`, run as built: the adapter, the programs and the
// limits; and its error object when the GPU cannot be opened (no EGL vendor
// at all, or no driver offering OpenGL 4.3).

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "edit/gpu/programs.h"

namespace orvan::gpu {
namespace {

const std::filesystem::path PROBE =
    std::filesystem::path(ORVAN_BINARY_DIR) / "tools" / "orvan-probe" / "orvan-probe";

struct Result {
    int code = -1;
    nlohmann::json json;
};

Result run(const std::string& environment) {
    const std::string command = environment + " '" + PROBE.string() + "' gpu 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buf[4096];
    for (std::size_t n; pipe && (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
    const int status = pipe ? pclose(pipe) : -1;
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, nlohmann::json::parse(out, nullptr, false)};
}

TEST(ProbeGpu, PrintsTheAdapterTheProgramsAndTheLimits) {
    ASSERT_TRUE(std::filesystem::exists(PROBE)) << "the probe is not built: " << PROBE;
    const Result r = run("");
    ASSERT_EQ(r.code, 0) << r.json.dump();
    const auto& j = r.json;
    EXPECT_EQ(j["label"], "GPU: " + j["adapter"].get<std::string>());
    EXPECT_EQ(j["programs_listed"], 43);
    EXPECT_EQ(j["programs"], 43);
    EXPECT_EQ(j["programs"], j["program_labels"].size());
    EXPECT_GT(j["limits"]["max_texture_2d"].get<std::uint32_t>(), 0u);
    EXPECT_EQ(j["limits"]["max_buffer_size"], std::uint64_t{1} << 31);
}

TEST(ProbeGpu, TellsWhyTheGpuWouldNotOpen) {
    struct Case {
        const char* environment;
        const char* start;
    };
    std::vector<Case> cases = {{"__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent.json", "no GPU adapter: "}};
    // Mesa's software adapter can be told to offer no more than OpenGL 3.3.
    const Result plain = run("");
    if (plain.code == 0 && plain.json["adapter"].get<std::string>().find("llvmpipe") != std::string::npos)
        cases.push_back({"MESA_GL_VERSION_OVERRIDE=3.3", "could not open the GPU: "});
    for (const auto& c : cases) {
        const Result r = run(c.environment);
        EXPECT_EQ(r.code, 1) << c.environment;
        ASSERT_TRUE(r.json.contains("error")) << c.environment << ": " << r.json.dump();
        EXPECT_TRUE(r.json["error"].get<std::string>().starts_with(c.start)) << r.json.dump();
    }
}

}  // namespace
}  // namespace orvan::gpu
