#pragma once
// The screen source backends of Windows, one function each. A backend
// answers null when it cannot serve on this machine; createScreenSource
// tries them in a fixed order.

#include "host/os/screen_source.h"

#include <memory>

namespace lumavex::os {

// Displays through DXGI desktop duplication (screen_source_dxgi_qt.cpp).
std::unique_ptr<ScreenSource> createDxgiScreenSource();

} // namespace lumavex::os
