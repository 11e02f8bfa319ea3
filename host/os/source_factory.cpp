// The source factories' shared part: backend tables tried in order, and the
// display backend joined with the capture devices.

#include "host/os/source_factory.h"

#include "host/capture_device_session.h"

#include <chrono>
#include <thread>

namespace lumavex::os {

namespace {

class JoinedScreenSource final : public ScreenSource {
public:
    JoinedScreenSource(std::unique_ptr<ScreenSource> displays, CaptureDevices devices)
        : m_displays(std::move(displays)),
          m_devices(devices)
    {
    }

    void runDisplay(const QString& id, CaptureSink& sink) override
    {
        if (m_displays) {
            m_displays->runDisplay(id, sink);
            return;
        }
        // No display backend could start here (no display server to talk to):
        // said as a failed opening is, and said again every second.
        while (sink.running()) {
            sink.setError(QStringLiteral("no_graphics"));
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
            while (sink.running() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    void runCaptureDevice(const QString& symbolicLink, CaptureSink& sink) override
    {
        const std::unique_ptr<CaptureDevice> device = m_devices.create();
        CaptureDeviceLoop(*device, symbolicLink, sink);
    }

    QList<DisplayEntry> listMonitors() override
    {
        return m_displays ? m_displays->listMonitors() : QList<DisplayEntry>{};
    }

    QList<CaptureDeviceEntry> listCaptureDevices() override { return m_devices.list(); }

private:
    std::unique_ptr<ScreenSource> m_displays;
    CaptureDevices m_devices;
};

} // namespace

std::unique_ptr<ScreenSource> firstScreenSource(std::span<const ScreenSourceBackend> backends, CaptureDevices devices)
{
    for (ScreenSourceBackend create : backends)
        if (std::unique_ptr<ScreenSource> source = create())
            return std::make_unique<JoinedScreenSource>(std::move(source), devices);
    return std::make_unique<JoinedScreenSource>(nullptr, devices);
}

std::unique_ptr<SoundSource> firstSoundSource(std::span<const SoundSourceBackend> backends)
{
    for (SoundSourceBackend create : backends)
        if (std::unique_ptr<SoundSource> source = create())
            return source;
    return nullptr;
}

} // namespace lumavex::os
