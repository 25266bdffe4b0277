# Runs the generator once more and compares its output with the build's.
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${TOOL} ${OUT}/print_tables.bin ${OUT}/sensitivities.cpp
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "print-tables failed: ${rc}")
endif()
foreach(pair "print_tables.bin;${TABLES}" "sensitivities.cpp;${SETS}")
  list(GET pair 0 name)
  list(GET pair 1 built)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/${name} ${built}
                  RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "${name} differs from the build's ${built}")
  endif()
endforeach()
