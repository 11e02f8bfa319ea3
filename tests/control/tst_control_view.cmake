# Starts sync for a fixture controller at 127.0.0.1, whose realtime datagrams
# go to the port the sender tests listen on.
set_tests_properties(${TEST_NAME} PROPERTIES RESOURCE_LOCK udp_port_21324)
