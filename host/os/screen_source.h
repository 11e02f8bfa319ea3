#pragma once
// Where ScreenCapture's pictures come from on one system: the displays and
// the video capture devices. A source runs its capture loop on the capture
// thread and publishes through a CaptureSink; its listings run on the UI thread
// and touch no capture state.

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <memory>
#include <thread>

namespace lumavex::os {

// What a capture loop sees of ScreenCapture while it runs.
class CaptureSink {
public:
    virtual ~CaptureSink() = default;
    // The loop goes on while this is true.
    virtual bool running() const = 0;
    // Frames a second, 1..60; read anew for every frame.
    virtual int fps() const = 0;
    // Publishes `rgb` (width × height × 3 bytes, R, G, B, rows top to bottom)
    // as the latest frame by swapping it into the slot; `rgb` then holds the
    // previous picture, for reuse. The sequence number counts up by one. A
    // picture shorter than width × height × 3 bytes is not published; bytes
    // beyond that are dropped.
    virtual void publish(QByteArray& rgb, int width, int height, int rotation) = 0;
    // Sets the last error code ("" for none).
    virtual void setError(const QString& code) = 0;
};

// One attached display output.
struct DisplayEntry {
    QString name; // the output's device name
    int width = 0;
    int height = 0;
    bool primary = false;
};

// One video capture device.
struct CaptureDeviceEntry {
    QString symbolicLink;
    QString friendlyName; // "" when it has none
};

class ScreenSource {
public:
    virtual ~ScreenSource() = default;

    // Captures the display `id` ("" = the primary display; an id that names
    // no display captures the primary one) until `sink.running()` turns false.
    virtual void runDisplay(const QString& id, CaptureSink& sink) = 0;
    // Captures the device with `symbolicLink` until `sink.running()` turns
    // false. A source that has no capture devices reports "no_capture".
    virtual void runCaptureDevice(const QString& symbolicLink, CaptureSink& sink);

    // The attached displays, in the system's order.
    virtual QList<DisplayEntry> listMonitors() = 0;
    // The video capture devices, in enumeration order; none by default.
    virtual QList<CaptureDeviceEntry> listCaptureDevices() { return {}; }
};

inline void ScreenSource::runCaptureDevice(const QString&, CaptureSink& sink)
{
    sink.setError(QStringLiteral("no_capture"));
    while (sink.running())
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// The first of the system's backends that serves here; null when none can.
std::unique_ptr<ScreenSource> createScreenSource();

} // namespace lumavex::os
