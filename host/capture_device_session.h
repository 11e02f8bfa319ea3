#pragma once
// The capture-device loop on a system's capture device: a fresh open per
// attempt with its error code and pause, the wait for pictures with the
// stall report, pacing to the capture's rate, the choice among the device's
// types and the reduction of each picture to at most 240 pixels wide.

#include "host/os/capture_device.h"
#include "host/os/screen_source.h"

#include <QByteArray>
#include <QList>

#include <chrono>
#include <optional>

namespace lumavex {

// The width a converted picture keeps at most: k × k boxes with
// k = ceil(width / 240).
inline constexpr int kConvertedMaxWidth = 240;
// A type qualifies with at least this width and this many frames a second.
inline constexpr int kNativeMinWidth = 320;
inline constexpr int kNativeMinFps = 24;

// The index of the type to capture: of those at least 320 wide (and not 0
// high) whose rate is known and at least 24 a second, the narrowest (the
// earlier of equal widths); else the first type; none for an empty list.
std::optional<qsizetype> ChooseNativeType(const QList<os::CaptureType>& types);

// Reduces `view` into `buffer` as R, G, B bytes, rows top to bottom, by
// averaging k × k boxes (k = ceil(width / 240)); a remainder of columns or
// rows that makes no full box is left out. False, with `buffer` untouched,
// for a picture whose size, stride or filled bytes do not hold together, or
// that reduces to nothing.
bool ConvertSample(const os::PictureView& view, QByteArray& buffer, int& width, int& height);

struct CaptureDeviceTiming {
    // The longest wait for a picture before looking at running again.
    std::chrono::milliseconds wait{200};
    // No picture for longer than this while the device is open: "no_picture".
    std::chrono::milliseconds stall{2000};
    // After an attempt ends, `pauses` waits of `pause` while running.
    std::chrono::milliseconds pause{100};
    int pauses = 10;
};

// Captures from `device` until `sink.running()` turns false; each attempt
// opens the device afresh and closes it before the next.
void CaptureDeviceLoop(os::CaptureDevice& device, const QString& link, os::CaptureSink& sink,
                       const CaptureDeviceTiming& timing = {});

} // namespace lumavex
