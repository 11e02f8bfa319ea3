/*
 * Defines the three logging categories, each with warnings as its default threshold.
 */
#include "host/host_logging.h"

namespace lumavex {

Q_LOGGING_CATEGORY(lcHost, "lumavex.host", QtWarningMsg)
Q_LOGGING_CATEGORY(lcCapture, "lumavex.host.capture", QtWarningMsg)
Q_LOGGING_CATEGORY(lcTray, "lumavex.host.tray", QtWarningMsg)

} // namespace lumavex
