# Without a Secret Service, twice: with no session bus at all (the test points
# the bus address nowhere itself), and on a private bus on which no Secret
# Service runs or can be started.
add_test(NAME ${TEST_NAME}_bus
  COMMAND "${PROJECT_SOURCE_DIR}/tests/support/secret_service_session.sh" --no-secret-service
          $<TARGET_FILE:${TEST_TARGET}>)
set_tests_properties(${TEST_NAME}_bus PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LUMAVEX_SOURCE_DIR=${PROJECT_SOURCE_DIR};LUMAVEX_BINARY_DIR=${PROJECT_BINARY_DIR}"
  TIMEOUT 120)
