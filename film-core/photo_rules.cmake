# The photo-rules model, written into the build tree by tools/photo-rules and
# embedded with an assembler .incbin (film-core/src/edit/photo_rules_data.cpp
# reads it).
set(photo_rules_bin ${PROJECT_BINARY_DIR}/data/photo_rules.bin)
set(photo_rules_asm ${CMAKE_CURRENT_BINARY_DIR}/generated/photo_rules.S)

add_custom_command(
  OUTPUT ${photo_rules_bin}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/data
  COMMAND photo-rules ${photo_rules_bin}
  DEPENDS photo-rules
  COMMENT "Fitting the photo-rules model"
  VERBATIM)

file(CONFIGURE OUTPUT ${photo_rules_asm} CONTENT [=[
/* The photo-rules model: 207,960 little-endian floats. */
    .section .rodata.orvan_photo_rules, "a"
    .balign 16
    .globl orvan_photo_rules
    .hidden orvan_photo_rules
    .type orvan_photo_rules, @object
orvan_photo_rules:
    .incbin "@photo_rules_bin@"
    .globl orvan_photo_rules_end
    .hidden orvan_photo_rules_end
orvan_photo_rules_end:
    .size orvan_photo_rules, orvan_photo_rules_end - orvan_photo_rules
    .section .note.GNU-stack, "", @progbits
]=] @ONLY)

set_source_files_properties(${photo_rules_asm} PROPERTIES OBJECT_DEPENDS ${photo_rules_bin})
target_sources(film-core PRIVATE ${photo_rules_asm} ${photo_rules_bin})
