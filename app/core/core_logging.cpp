/*
 * Defines the logging categories with warnings as their lowest default level.
 */
#include "app/core/core_logging.h"

namespace lumavex {

Q_LOGGING_CATEGORY(lcCloud, "lumavex.core.cloud", QtWarningMsg)
Q_LOGGING_CATEGORY(lcDiscovery, "lumavex.core.discovery", QtWarningMsg)

} // namespace lumavex
