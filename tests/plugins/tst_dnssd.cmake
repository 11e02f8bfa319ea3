# Runs inside network namespaces of its own, with avahi-daemons on both ends
# of a veth pair (root only; skipped with the reason otherwise). Namespace
# tests take one lock so that their daemons never overlap.
set_target_properties(${TEST_TARGET} PROPERTIES
  CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/tests/support/mdns_netns.sh")
set_tests_properties(${TEST_NAME} PROPERTIES
  SKIP_RETURN_CODE 77
  RESOURCE_LOCK lumavex_netns
  TIMEOUT 180)
