// The screen source of Windows: the displays of the first backend in the
// table that can serve on this machine, and the video capture devices of
// Media Foundation.

#include "host/os/source_factory.h"
#include "host/os/windows/capture_device_mf_qt.h"
#include "host/os/windows/screen_source_backends.h"

namespace lumavex::os {

namespace {

// Tried in this order.
constexpr ScreenSourceBackend kScreenBackends[] = {
    createDxgiScreenSource,
};

} // namespace

std::unique_ptr<ScreenSource> createScreenSource()
{
    return firstScreenSource(kScreenBackends, {mf::listDevices, mf::createDevice});
}

} // namespace lumavex::os
