# Starts private PulseAudio daemons (skipped, with the reason, where
# PulseAudio or sox is missing).
set_tests_properties(${TEST_NAME} PROPERTIES
  SKIP_REGULAR_EXPRESSION "SKIP   : [^\n]*initTestCase")
