# The measured print tables and spectral sensitivity sets, written by
# tools/print-tables. The tables (13 MB) go to data/print_tables.bin in the
# build tree and are embedded with an assembler .incbin; the sensitivity sets
# are a small generated C++ source.
set(print_tables_bin ${PROJECT_BINARY_DIR}/data/print_tables.bin)
set(generated_dir ${CMAKE_CURRENT_BINARY_DIR}/generated)
set(sensitivities_cpp ${generated_dir}/sensitivities.cpp)
set(print_tables_asm ${generated_dir}/print_tables.S)

add_custom_command(
  OUTPUT ${print_tables_bin} ${sensitivities_cpp}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/data ${generated_dir}
  COMMAND print-tables ${print_tables_bin} ${sensitivities_cpp}
  DEPENDS print-tables
  COMMENT "Writing the measured print tables and sensitivity sets"
  VERBATIM)

file(CONFIGURE OUTPUT ${print_tables_asm} CONTENT [=[
/* The measured print tables, in storage order. */
    .section .rodata.orvan_print_tables, "a"
    .balign 16
    .globl orvan_print_tables
    .hidden orvan_print_tables
    .type orvan_print_tables, @object
orvan_print_tables:
    .incbin "@print_tables_bin@"
    .globl orvan_print_tables_end
    .hidden orvan_print_tables_end
orvan_print_tables_end:
    .size orvan_print_tables, orvan_print_tables_end - orvan_print_tables
    .section .note.GNU-stack, "", @progbits
]=] @ONLY)

# The object must be rebuilt whenever the tables change.
set_source_files_properties(${print_tables_asm} PROPERTIES OBJECT_DEPENDS ${print_tables_bin})
target_sources(film-core PRIVATE ${print_tables_asm} ${sensitivities_cpp} ${print_tables_bin})
