// The screen source of Windows: the displays of the first backend in the table
// that can serve on this machine, and the video capture devices of Media Foundation.

#include "host/capture_device_session.h"
#include "host/os/windows/capture_device_mf_qt.h"
#include "host/os/windows/screen_source_backends.h"

#include <chrono>
#include <thread>

namespace lumavex::os {

namespace {

using ScreenSourceBackend = std::unique_ptr<ScreenSource> (*)();

// Tried in this order.
constexpr ScreenSourceBackend kBackends[] = {
    createDxgiScreenSource,
};

class WindowsScreenSource final : public ScreenSource {
public:
    explicit WindowsScreenSource(std::unique_ptr<ScreenSource> displays) : m_displays(std::move(displays)) {}

    void runDisplay(const QString& id, CaptureSink& sink) override
    {
        if (m_displays) {
            m_displays->runDisplay(id, sink);
            return;
        }
        // No graphics to ask: nothing is published and nothing failed.
        while (sink.running())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    void runCaptureDevice(const QString& symbolicLink, CaptureSink& sink) override
    {
        const std::unique_ptr<CaptureDevice> device = mf::createDevice();
        CaptureDeviceLoop(*device, symbolicLink, sink);
    }

    QList<DisplayEntry> listMonitors() override
    {
        return m_displays ? m_displays->listMonitors() : QList<DisplayEntry>{};
    }

    QList<CaptureDeviceEntry> listCaptureDevices() override { return mf::listDevices(); }

private:
    std::unique_ptr<ScreenSource> m_displays;
};

} // namespace

std::unique_ptr<ScreenSource> createScreenSource()
{
    for (ScreenSourceBackend create : kBackends)
        if (std::unique_ptr<ScreenSource> source = create())
            return std::make_unique<WindowsScreenSource>(std::move(source));
    return std::make_unique<WindowsScreenSource>(nullptr);
}

} // namespace lumavex::os
