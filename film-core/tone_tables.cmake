# The fitted tone tables of the Lightroom-style sliders, written into the
# build tree by tools/tone-tables and compiled into film-core.
set(tone_tables_cpp ${CMAKE_CURRENT_BINARY_DIR}/generated/tone_tables.cpp)
add_custom_command(
  OUTPUT ${tone_tables_cpp}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated
  COMMAND tone-tables ${tone_tables_cpp}
  DEPENDS tone-tables
  COMMENT "Writing the fitted tone tables"
  VERBATIM)
target_sources(film-core PRIVATE ${tone_tables_cpp})
