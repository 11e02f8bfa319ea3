# On a private Xvfb display with a tray host; skipped (with the reason) where
# Xvfb or trayer is missing.
add_dependencies(${TEST_TARGET} app LUMAVEX)
include(${CMAKE_CURRENT_LIST_DIR}/app_module.cmake)
set_target_properties(${TEST_TARGET} PROPERTIES
  CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/tests/support/run_under_xvfb.sh;--trayer;--")
set_tests_properties(${TEST_NAME} PROPERTIES
  ENVIRONMENT "LUMAVEX_SOURCE_DIR=${PROJECT_SOURCE_DIR};LUMAVEX_BINARY_DIR=${PROJECT_BINARY_DIR}"
  SKIP_REGULAR_EXPRESSION "SKIP   : [^\n]*initTestCase[^\n]*no X display for this test"
  RESOURCE_LOCK xvfb_tray)

# The real application is unloaded while its home screen's discovery and cloud
# tasks still wait; in the program they live as long as the process.
set_tests_properties(${TEST_NAME} PROPERTIES
  ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::detect_leaks=0")
