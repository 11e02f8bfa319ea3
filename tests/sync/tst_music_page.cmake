# Starts sync for a fixture controller at 127.0.0.1, whose realtime and audio
# sync datagrams go to the ports the sender tests listen on.
set_tests_properties(${TEST_NAME} PROPERTIES RESOURCE_LOCK "udp_port_21324;udp_port_11988")
# One case skips under the sanitizers (it says why); the rest still count.
set_tests_properties(${TEST_NAME} PROPERTIES SKIP_REGULAR_EXPRESSION "SKIP   : [^\n]*initTestCase")
