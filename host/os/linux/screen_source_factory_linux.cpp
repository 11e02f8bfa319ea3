// The screen source of Linux: the displays of the first backend in the table
// that can serve on this machine, and the video capture devices of V4L2.

#include "host/capture_device_session.h"
#include "host/os/linux/capture_device_v4l2.h"
#include "host/os/linux/screen_source_backends.h"

#include <chrono>
#include <thread>

namespace lumavex::os {

namespace {

using DisplayBackend = std::unique_ptr<ScreenSource> (*)();

// Tried in this order.
constexpr DisplayBackend kDisplayBackends[] = {
    createX11ScreenSource,
};

class LinuxScreenSource final : public ScreenSource {
public:
    explicit LinuxScreenSource(std::unique_ptr<ScreenSource> displays) : m_displays(std::move(displays)) {}

    void runDisplay(const QString& id, CaptureSink& sink) override
    {
        if (m_displays) {
            m_displays->runDisplay(id, sink);
            return;
        }
        // No display server to ask: nothing is published and nothing failed.
        while (sink.running())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    void runCaptureDevice(const QString& symbolicLink, CaptureSink& sink) override
    {
        const std::unique_ptr<CaptureDevice> device = v4l2::createDevice();
        CaptureDeviceLoop(*device, symbolicLink, sink);
    }

    QList<DisplayEntry> listMonitors() override
    {
        return m_displays ? m_displays->listMonitors() : QList<DisplayEntry>{};
    }

    QList<CaptureDeviceEntry> listCaptureDevices() override { return v4l2::listDevices(); }

private:
    std::unique_ptr<ScreenSource> m_displays;
};

} // namespace

std::unique_ptr<ScreenSource> createScreenSource()
{
    for (DisplayBackend create : kDisplayBackends)
        if (std::unique_ptr<ScreenSource> source = create())
            return std::make_unique<LinuxScreenSource>(std::move(source));
    return std::make_unique<LinuxScreenSource>(nullptr);
}

} // namespace lumavex::os
