/*
 * Holds the module, layout and pipeline tables and turns them into checked GL compute programs.
 * The tables refer to each other only by label strings, which find_module and find_layout compare
 * at run time, so a renamed label must change in each table that uses it. Text is built in two
 * steps: module_text joins the sources of a module once, then program_text adds the head that
 * selects one entry. build_pipeline takes that joined text, has the context build the program, and
 * compares what the program really declares with the tables.
 */
#include "edit/gpu/programs.h"

#include <fmt/format.h>

#include <algorithm>

#include "edit/gpu/shader_text.h"

namespace orvan::gpu {

namespace {

// Short names keep the layout table readable. W and W8 are separate kinds, so a shader that
// declares a float image where the table expects a word image fails the check in build_pipeline.
constexpr auto U = Binding::uniform;
constexpr auto S = Binding::storage;
constexpr auto T = Binding::texture;
constexpr auto T3 = Binding::texture3;
constexpr auto W = Binding::image;
constexpr auto W8 = Binding::uimage;  // rgba8unorm, packed by the shader into one word

// Files are appended in the order listed here. A module with fewer than five leaves the remaining
// names empty, and module_text passes over those.
constexpr ModuleInfo kModules[] = {
    {"edit", {"edit.comp", "photo_map.glsl"}},
    {"halation", {"halation.comp"}},
    {"display", {"display.comp"}},
    {"detail", {"detail.comp", "presence.glsl", "tone_ranges.glsl", "photo_rules.glsl", "photo_map.glsl"}},
    {"lens", {"lens.comp"}},
    {"layer spread", {"layer_spread.comp"}},
    {"halo", {"halo.comp"}},
    {"scan", {"scan.comp"}},
    {"masks", {"masks.comp"}},
    {"spots", {"spots.comp"}},
};

// N is deduced from the braced list, so the count cannot disagree with the entries. More than 13
// entries fail to compile, because kLayouts is evaluated as a constant and the write past the
// array is rejected.
template <std::size_t N>
constexpr LayoutInfo layout(std::string_view label, const LayoutEntry (&e)[N]) {
    // The slots after N stay zero and would read as extra entries at binding 0; readers go through
    // used(), which stops at N.
    LayoutInfo info{label, {}, N};
    for (std::size_t i = 0; i < N; ++i) info.entries[i] = e[i];
    return info;
}

// Binding numbers belong to the module, not to the layout, so layouts of one module may use
// different parts of one numbering. In halation, "glow threshold" takes 0 to 2 and "blur" takes 3
// to 5; in edit, one program writes image 6 and the other image 12.
constexpr LayoutInfo kLayouts[] = {
    layout("edit", {{0, U}, {1, U}, {2, U}, {3, T}, {4, T}, {5, T3}, {6, W}, {7, T}, {8, T}, {9, T3},
                    {10, T3}, {11, T}, {13, T}}),
    layout("film densities", {{0, U}, {1, U}, {2, U}, {3, T}, {4, T}, {7, T}, {8, T}, {9, T3}, {12, W}}),
    layout("layer spread", {{0, U}, {1, T}, {2, W}}),
    layout("halo", {{0, U}, {1, U}, {2, T}, {3, W}}),
    layout("glow threshold", {{0, U}, {1, T}, {2, W}}),
    layout("blur", {{3, U}, {4, T}, {5, W}}),
    layout("detail", {{0, U}, {1, U}, {2, T}, {3, T}, {4, T}, {5, T}, {6, W}, {7, W}}),
    layout("lens", {{0, U}, {1, T}, {2, T}, {3, W}}),
    layout("display", {{0, U}, {1, T}, {2, W8}, {3, S}}),
    layout("scan", {{0, U}, {1, T}, {2, T}, {3, T}, {4, W}, {5, T}, {6, T}, {7, T}, {8, T}}),
    layout("masks", {{0, U}, {1, T}, {2, T}, {3, T}, {4, W}}),
    layout("spots", {{0, U}, {1, T}, {2, W}}),
};

// Each row gives module, layout, entry and workgroup width and height. Entry names repeat between
// modules ("main" in edit and display, "finish" in detail and scan), so a program is identified by
// module and entry together. The sizes must equal those the shader declares, or the build fails.
constexpr PipelineInfo kPipelines[] = {
    {"detail", "detail", "prepare_chroma", 8, 8},
    {"detail", "detail", "prepare_luma", 8, 8},
    {"detail", "detail", "box_rows", 64, 1},
    {"detail", "detail", "box_columns", 64, 1},
    {"detail", "detail", "chroma_coeffs", 8, 8},
    {"detail", "detail", "luma_coeffs", 8, 8},
    {"detail", "detail", "denoise", 8, 8},
    {"detail", "detail", "gauss_rows", 8, 8},
    {"detail", "detail", "gauss_columns", 8, 8},
    {"detail", "detail", "finish", 8, 8},
    {"detail", "detail", "prepare_clarity", 8, 8},
    {"detail", "detail", "clarity_coeffs", 8, 8},
    {"detail", "detail", "clarity", 8, 8},
    {"detail", "detail", "texture_coeffs", 8, 8},
    {"detail", "detail", "texture", 8, 8},
    {"detail", "detail", "haze_dark", 8, 8},
    {"detail", "detail", "haze_min_rows", 8, 8},
    {"detail", "detail", "haze_min_columns", 8, 8},
    {"detail", "detail", "haze_means", 8, 8},
    {"detail", "detail", "haze_coeffs", 8, 8},
    {"detail", "detail", "dehaze", 8, 8},
    {"detail", "detail", "prepare_tone", 8, 8},
    {"detail", "detail", "tone_coeffs", 8, 8},
    {"detail", "detail", "tone_stops", 8, 8},
    {"detail", "detail", "photo_gains", 8, 8},
    {"lens", "lens", "correct", 8, 8},
    {"edit", "edit", "main", 8, 8},
    {"edit", "film densities", "film_densities", 8, 8},
    {"layer spread", "layer spread", "rows", 8, 8},
    {"layer spread", "layer spread", "columns", 8, 8},
    {"halation", "glow threshold", "glow_threshold", 8, 8},
    {"halation", "glow threshold", "diffusion_source", 8, 8},
    {"halation", "glow threshold", "scan_sharp_source", 8, 8},
    {"halation", "glow threshold", "scan_mist_source", 8, 8},
    {"halation", "blur", "blur_rows", 64, 1},
    {"halation", "blur", "blur_columns", 64, 1},
    {"halo", "halo", "shrink", 8, 8},
    {"halo", "halo", "spread", 8, 8},
    {"display", "display", "main", 16, 16},
    {"scan", "scan", "finish", 8, 8},
    {"masks", "masks", "light", 8, 8},
    {"masks", "masks", "print", 8, 8},
    {"spots", "spots", "mend", 8, 8},
};
static_assert(std::size(kPipelines) == 43);

const char* kind_name(Binding k) {
    switch (k) {
        case Binding::uniform: return "a uniform block";
        case Binding::storage: return "a storage block";
        case Binding::texture: return "a 2-D texture";
        case Binding::texture3: return "a 3-D texture";
        case Binding::image: return "a float image";
        case Binding::uimage: return "a word image";
    }
    // Reached only by a value outside the enumerators.
    return "?";
}

}  // namespace

std::span<const ModuleInfo> modules() { return kModules; }
std::span<const LayoutInfo> layouts() { return kLayouts; }
std::span<const PipelineInfo> pipelines() { return kPipelines; }

// Compares the characters of the label exactly; null when no row matches. The pointer refers to a
// static table and stays valid for the whole run.
const ModuleInfo* find_module(std::string_view label) {
    for (const auto& m : kModules)
        if (m.label == label) return &m;
    return nullptr;
}

const LayoutInfo* find_layout(std::string_view label) {
    for (const auto& l : kLayouts)
        if (l.label == label) return &l;
    return nullptr;
}

// Stops at the first file it cannot find. The version line is left out because GLSL wants it ahead
// of everything else, and program_text still has to put the define between it and this text.
std::expected<std::string, std::string> module_text(const ModuleInfo& module) {
    const auto missing = [&](std::string_view file) {
        return std::unexpected(fmt::format(
            "the shader module {} needs {}, which the library does not hold", module.label, file));
    };
    const auto common = shader_text::find("common.glsl");
    if (!common) return missing("common.glsl");
    std::string text = std::string(shader_text::prelude) + "\n" + std::string(*common);
    for (const auto file : module.files) {
        if (file.empty()) continue;
        const auto body = shader_text::find(file);
        if (!body) return missing(file);
        // The line feed keeps the last line of one file from running into the first line of the
        // next, which would break a directive there.
        text += "\n";
        text += *body;
    }
    return text;
}

// For box_rows the text starts with "#version 430 core", then "#define ENTRY_box_rows 1". The
// define precedes the module text so that its conditionals already see it.
std::string program_text(std::string_view module_text, std::string_view entry) {
    return fmt::format("#version 430 core\n#define ENTRY_{} 1\n{}", entry, module_text);
}

std::expected<Program, GpuError> build_pipeline(Context& context, const PipelineInfo& pipeline,
                                                std::string_view module_text) {
    // A failure from the context is passed on unchanged, before any check against the tables.
    auto program = context.program(pipeline.entry, program_text(module_text, pipeline.entry));
    if (!program) return program;
    // The layout label must be one of kLayouts, as it is for every row of kPipelines.
    const LayoutInfo* layout = find_layout(pipeline.layout);
    // The check runs one way: each resource of the program must be listed with the same number and
    // kind, but a listed binding the program does not use is no error. Programs that need only
    // part of a layout can therefore share it.
    for (const auto& r : context.resources(*program)) {
        const auto used = layout->used();
        const bool listed = std::any_of(used.begin(), used.end(), [&](const LayoutEntry& e) {
            return e.binding == r.binding && e.kind == r.kind;
        });
        if (!listed)
            return std::unexpected(GpuError::no_device(fmt::format(
                "the program {} binds {} \"{}\" at {}, which its layout \"{}\" does not hold",
                pipeline.entry, kind_name(r.kind), r.name, r.binding, layout->label)));
    }
    // The table has no depth column; every program must declare a depth of 1.
    const auto size = context.workgroup_size(*program);
    if (size[0] != pipeline.workgroup_x || size[1] != pipeline.workgroup_y || size[2] != 1)
        return std::unexpected(GpuError::no_device(
            fmt::format("the program {} declares workgroups of {}×{}×{}, not {}×{}", pipeline.entry,
                        size[0], size[1], size[2], pipeline.workgroup_x, pipeline.workgroup_y)));
    return program;
}

}  // namespace orvan::gpu
