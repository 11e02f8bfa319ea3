# The program's window on the real application library and the real X11
# capture, on a private Xvfb in a network namespace of its own (ports 80 and
# 21324 are the test's); skipped, with the reason, where Xvfb is missing or no
# namespace can be made.
add_dependencies(${TEST_TARGET} app)
target_link_libraries(${TEST_TARGET} PRIVATE lumavex_host xcb)
target_compile_definitions(${TEST_TARGET} PRIVATE TEST_APP_MODULE="$<TARGET_FILE:app>")
set_target_properties(${TEST_TARGET} PROPERTIES
  CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/tests/support/run_under_xvfb.sh;--")
set_tests_properties(${TEST_NAME} PROPERTIES
  ENVIRONMENT "LUMAVEX_SOURCE_DIR=${PROJECT_SOURCE_DIR};LUMAVEX_BINARY_DIR=${PROJECT_BINARY_DIR}"
  SKIP_REGULAR_EXPRESSION "SKIP   : [^\n]*initTestCase"
  TIMEOUT 120)
# The real application is unloaded while its home screen's discovery and cloud
# tasks still wait; in the program they live as long as the process.
set_tests_properties(${TEST_NAME} PROPERTIES
  ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::detect_leaks=0")
