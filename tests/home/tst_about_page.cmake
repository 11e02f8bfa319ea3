# The firewall tile needs a real mDNS listener, which binds port 5353 and
# joins the multicast group: the test runs in a network namespace of its own
# with only loopback (root; without the right to make one, those cases skip).
set_target_properties(${TEST_TARGET} PROPERTIES
  CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/tests/support/private_net.sh")
