# Runs the command-line tools that reviewers use; build them with the test.
add_dependencies(${TEST_TARGET} music_analyse zone_colors)
set_property(TEST ${TEST_NAME} APPEND PROPERTY ENVIRONMENT
  "LUMAVEX_MUSIC_ANALYSE=$<TARGET_FILE:music_analyse>"
  "LUMAVEX_ZONE_COLORS=$<TARGET_FILE:zone_colors>")
