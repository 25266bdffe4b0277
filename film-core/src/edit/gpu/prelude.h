#pragma once
// The generated start of every shader text: the scene-level table and the
// constants that the CPU stages define, written as GLSL from the C++ values
// themselves. tools/gpu-shaders calls it at build time and embeds the text,
// so the shaders cannot drift from the CPU side.

#include <string>

namespace orvan::gpu {

// A 32-bit float as GLSL reads it back to the same value: the shortest such
// decimal, always with a point and a digit after it (1.0, -10.182); a
// non-zero magnitude below 1e-4 or at least 1e16 in exponent form (1e-5).
std::string glsl_float(float v);

// "const float SCENE_LOG2[256] = float[256](-10.182, -9.7549, ...);"
std::string scene_table_glsl();

// The table line, then one line per shared constant.
std::string prelude_glsl();

}  // namespace orvan::gpu
