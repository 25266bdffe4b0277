// The GPU edit context: opening, the programs with their labels and
// layouts, every program text validated by glslangValidator too, and the
// generated prelude.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "edit/gpu/gpu_error.h"
#include "edit/gpu/prelude.h"
#include "edit/gpu/shader_text.h"
#include "edit/stages/scene_light.h"
#include "gpu_fixture.h"

namespace orvan::gpu {
namespace {

using testing::editor;

// Uses the shared editor, so the limits read here are those of the context that other tests render
// with.
TEST(GpuContext, OpensWithTheAdaptersName) {
    GpuEditor& e = editor();
    EXPECT_FALSE(e.adapter_name().empty());
    // Machines without a GPU (this one, CI) run Mesa's software adapter.
    if (!std::getenv("ORVAN_ANY_GPU")) {
        // Only the variable's presence counts: setting it to any value, even an empty one, skips
        // this check.
        EXPECT_NE(e.adapter_name().find("llvmpipe"), std::string::npos);
    }
    EXPECT_GE(e.limits().max_texture_2d, 8192u);
    // The buffer limit is expected to be exactly 2 GiB, while the texture side only has a lower
    // bound because it varies by adapter.
    EXPECT_EQ(e.limits().max_buffer_size, std::uint64_t{1} << 31);
}

// Compares one literal list with both the labels of the opened editor and the pipeline table, so a
// program that is added, dropped or moved has to be changed here too. Entry names alone are not
// unique: "main" and "finish" each occur twice, in different modules.
TEST(GpuContext, BuildsEveryProgram) {
    // The 43 programs by entry, in table order, a line a module: detail, lens,
    // edit, layer spread, halation, halo, display, scan, masks, spots.
    // clang-format off
    const std::vector<std::string> programs = {
        "prepare_chroma", "prepare_luma", "box_rows", "box_columns", "chroma_coeffs",
        "luma_coeffs", "denoise", "gauss_rows", "gauss_columns", "finish", "prepare_clarity",
        "clarity_coeffs", "clarity", "texture_coeffs", "texture", "haze_dark", "haze_min_rows",
        "haze_min_columns", "haze_means", "haze_coeffs", "dehaze", "prepare_tone", "tone_coeffs",
        "tone_stops", "photo_gains",
        "correct",
        "main", "film_densities",
        "rows", "columns",
        "glow_threshold", "diffusion_source", "scan_sharp_source", "scan_mist_source", "blur_rows",
        "blur_columns",
        "shrink", "spread",
        "main",
        "finish",
        "light", "print",
        "mend"};
    // clang-format on
    ASSERT_EQ(programs.size(), 43u);
    EXPECT_EQ(editor().program_labels(), programs);
    // The size is checked against PROGRAMS as well, which ties the editor's compile-time count to
    // the table.
    ASSERT_EQ(pipelines().size(), GpuEditor::PROGRAMS);
    std::vector<std::string> table;
    for (const auto& p : pipelines()) table.emplace_back(p.entry);
    EXPECT_EQ(table, programs);
}

// The first file of the made-up module is found and the second is not, so the error has to name
// the module and the one missing file.
TEST(GpuContext, AModuleWhoseTextIsMissingIsAnError) {
    EXPECT_TRUE(module_text(*find_module("detail")));
    const auto text = module_text(ModuleInfo{"probe", {"presence.glsl", "nowhere.glsl"}});
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error(),
              "the shader module probe needs nowhere.glsl, which the library does not hold");
}

// Every lookup must succeed, and the set of layouts in use must be as large as the layout table.
// Together these show that no layout is left without a pipeline.
TEST(GpuContext, EveryPipelineNamesAModuleAndALayoutOfTheTables) {
    std::set<std::string_view> used_layouts;
    for (const auto& p : pipelines()) {
        EXPECT_NE(find_module(p.module), nullptr) << p.entry;
        EXPECT_NE(find_layout(p.layout), nullptr) << p.entry;
        used_layouts.insert(p.layout);
    }
    EXPECT_EQ(modules().size(), 10u);
    EXPECT_EQ(layouts().size(), 12u);
    EXPECT_EQ(used_layouts.size(), 12u);
    EXPECT_EQ(find_layout("edit")->count, 13u);
}

// glslangValidator is a second compiler over the same texts, so a program
// that only the driver accepts (or only the driver rejects) shows.
TEST(GpuContext, GlslangValidatesEveryProgramText) {
    // The process id in the name keeps test processes running at the same time out of each other's
    // files.
    const auto dir = std::filesystem::temp_directory_path() / ("orvan-glsl-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    int validated = 0;
    for (const auto& p : pipelines()) {
        const auto text = module_text(*find_module(p.module));
        ASSERT_TRUE(text) << text.error();
        // The space in "layer spread" would split the path into two arguments in the shell
        // command. The entry is part of the name because one module yields several programs, and
        // the .comp ending tells glslangValidator to treat the text as a compute shader.
        const auto file = dir / (std::string(p.module == "layer spread" ? "layer_spread" : p.module) +
                                 "-" + std::string(p.entry) + ".comp");
        // The temporary stream is closed at the end of this statement, so the whole text is on
        // disk before the validator starts.
        std::ofstream(file) << program_text(*text, p.entry);
        const std::string command = "glslangValidator " + file.string() + " > " + file.string() + ".log 2>&1";
        // A missing glslangValidator also gives a nonzero status, so the test then fails instead
        // of skipping.
        const int status = std::system(command.c_str());
        std::ifstream log(file.string() + ".log");
        const std::string output((std::istreambuf_iterator<char>(log)), {});
        EXPECT_EQ(status, 0) << p.module << "/" << p.entry << ":\n" << output;
        ++validated;
    }
    // Ties the number of validated texts to the programs the editor really built.
    EXPECT_EQ(validated, static_cast<int>(editor().program_labels().size()));
    std::filesystem::remove_all(dir);
}

// The call to an undeclared function breaks only the compile step. The context itself opens, yet
// the failure is reported with the kind NoDevice, and the label passed to program() must appear in
// the message.
TEST(GpuContext, AProgramThatDoesNotCompileIsAnErrorWithTheLog) {
    auto context = Context::open();
    ASSERT_TRUE(context);
    auto p = (*context)->program("broken", "#version 430 core\nlayout(local_size_x = 1) in;\nvoid main() { nope(); }\n");
    ASSERT_FALSE(p);
    EXPECT_EQ(p.error().kind, GpuError::Kind::NoDevice);
    EXPECT_NE(p.error().message().find("the program broken did not compile"), std::string::npos);
}

TEST(GpuContext, SeveralContextsLiveAtOnce) {
    auto a = Context::open();
    auto b = Context::open();
    ASSERT_TRUE(a && b);
    EXPECT_EQ((*a)->adapter_name(), (*b)->adapter_name());
    // The arrow reaches the pointer inside the expected, so this destroys the second context. The
    // first must still bind and create a buffer afterwards.
    b->reset();
    ASSERT_TRUE((*a)->bind());
    EXPECT_TRUE((*a)->uniform_buffer("after", 16));
}

TEST(GpuError, MessagesAreTheUsersTexts) {
    struct Case {
        GpuError error;
        std::string text;
    };
    // Sizes are shown in whole megabytes, rounded down: 1073741823 bytes is one byte short of 1024
    // MB and reads as 1023.
    const Case cases[] = {
        {GpuError::no_adapter("none"), "no GPU adapter: none"},
        {GpuError::no_device("refused"), "could not open the GPU: refused"},
        {GpuError::no_image(), "no image uploaded (call set_image first)"},
        {GpuError::too_large(16385, 20, 16384), "16385\u00d720 is larger than this GPU's 16384px texture limit"},
        {GpuError::out_of_memory(1073741823, std::uint64_t{1} << 31),
         "the image needs 1023 MB, more than this GPU's 2048 MB buffer limit"},
        {GpuError::read_back("lost"), "could not read the result back: lost"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error.message(), c.text);
}

TEST(GpuPrelude, FloatsReadBackToTheSameValue) {
    struct Case {
        float v;
        const char* text;
    };
    // Whole numbers keep a ".0", since a bare 1 would be an int in GLSL. The digits are the
    // shortest that identify the float: -10.182 rather than its longer exact expansion.
    const Case cases[] = {{1.0f, "1.0"},      {-10.182f, "-10.182"}, {-0.0159f, "-0.0159"},
                          {0.0f, "0.0"},      {1e-5f, "1e-5"},       {2.5e16f, "2.5e16"},
                          {0.0001f, "0.0001"}, {6.620316f, "6.620316"}};
    for (const auto& c : cases) EXPECT_EQ(glsl_float(c.v), c.text);
    // Exact equality over the whole scene table shows that printing loses no bits.
    for (float v : scene_light::SCENE_LOG2) EXPECT_EQ(std::strtof(glsl_float(v).c_str(), nullptr), v);
}

TEST(GpuPrelude, TheSceneTableLineAndTheEmbeddedPrelude) {
    const std::string line = scene_table_glsl();
    EXPECT_TRUE(line.starts_with("const float SCENE_LOG2[256] = float[256](-10.182, -9.7549, -9.3279, "));
    EXPECT_TRUE(line.ends_with(", 2.7269);"));
    // 255 commas separate 256 numbers, which matches the declared array length.
    EXPECT_EQ(std::count(line.begin(), line.end(), ','), 255 + 0);
    // The build embedded the prelude from the same C++ values.
    EXPECT_EQ(std::string(shader_text::prelude), prelude_glsl());
    // The table line must open the prelude and end with its own line feed.
    EXPECT_TRUE(shader_text::prelude.starts_with(line + "\n"));
}

}  // namespace
}  // namespace orvan::gpu
