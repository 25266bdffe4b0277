# One test program per `*_test.cpp` found in a `tests/` folder below DIR,
# linked against LIBS. Each program is named after its file, so a test's
# source is found from its name. `EXCLUDE regex` leaves out the tests of a
# folder that another library owns.
function(orvan_add_tests dir)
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
