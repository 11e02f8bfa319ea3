/*
 * Defines both categories with debug and info lines off by default.
 */
#include "app/platform/platform_logging.h"

namespace lumavex {

Q_LOGGING_CATEGORY(lcSettings, "lumavex.platform.settings", QtWarningMsg)
Q_LOGGING_CATEGORY(lcDnssd, "lumavex.platform.dnssd", QtWarningMsg)

} // namespace lumavex
