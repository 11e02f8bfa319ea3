# The capture benchmarks measure the program's own capture code (lumavex_host)
# and start a private Xvfb for the grab.
target_link_libraries(${BENCH_TARGET} PRIVATE lumavex_host)
