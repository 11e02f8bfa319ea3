#pragma once
// The program's logging categories. Its failures are warnings and above,
// always shown; what it does along the way are debug and info lines, off
// unless QT_LOGGING_RULES turns them on (see README.md).

#include <QLoggingCategory>

namespace lumavex {

// Start-up, the window and the autostart entry.
Q_DECLARE_LOGGING_CATEGORY(lcHost)
// The display, capture-device and system-sound capture threads.
Q_DECLARE_LOGGING_CATEGORY(lcCapture)
// The tray icon and its host.
Q_DECLARE_LOGGING_CATEGORY(lcTray)

} // namespace lumavex
