#pragma once
// The one capture thread for a display or a video capture device, with the
// latest downscaled RGB frame and the last error code under its lock.

#include "host/os/screen_source.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace lumavex {

class ScreenCapture final : private os::CaptureSink {
public:
    // Ids of this prefix name a video capture device by its symbolic link.
    static constexpr const char* kCapturePrefix = "cap:";
    static constexpr int kMinFps = 1;
    static constexpr int kMaxFps = 60;

    struct Frame {
        QByteArray rgb;
        int width = 0;
        int height = 0;
        int rotation = 0;
        std::uint64_t seq = 0;
    };

    // How long a failed opening waits before the next try.
    static constexpr std::chrono::milliseconds kRetryPause{1000};

    // Without a source (no display server to talk to) a capture publishes
    // nothing and reports "no_graphics", as a display that cannot be opened.
    explicit ScreenCapture(std::unique_ptr<os::ScreenSource> source = os::createScreenSource());
    ~ScreenCapture() override;
    ScreenCapture(const ScreenCapture&) = delete;
    ScreenCapture& operator=(const ScreenCapture&) = delete;

    // UI thread. Clamps `fps` to 1..60; the same id while running only changes
    // the rate; another id stops the running capture first.
    void Start(int fps, const QString& id);
    // UI thread; returns once the capture thread has ended.
    void Stop();
    // The latest frame, unless none was published yet or its seq is `seq`.
    std::optional<Frame> TakeFrame(std::uint64_t seq);
    QString LastError();

    // The source's listings (UI thread); empty without a source.
    QList<os::DisplayEntry> ListMonitors();
    QList<os::CaptureDeviceEntry> ListCaptureDevices();

    int fps() const override { return m_fps.load(); }
    bool isRunning() const { return m_running.load(); }

private:
    bool running() const override { return m_running.load(); }
    void publish(QByteArray& rgb, int width, int height, int rotation) override;
    void setError(const QString& code) override;
    void threadMain();

    std::unique_ptr<os::ScreenSource> m_source;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<int> m_fps{30};
    std::mutex m_mutex;
    // The frame slot and the error, under m_mutex. The slot is never cleared.
    QByteArray m_rgb;
    int m_width = 0;
    int m_height = 0;
    int m_rotation = 0;
    std::uint64_t m_seq = 0;
    QString m_error;
    // Written by Start only while no thread runs; read by the thread at its start.
    QString m_screenId;
};

} // namespace lumavex
