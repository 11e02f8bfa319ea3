# The sender always sends to the controllers' fixed realtime port, so the test
# listens on 127.0.0.1:21324 and must not share that port with another test.
set_tests_properties(${TEST_NAME} PROPERTIES RESOURCE_LOCK udp_port_21324)
