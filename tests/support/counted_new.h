#pragma once
// What the global operator new is asked for while a test counts: the total
// and the largest single request. Linked only into the tests that bound an
// allocation (lumavex_test_counted_new), since it replaces operator new for
// the whole program.

#include <cstddef>

namespace lumavex::test::counted_new {

// Counting is on between start() and stop(); start() clears the figures.
void start();
void stop();
std::size_t total();
std::size_t largest();

} // namespace lumavex::test::counted_new
