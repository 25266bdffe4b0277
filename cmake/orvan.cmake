# One test program per `*_test.cpp` found in a `tests/` folder below DIR,
# linked against LIBS. Each program is named after its file, so a test's
# source is found from its name. `EXCLUDE regex` leaves out the tests of a
# folder that another library owns.
function(orvan_add_tests dir)
  if(ORVAN_FUZZ)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "EXCLUDE" "")
  # A glob's `*` stops at a slash, so every `*_test.cpp` below DIR is found
  # and those in a `tests/` folder, however deep, are kept.
  file(GLOB_RECURSE test_sources CONFIGURE_DEPENDS "${dir}/*_test.cpp")
  list(FILTER test_sources INCLUDE REGEX "/tests/[^/]*_test\\.cpp$")
  if(arg_EXCLUDE)
    list(FILTER test_sources EXCLUDE REGEX "${arg_EXCLUDE}")
  endif()
  # What the build asked for, for the tests of the sanitizer detection.
  string(FIND "${ORVAN_SANITIZE}" "address" address_at)
  if(address_at EQUAL -1)
    set(address 0)
  else()
    set(address 1)
  endif()
  foreach(src IN LISTS test_sources)
    get_filename_component(name "${src}" NAME_WE)
    add_executable(${name} "${src}")
    target_link_libraries(${name} PRIVATE ${arg_UNPARSED_ARGUMENTS} GTest::gtest GTest::gtest_main GTest::gmock)
    # A test's own code keeps line tables only: enough for a failure's
    # place and a sanitizer's report, at a fraction of the size.
    target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo,Debug>:-g1>)
    target_compile_definitions(${name} PRIVATE ORVAN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                               ORVAN_BINARY_DIR="${PROJECT_BINARY_DIR}"
                                               ORVAN_BUILT_WITH_ADDRESS_SANITIZER=${address})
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

# A generator run by the build, linked with the film-core object libraries
# named after it: in a sanitizer build it is built without the
# instrumentation and links their uninstrumented twins (see
# `orvan_objects`), since the build runs it (the photo-rules fit takes
# several times as long instrumented) and its output is the same; the code
# it shares with film-core is checked there.
function(orvan_generator target)
  set(objects ${ARGN})
  if(ORVAN_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=all)
    target_link_options(${target} PRIVATE -fno-sanitize=all)
    list(TRANSFORM objects APPEND -plain)
  endif()
  target_link_libraries(${target} PRIVATE ${objects})
endfunction()

# The object library NAME of SOURCES for film-core and, in a sanitizer
# build, its uninstrumented twin NAME-plain for the generators.
function(orvan_objects name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBS")
  set(targets ${name})
  if(ORVAN_SANITIZE)
    list(APPEND targets ${name}-plain)
  endif()
  foreach(t IN LISTS targets)
    add_library(${t} OBJECT ${arg_SOURCES})
    target_include_directories(${t} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${t} PUBLIC ${arg_LIBS})
  endforeach()
  if(ORVAN_SANITIZE)
    target_compile_options(${name}-plain PRIVATE -fno-sanitize=all)
  endif()
endfunction()
