# Runs the program's window (lumavex_host) on the real application library
# and a private Xvfb, with the fixture controller of the tests.
add_dependencies(${BENCH_TARGET} app)
target_link_libraries(${BENCH_TARGET} PRIVATE lumavex_host lumavex_test_support xcb)
target_compile_definitions(${BENCH_TARGET} PRIVATE TEST_APP_MODULE="$<TARGET_FILE:app>")
