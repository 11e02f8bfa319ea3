# Starts private Xvfb servers (skipped, with the reason, where Xvfb is missing).
set_tests_properties(${TEST_NAME} PROPERTIES
  SKIP_REGULAR_EXPRESSION "SKIP   : [^\n]*initTestCase[^\n]*no X display for this test")
