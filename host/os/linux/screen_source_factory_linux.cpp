// The screen source of Linux: the displays of the first backend in the table
// that can serve on this machine, and the video capture devices of V4L2.

#include "host/os/linux/capture_device_v4l2.h"
#include "host/os/linux/screen_source_backends.h"
#include "host/os/source_factory.h"

namespace lumavex::os {

namespace {

// Tried in this order.
constexpr ScreenSourceBackend kScreenBackends[] = {
    createX11ScreenSource,
};

} // namespace

std::unique_ptr<ScreenSource> createScreenSource()
{
    return firstScreenSource(kScreenBackends,
                             {[] { return v4l2::listDevices(); }, [] { return v4l2::createDevice(); }});
}

} // namespace lumavex::os
