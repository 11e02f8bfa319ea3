#pragma once
// Media Foundation capture devices behind the portable capture-device loop.

#include "host/os/capture_device.h"
#include "host/os/screen_source.h"

#include <QList>

#include <memory>

namespace lumavex::os::mf {

// The devices with their symbolic links, in enumeration order.
QList<CaptureDeviceEntry> listDevices();

// One device for the capture thread (which it starts COM and Media
// Foundation on).
std::unique_ptr<CaptureDevice> createDevice();

} // namespace lumavex::os::mf
