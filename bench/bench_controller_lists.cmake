# The screens stand on the tests' fake controller, fixture server and the
# home and control page rigs (headers of the test gear); the rigs' cloud
# session needs the tests' cloud address in place of the program's.
set_property(TARGET ${BENCH_TARGET} PROPERTY LINK_LIBRARIES
  lumavex_app lumavex_test_controller lumavex_test_cloud lumavex_test_cloud_config lumavex_test_support
  Qt6::Test benchmark::benchmark benchmark::benchmark_main)
