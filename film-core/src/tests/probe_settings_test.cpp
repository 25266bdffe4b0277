// The probe's `stock` and `look` commands, run as built, on files written here.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "edit/settings/look.h"
#include "film/stock_file.h"
#include "tests/photo_tools.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;

const fs::path PROBE = fs::path(ORVAN_BINARY_DIR) / "tools" / "orvan-probe" / "orvan-probe";

using testing_tools::ToolRun;

// Only the probe's path is quoted here. The arguments reach the command line as they stand, so a
// caller quotes its own file names, and `look a b` passes two of them.
ToolRun run(const std::string& args) {
    return testing_tools::run(testing_tools::quoted(PROBE) + " " + args);
}

class Probe : public ::testing::Test {
  protected:
    void SetUp() override {
        // GTEST_FAIL returns from SetUp, so `dir_` stays empty and the test body is skipped.
        if (!fs::exists(PROBE)) GTEST_FAIL() << "the probe is not built: " << PROBE;
        // The process id keeps test processes running side by side out of each other's folder.
        dir_ = fs::temp_directory_path() / ("orvan-probe-test-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // `dir_` is empty when SetUp stopped early, and then there is nothing to remove.
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    std::string file(const std::string& name, const std::string& text) {
        const fs::path p = dir_ / name;
        // The temporary stream closes at the end of this statement, so the text is written out
        // before the probe opens the file.
        std::ofstream(p, std::ios::binary) << text;
        return "'" + p.string() + "'";
    }
    fs::path dir_;
};

// Top-level keys such as `name` and `iso` must come before this text, since a key placed after it
// would belong to `[blue]`.
const std::string CURVES =
    "[red]\ndmin = 0.1\ndmax = 3.0\ngamma = 0.6\nmidpoint = 0.0\nshadow_softness = 0.5\n"
    "highlight_softness = 0.5\n[green]\ndmin = 0.1\ndmax = 3.0\ngamma = 0.6\nmidpoint = 0.0\n"
    "shadow_softness = 0.5\nhighlight_softness = 0.5\n[blue]\ndmin = 0.1\ndmax = 3.0\n"
    "gamma = 0.6\nmidpoint = 0.0\nshadow_softness = 0.5\nhighlight_softness = 0.5\n";

TEST_F(Probe, StockWrittenBack) {
    const std::string text = "name = \"Probe\"\nkind = \"negative\"\niso = 400\n" + CURVES;
    const ToolRun r = run("stock " + file("good.toml", text));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, stock::to_toml(*stock::from_toml(text)));
}

TEST_F(Probe, StockErrors) {
    const std::string located = "name = \"Probe\"\niso = \"fast\"\n" + CURVES;
    ToolRun r = run("stock " + file("located.toml", located));
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, stock::from_toml(located).error());
    // In `iso = "fast"` the value's opening quote is the seventh character, hence column 7. Only
    // the start of the message is compared here.
    EXPECT_EQ(r.out.rfind("TOML parse error at line 2, column 7\n", 0), 0u) << r.out;

    // A 0 is a well-formed integer, so it is the check on the value that refuses it, and the
    // message carries no line or column.
    r = run("stock " + file("checked.toml", "name = \"Probe\"\niso = 0\n" + CURVES));
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "iso must be above 0\n");

    // Quoted by hand, because `file()` would create the file.
    r = run("stock '" + (dir_ / "absent.toml").string() + "'");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "No such file or directory (os error 2)\n");
}

TEST_F(Probe, LookWrittenBack) {
    const std::string text =
        "format = 2\ndescription = \"d\"\nexposure_ev = 0.5\n[camera]\nfilter = \"red\"\n";
    ToolRun r = run("look " + file("look.toml", text));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, *Look::from_toml(text)->to_toml());

    // A format-1 look comes back in today's form.
    r = run("look " + file("old.toml", "exposure_ev = 0.5\n"));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.rfind("format = 2\n", 0), 0u) << r.out;
}

TEST_F(Probe, LookErrors) {
    ToolRun r = run("look " + file("camera.toml", "format = 2\n[camera]\nexpired = 300\n"));
    EXPECT_EQ(r.code, 1);
    // 300 is above 255, the largest u8. The message gives the table first and the key last.
    EXPECT_EQ(r.out, "[camera]: invalid value: integer `300`, expected u8\nin `expired`\n");

    r = run("look " + file("newer.toml", "format = 3\n"));
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "this look was made with a newer version of Orvan\n");
}

// Exit code 2 means the wrong number of arguments, and 1 means a file that could not be used.
TEST_F(Probe, UsageWithoutAFile) {
    EXPECT_EQ(run("stock").code, 2);
    EXPECT_EQ(run("look a b").code, 2);
    // An empty name is a file that cannot be opened, not a usage fault.
    const ToolRun r = run("stock ''");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "No such file or directory (os error 2)\n");
}

}  // namespace
}  // namespace orvan
