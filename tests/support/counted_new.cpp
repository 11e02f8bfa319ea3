/*
 * Replaces the global allocation functions with malloc and free, and adds up the sizes requested
 * between start() and stop().
 */
#include "tests/support/counted_new.h"

#include <cstdlib>
#include <new>

namespace {
bool g_counting = false;
std::size_t g_total = 0;
std::size_t g_largest = 0;
} // namespace

void* operator new(std::size_t size)
{
    if (g_counting) {
        g_total += size;
        if (size > g_largest)
            g_largest = size;
    }
    // malloc(0) may return null, which would look like a failed allocation, so an empty request
    // asks for one byte.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace lumavex::test::counted_new {

void start()
{
    g_total = 0;
    g_largest = 0;
    g_counting = true;
}

void stop()
{
    g_counting = false;
}

std::size_t total()
{
    return g_total;
}

std::size_t largest()
{
    return g_largest;
}

} // namespace lumavex::test::counted_new
