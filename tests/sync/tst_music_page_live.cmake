# The program's window with its real sound capture (lumavex_host and the
# stand-in application), on a private Xvfb in a network namespace of its own,
# with a private PulseAudio started by the test. Skipped, with the reason,
# where one of them cannot start.
target_link_libraries(${TEST_TARGET} PRIVATE lumavex_host)
include(${PROJECT_SOURCE_DIR}/tests/host/app_module.cmake)
set_target_properties(${TEST_TARGET} PROPERTIES
  CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/tests/support/run_under_xvfb.sh;--")
find_program(LUMAVEX_PYTHON3 python3)
set_tests_properties(${TEST_NAME} PROPERTIES
  ENVIRONMENT "LUMAVEX_SOURCE_DIR=${PROJECT_SOURCE_DIR};LUMAVEX_BINARY_DIR=${PROJECT_BINARY_DIR};LUMAVEX_PYTHON=${LUMAVEX_PYTHON3}"
  SKIP_REGULAR_EXPRESSION "SKIP   : [^\n]*initTestCase")
