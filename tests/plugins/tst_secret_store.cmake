# Runs against a real Secret Service: gnome-keyring in a private D-Bus session
# with a private HOME (tests/support/secret_service_session.sh). CTest starts
# the test through the script as the target's emulator, which CMake 3.25 puts
# in front of every test command of the target.
set_target_properties(${TEST_TARGET} PROPERTIES
  CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/tests/support/secret_service_session.sh")
set_tests_properties(${TEST_NAME} PROPERTIES TIMEOUT 120)
