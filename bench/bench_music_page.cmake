# The tone-onset measurement runs the program's window with its real sound
# capture (lumavex_host, the stand-in application of the host tests) against a
# private PulseAudio; the page's test gear comes from the tests.
target_link_libraries(${BENCH_TARGET} PRIVATE lumavex_host lumavex_test_support Qt6::Test)
set(TEST_TARGET ${BENCH_TARGET})
include(${PROJECT_SOURCE_DIR}/tests/host/app_module.cmake)
