#pragma once
// The title every screen shows for a light.

#include "app/core/api_device.h"

#include <QString>

class QWidget;

namespace lumavex {

// A light's title: its custom name; else "LED Controller" and the short id
// its host name carries; else the host name; else the host. For a controller
// with more than one light, " · " and the light's name (or "Light n") follow.
QString deviceTitle(const QWidget* context, const Device& device);

} // namespace lumavex
