# The measured print tables and spectral sensitivity sets, written by
# tools/print-tables. The tables (13 MB) go to data/print_tables.bin in the
# build tree and are embedded with an assembler .incbin; the sensitivity sets
# are a small generated C++ source.
set(print_tables_bin ${PROJECT_BINARY_DIR}/data/print_tables.bin)
set(generated_dir ${CMAKE_CURRENT_BINARY_DIR}/generated)
set(sensitivities_cpp ${generated_dir}/sensitivities.cpp)

add_custom_command(
  OUTPUT ${print_tables_bin} ${sensitivities_cpp}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/data ${generated_dir}
  COMMAND print-tables ${print_tables_bin} ${sensitivities_cpp}
  DEPENDS print-tables
  COMMENT "Writing the measured print tables and sensitivity sets"
  VERBATIM)

orvan_embed(film-core orvan_print_tables ${print_tables_bin})
target_sources(film-core PRIVATE ${sensitivities_cpp})
