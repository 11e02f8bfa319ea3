// The screen source of Linux: the first backend in the table that can serve
// on this machine.

#include "host/os/linux/screen_source_backends.h"

namespace lumavex::os {

namespace {

using ScreenSourceBackend = std::unique_ptr<ScreenSource> (*)();

// Tried in this order.
constexpr ScreenSourceBackend kBackends[] = {
    createX11ScreenSource,
};

} // namespace

std::unique_ptr<ScreenSource> createScreenSource()
{
    for (ScreenSourceBackend create : kBackends)
        if (std::unique_ptr<ScreenSource> source = create())
            return source;
    return nullptr;
}

} // namespace lumavex::os
