# Starts a private PipeWire session and runs the capture probe under pw-v4l2
# (skipped, with the reason, where a part of it is missing).
add_dependencies(${TEST_TARGET} capture_probe)
set_property(TEST ${TEST_NAME} APPEND PROPERTY ENVIRONMENT "LUMAVEX_CAPTURE_PROBE=$<TARGET_FILE:capture_probe>")
set_tests_properties(${TEST_NAME} PROPERTIES
  SKIP_REGULAR_EXPRESSION "SKIP   : [^\n]*initTestCase")
