#pragma once
// What every system's screen and sound source factories share: the first
// backend in a fixed table that can serve here, and the screen source that
// joins a display backend (or none) with the system's capture devices.

#include "host/os/capture_device.h"
#include "host/os/screen_source.h"
#include "host/os/sound_source.h"

#include <memory>
#include <span>

namespace lumavex::os {

using ScreenSourceBackend = std::unique_ptr<ScreenSource> (*)();
using SoundSourceBackend = std::unique_ptr<SoundSource> (*)();

// The system's capture devices: their list and one device for the capture
// thread.
struct CaptureDevices {
    QList<CaptureDeviceEntry> (*list)();
    std::unique_ptr<CaptureDevice> (*create)();
};

// The displays of the first backend in `backends` that serves here (none:
// nothing is published and nothing fails) and the capture devices of
// `devices`. Never null.
std::unique_ptr<ScreenSource> firstScreenSource(std::span<const ScreenSourceBackend> backends, CaptureDevices devices);

// The first backend in `backends` that serves here; null when none can.
std::unique_ptr<SoundSource> firstSoundSource(std::span<const SoundSourceBackend> backends);

} // namespace lumavex::os
