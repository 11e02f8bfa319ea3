#include "host/screen_capture.h"

#include <algorithm>

namespace lumavex {

ScreenCapture::ScreenCapture(std::unique_ptr<os::ScreenSource> source) : source_(std::move(source)) {}

ScreenCapture::~ScreenCapture()
{
    Stop();
}

void ScreenCapture::Start(int fps, const QString& id)
{
    fps_.store(std::clamp(fps, kMinFps, kMaxFps));
    if (running_.load() && id == screenId_)
        return;
    Stop();
    screenId_ = id;
    running_.store(true);
    if (source_)
        thread_ = std::thread([this] { threadMain(); });
}

void ScreenCapture::Stop()
{
    running_.exchange(false);
    if (thread_.joinable())
        thread_.join();
}

std::optional<ScreenCapture::Frame> ScreenCapture::TakeFrame(std::uint64_t seq)
{
    std::lock_guard lock(mutex_);
    if (seq == seq_ || rgb_.isEmpty())
        return std::nullopt;
    // A real copy: the slot's memory stays the capture thread's.
    return Frame{QByteArray(rgb_.constData(), rgb_.size()), width_, height_, rotation_, seq_};
}

QString ScreenCapture::LastError()
{
    std::lock_guard lock(mutex_);
    return QString(error_.constData(), error_.size());
}

QList<os::DisplayEntry> ScreenCapture::ListMonitors()
{
    return source_ ? source_->listMonitors() : QList<os::DisplayEntry>{};
}

QList<os::CaptureDeviceEntry> ScreenCapture::ListCaptureDevices()
{
    return source_ ? source_->listCaptureDevices() : QList<os::CaptureDeviceEntry>{};
}

void ScreenCapture::publish(QByteArray& rgb, int width, int height, int rotation)
{
    std::lock_guard lock(mutex_);
    rgb_.swap(rgb);
    width_ = width;
    height_ = height;
    rotation_ = rotation;
    ++seq_;
}

void ScreenCapture::setError(const QString& code)
{
    // Copied in full: the UI thread must not share the capture thread's string.
    QString copy(code.constData(), code.size());
    std::lock_guard lock(mutex_);
    error_.swap(copy);
}

void ScreenCapture::threadMain()
{
    // The thread's own copy: the id is read once, at the start.
    const QString id(screenId_.constData(), screenId_.size());
    const QString prefix = QLatin1String(kCapturePrefix);
    if (id.size() > prefix.size() && id.startsWith(prefix))
        source_->runCaptureDevice(id.mid(prefix.size()), *this);
    else
        source_->runDisplay(id, *this);
}

} // namespace lumavex
