#pragma once
// Reads the system's font configuration ahead of Qt's first use of it, on
// any thread; where there is nothing to read ahead, it does nothing.

namespace lumavex::os {

void preloadFontConfiguration();

} // namespace lumavex::os
