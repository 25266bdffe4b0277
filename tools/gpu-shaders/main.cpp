// gpu-shaders OUT.cpp SHADER...: writes a C++ source that holds the prelude
// (edit/gpu/prelude.h) and every shader text by its file name, for
// edit/gpu/shader_text.h. Written through a temporary name and renamed, so a
// failed run leaves no half file for the build to pick up.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "edit/gpu/prelude.h"

namespace {

// A raw string literal whose delimiter the text cannot contain.
std::string literal(const std::string& text) {
    if (text.find(")glsl\"") != std::string::npos) {
        std::fprintf(stderr, "gpu-shaders: a shader text holds the literal's delimiter\n");
        std::exit(1);
    }
    return "R\"glsl(" + text + ")glsl\"";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: gpu-shaders OUT.cpp SHADER...\n");
        return 2;
    }
    std::ostringstream out;
    out << "// Written by tools/gpu-shaders; do not edit.\n"
        << "#include \"edit/gpu/shader_text.h\"\n\n"
        << "namespace orvan::gpu::shader_text {\n\n"
        << "const std::string_view prelude = " << literal(orvan::gpu::prelude_glsl()) << ";\n\n"
        << "const std::array<File, " << (argc - 2) << "> files_array = {{\n";
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "gpu-shaders: cannot read %s\n", argv[i]);
            return 1;
        }
        std::ostringstream text;
        text << in.rdbuf();
        std::string body = text.str();
        // Texts are joined with one line feed between them; a final one would double it.
        while (!body.empty() && body.back() == '\n') body.pop_back();
        out << "    {\"" << std::filesystem::path(argv[i]).filename().string() << "\", "
            << literal(body) << "},\n";
    }
    out << "}};\n\nstd::span<const File> files() { return files_array; }\n\n"
        << "}  // namespace orvan::gpu::shader_text\n";
    const std::filesystem::path target(argv[1]);
    const std::filesystem::path temporary = target.string() + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << out.str();
        if (!file.flush()) {
            std::fprintf(stderr, "gpu-shaders: cannot write %s\n", temporary.c_str());
            return 1;
        }
    }
    std::filesystem::rename(temporary, target);
    return 0;
}
