# The engine talks to a controller at 127.0.0.1 (HTTP on port 80, realtime
# datagrams to port 21324): the test runs in a network namespace of its own,
# where both ports are free. Outside one (not root) it skips with the reason.
set_target_properties(${TEST_TARGET} PROPERTIES
  CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/tests/support/private_net.sh")
set_tests_properties(${TEST_NAME} PROPERTIES
  RESOURCE_LOCK udp_port_21324
  SKIP_REGULAR_EXPRESSION "SKIP   : [^\n]*initTestCase")
