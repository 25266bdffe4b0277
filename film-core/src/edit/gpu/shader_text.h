#pragma once
// The shader texts compiled into the library (written by tools/gpu-shaders
// from src/edit/gpu/shaders): the generated prelude and each file's text.

#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace orvan::gpu::shader_text {

struct File {
    std::string_view name;  // "common.glsl", "display.comp", ...
    std::string_view text;  // without a final line feed
};

extern const std::string_view prelude;
std::span<const File> files();

// The text of one file, none when the library holds no such file.
inline std::optional<std::string_view> find(std::string_view name) {
    for (const auto& f : files())
        if (f.name == name) return f.text;
    return std::nullopt;
}

}  // namespace orvan::gpu::shader_text
