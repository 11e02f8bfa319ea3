set_tests_properties(${TEST_NAME} PROPERTIES RESOURCE_LOCK udp_port_21324)
