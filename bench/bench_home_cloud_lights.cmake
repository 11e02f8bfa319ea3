# The home screen stands on the home tests' stand-ins for the search, the
# listener and the clock (headers of the test gear).
target_link_libraries(${BENCH_TARGET} PRIVATE Qt6::Test)
