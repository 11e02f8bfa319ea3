# Audio sync goes to the controllers' fixed port: the test listens on
# 127.0.0.1:11988 and 127.0.0.2:11988, one test at a time. A second reader of
# the packets is a small Python script (standard library only).
set_tests_properties(${TEST_NAME} PROPERTIES RESOURCE_LOCK udp_port_11988)
find_program(LUMAVEX_PYTHON3 python3)
if(LUMAVEX_PYTHON3)
  set_property(TEST ${TEST_NAME} APPEND PROPERTY ENVIRONMENT "LUMAVEX_PYTHON=${LUMAVEX_PYTHON3}")
endif()
