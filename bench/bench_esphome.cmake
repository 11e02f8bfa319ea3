# The node is played by the fixture HTTP server of the test gear.
target_link_libraries(${BENCH_TARGET} PRIVATE lumavex_test_support)
