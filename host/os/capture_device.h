#pragma once
// One video capture device (a camera or an HDMI grabber), step by step: the
// pieces of the capture-device loop that touch the system. The loop itself
// (attempts and their pause, the stall report, pacing, the type choice, the
// conversion to a small RGB picture, publishing) is portable and lives in
// host/capture_device_session.

#include <QList>
#include <QString>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace lumavex::os {

// How the pixels of a picture are stored, byte by byte in memory.
enum class PixelFormat {
    Yuyv, // Y0 U Y1 V for each pair of pixels (4:2:2, BT.601 video range)
    Bgr32, // B, G, R, X
    Xrgb32, // X, R, G, B
    Rgb24, // R, G, B
    Bgr24, // B, G, R
};

// Bytes one pixel takes in `format` (YUYV: 2, a pair takes 4).
constexpr int bytesPerPixel(PixelFormat format)
{
    switch (format) {
    case PixelFormat::Yuyv: return 2;
    case PixelFormat::Rgb24:
    case PixelFormat::Bgr24: return 3;
    case PixelFormat::Bgr32:
    case PixelFormat::Xrgb32: return 4;
    }
    return 4;
}

// A frame rate as a fraction: numerator / denominator frames a second.
struct FrameRate {
    std::uint32_t numerator = 0;
    std::uint32_t denominator = 0;
};

// One way the device can deliver pictures. A size or a rate that the device
// does not tell is 0 × 0 or none.
struct CaptureType {
    PixelFormat format = PixelFormat::Yuyv;
    int width = 0;
    int height = 0;
    std::optional<FrameRate> rate;
};

// A picture as the device holds it. `stride` is the distance between rows in
// bytes: 0 means width × bytes per pixel; a negative one means the rows are
// stored bottom-up (the top row is the last in memory). `bytes` is how much
// of `data` the device filled. Valid until the picture is released.
struct PictureView {
    PixelFormat format = PixelFormat::Yuyv;
    int width = 0;
    int height = 0;
    int stride = 0;
    const std::uint8_t* data = nullptr;
    std::size_t bytes = 0;
};

class CaptureDevice {
public:
    enum class Read {
        // A picture came: `view` holds it, and release() hands it back. One
        // that cannot be read (a broken buffer, an unreadable type or size, a
        // buffer that cannot be locked) comes with an empty view: it counts
        // as a picture for the stall report and the pacing, and shows nothing.
        Picture,
        Empty, // the device answered, but without a picture
        TimedOut, // nothing came within the wait
        Failed, // the device is gone or broke; the attempt ends
        Blocked, // the system took the device's use away (privacy settings); the attempt ends
    };

    virtual ~CaptureDevice() = default;

    // Opens the device named by `link`, afresh. Answers "" or the error code
    // ("no_capture", "camera_blocked").
    virtual QString open(const QString& link) = 0;
    // The types the device offers, in its own order.
    virtual QList<CaptureType> nativeTypes() = 0;
    // Makes `type` current (none: the device's own choice, where it has one)
    // and starts the pictures flowing. Answers "" or the error code
    // ("no_capture", "camera_blocked", "capture_format").
    virtual QString start(const CaptureType* type) = 0;
    // Waits at most `timeout` for the next picture.
    virtual Read next(std::chrono::milliseconds timeout, PictureView& view) = 0;
    // Hands the picture of the last next() back to the device.
    virtual void release() = 0;
    // Stops the flow and drops what is in flight; called once capture ends.
    virtual void flush() = 0;
    // Frees everything the device holds; harmless when nothing is open.
    virtual void close() = 0;
};

} // namespace lumavex::os
