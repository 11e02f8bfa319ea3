# Counts what operator new is asked for (tests/support/counted_new.h).
target_link_libraries(${TEST_TARGET} PRIVATE lumavex_test_counted_new)
