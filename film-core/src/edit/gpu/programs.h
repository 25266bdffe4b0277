#pragma once
// The compute programs of the GPU edit context: ten shader modules, twelve
// bind group layouts and 43 programs, one a WGSL-style entry point. A
// module's text is the generated prelude, common.glsl and the module's own
// files, joined by line feeds; each program is that text with
// "#define ENTRY_<entry>" in front, which selects the entry's main().
//
// GL has no bind group layouts: a layout here is the table a program's
// bindings must match, and building a program checks it by introspection.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "edit/gpu/context.h"

namespace orvan::gpu {

struct ModuleInfo {
    std::string_view label;
    std::array<std::string_view, 5> files;  // shader files after common.glsl; empty ones unused
};

struct LayoutEntry {
    int binding;
    Binding kind;
};

struct LayoutInfo {
    std::string_view label;
    std::array<LayoutEntry, 13> entries;
    std::size_t count;
    std::span<const LayoutEntry> used() const { return {entries.data(), count}; }
};

struct PipelineInfo {
    std::string_view module;
    std::string_view layout;
    std::string_view entry;
    int workgroup_x;
    int workgroup_y;
};

std::span<const ModuleInfo> modules();
std::span<const LayoutInfo> layouts();
// The 43 programs, modules in the order the context builds them.
std::span<const PipelineInfo> pipelines();

const ModuleInfo* find_module(std::string_view label);
const LayoutInfo* find_layout(std::string_view label);

// The module's text after the version line, or the error naming a file of
// it that the library does not hold.
std::expected<std::string, std::string> module_text(const ModuleInfo& module);
// The whole text of one program of a module.
std::string program_text(std::string_view module_text, std::string_view entry);

// Builds one program and checks its bindings against its layout and its
// workgroup size against the table; NoDevice when either differs.
std::expected<Program, GpuError> build_pipeline(Context& context, const PipelineInfo& pipeline,
                                                std::string_view module_text);

}  // namespace orvan::gpu
