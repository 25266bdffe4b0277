# The photo-rules model, written into the build tree by tools/photo-rules and
# embedded (film-core/src/edit/analysis/rules_data.cpp reads it).
set(photo_rules_bin ${PROJECT_BINARY_DIR}/data/photo_rules.bin)

add_custom_command(
  OUTPUT ${photo_rules_bin}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/data
  COMMAND photo-rules ${photo_rules_bin}
  DEPENDS photo-rules
  COMMENT "Fitting the photo-rules model"
  VERBATIM)

orvan_embed(film-core orvan_photo_rules ${photo_rules_bin})
