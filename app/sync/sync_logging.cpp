/*
 * Defines the sync log category, which by default drops debug and info messages.
 */
#include "app/sync/sync_logging.h"

namespace lumavex {

Q_LOGGING_CATEGORY(lcSync, "lumavex.sync", QtWarningMsg)

} // namespace lumavex
