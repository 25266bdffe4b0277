# film-gpu: the GPU edit context over a headless EGL context with OpenGL 4.3
# compute. Its GLSL texts live in src/edit/gpu/shaders; tools/gpu-shaders
# embeds them with the prelude it writes from the C++ constants, so the
# shader side cannot drift from the CPU side.
set(gpu_dir ${CMAKE_CURRENT_SOURCE_DIR}/src/edit/gpu)
file(GLOB gpu_shader_files CONFIGURE_DEPENDS ${gpu_dir}/shaders/*.glsl ${gpu_dir}/shaders/*.comp)
list(SORT gpu_shader_files)
set(gpu_shaders_cpp ${CMAKE_CURRENT_BINARY_DIR}/generated/gpu_shaders.cpp)
add_custom_command(
  OUTPUT ${gpu_shaders_cpp}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated
  COMMAND gpu-shaders ${gpu_shaders_cpp} ${gpu_shader_files}
  DEPENDS gpu-shaders ${gpu_shader_files}
  COMMENT "Embedding the GLSL shaders and their prelude"
  VERBATIM)

file(GLOB gpu_sources CONFIGURE_DEPENDS ${gpu_dir}/*.cpp)
add_library(film-gpu STATIC ${gpu_sources} ${gpu_shaders_cpp})
target_link_libraries(film-gpu PUBLIC film-core)
# GLVND's libOpenGL exports every core entry point, so no loader is needed.
pkg_check_modules(GPU_GL REQUIRED IMPORTED_TARGET egl opengl)
target_link_libraries(film-gpu PRIVATE PkgConfig::GPU_GL)
target_compile_definitions(film-gpu PRIVATE GL_GLEXT_PROTOTYPES=1)

orvan_add_tests(${gpu_dir} film-gpu)
