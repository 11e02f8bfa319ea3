#include "host/screen_capture.h"

#include "host/host_logging.h"

#include <algorithm>
#include <chrono>

namespace lumavex {

ScreenCapture::ScreenCapture(std::unique_ptr<os::ScreenSource> source) : m_source(std::move(source)) {}

ScreenCapture::~ScreenCapture()
{
    Stop();
}

void ScreenCapture::Start(int fps, const QString& id)
{
    m_fps.store(std::clamp(fps, kMinFps, kMaxFps));
    if (m_running.load() && id == m_screenId)
        return;
    Stop();
    m_screenId = id;
    m_running.store(true);
    m_thread = std::thread([this] { threadMain(); });
}

void ScreenCapture::Stop()
{
    m_running.exchange(false);
    if (m_thread.joinable())
        m_thread.join();
}

std::optional<ScreenCapture::Frame> ScreenCapture::TakeFrame(std::uint64_t seq)
{
    std::lock_guard lock(m_mutex);
    if (seq == m_seq || m_rgb.isEmpty())
        return std::nullopt;
    // A real copy: the slot's memory stays the capture thread's.
    return Frame{QByteArray(m_rgb.constData(), m_rgb.size()), m_width, m_height, m_rotation, m_seq};
}

QString ScreenCapture::LastError()
{
    std::lock_guard lock(m_mutex);
    return QString(m_error.constData(), m_error.size());
}

QList<os::DisplayEntry> ScreenCapture::ListMonitors()
{
    return m_source ? m_source->listMonitors() : QList<os::DisplayEntry>{};
}

QList<os::CaptureDeviceEntry> ScreenCapture::ListCaptureDevices()
{
    return m_source ? m_source->listCaptureDevices() : QList<os::CaptureDeviceEntry>{};
}

void ScreenCapture::publish(QByteArray& rgb, int width, int height, int rotation)
{
    // The slot holds exactly width × height × 3 bytes: a picture short of
    // that is not published, and bytes beyond it are not handed on.
    if (width <= 0 || height <= 0)
        return;
    const qsizetype bytes = static_cast<qsizetype>(width) * height * 3;
    if (rgb.size() < bytes)
        return;
    if (rgb.size() > bytes)
        rgb.truncate(bytes);
    std::lock_guard lock(m_mutex);
    m_rgb.swap(rgb);
    m_width = width;
    m_height = height;
    m_rotation = rotation;
    ++m_seq;
}

void ScreenCapture::setError(const QString& code)
{
    // Copied in full: the UI thread must not share the capture thread's string.
    QString copy(code.constData(), code.size());
    bool changed = false;
    {
        std::lock_guard lock(m_mutex);
        changed = copy != m_error;
        m_error.swap(copy);
    }
    // Once per new error, not once per failed frame.
    if (changed && !code.isEmpty())
        qCWarning(lcCapture, "screen capture failed: %s", qUtf8Printable(code));
}

void ScreenCapture::threadMain()
{
    // The thread's own copy: the id is read once, at the start.
    const QString id(m_screenId.constData(), m_screenId.size());
    const QString prefix = QLatin1String(kCapturePrefix);
    if (!m_source) {
        // No display to open on this system (no display server to talk to):
        // said as a failed opening is, and asked again after each pause.
        qCDebug(lcCapture, "no screen source on this system");
        while (m_running.load()) {
            setError(QStringLiteral("no_graphics"));
            const auto until = std::chrono::steady_clock::now() + kRetryPause;
            while (m_running.load() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return;
    }
    qCDebug(lcCapture, "capturing %s", id.isEmpty() ? "the primary display" : qUtf8Printable(id));
    // Every id of the prefix names a capture device, "cap:" alone too (its
    // empty link opens none).
    if (id.startsWith(prefix))
        m_source->runCaptureDevice(id.mid(prefix.size()), *this);
    else
        m_source->runDisplay(id, *this);
    qCDebug(lcCapture, "capture of %s ended", id.isEmpty() ? "the primary display" : qUtf8Printable(id));
}

} // namespace lumavex
