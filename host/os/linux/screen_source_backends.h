#pragma once
// The screen source backends of Linux, one function each. A backend answers
// null when it cannot serve on this machine; createScreenSource tries them in
// a fixed order.

#include "host/os/screen_source.h"

#include <memory>

namespace lumavex::os {

// Displays through X11 (screen_source_x11.cpp).
std::unique_ptr<ScreenSource> createX11ScreenSource();

} // namespace lumavex::os
