# One test program per `*_test.cpp` found in a `tests/` folder below DIR,
# linked against LIBS. Each program is named after its file, so a test's
# source is found from its name. `EXCLUDE regex` leaves out the tests of a
# folder that another library owns.
function(orvan_add_tests dir)
  if(ORVAN_FUZZ)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "EXCLUDE" "")
  file(GLOB_RECURSE test_sources CONFIGURE_DEPENDS "${dir}/*/tests/*_test.cpp" "${dir}/tests/*_test.cpp")
  if(arg_EXCLUDE)
    list(FILTER test_sources EXCLUDE REGEX "${arg_EXCLUDE}")
  endif()
  foreach(src IN LISTS test_sources)
    get_filename_component(name "${src}" NAME_WE)
    add_executable(${name} "${src}")
    target_link_libraries(${name} PRIVATE ${arg_UNPARSED_ARGUMENTS} GTest::gtest GTest::gtest_main GTest::gmock)
    target_compile_definitions(${name} PRIVATE ORVAN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                               ORVAN_BINARY_DIR="${PROJECT_BINARY_DIR}")
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
  endforeach()
endfunction()

# Every source of a library below DIR except its tests (and, with a third
# argument, except the sources matching that regex).
function(orvan_sources out dir)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.S")
  list(FILTER sources EXCLUDE REGEX "/tests/")
  if(ARGC GREATER 2)
    list(FILTER sources EXCLUDE REGEX "${ARGV2}")
  endif()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# Embeds BINARY, a file the build writes, into TARGET as the hidden symbols
# SYMBOL (its first byte) and SYMBOL_end (just past its last), through an
# assembler .incbin; the object is rebuilt whenever the file changes.
function(orvan_embed target symbol binary)
  set(asm ${CMAKE_CURRENT_BINARY_DIR}/generated/${symbol}.S)
  file(CONFIGURE OUTPUT ${asm} CONTENT [=[
    .section .rodata.@symbol@, "a"
    .balign 16
    .globl @symbol@
    .hidden @symbol@
    .type @symbol@, @object
@symbol@:
    .incbin "@binary@"
    .globl @symbol@_end
    .hidden @symbol@_end
@symbol@_end:
    .size @symbol@, @symbol@_end - @symbol@
    .section .note.GNU-stack, "", @progbits
]=] @ONLY)
  set_source_files_properties(${asm} PROPERTIES OBJECT_DEPENDS ${binary})
  target_sources(${target} PRIVATE ${asm} ${binary})
endfunction()
