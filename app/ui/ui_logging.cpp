/*
 * Defines the toolkit's logging category, by default silent below warnings.
 */
#include "app/ui/ui_logging.h"

namespace lumavex::ui {

Q_LOGGING_CATEGORY(lcUi, "lumavex.ui", QtWarningMsg)

} // namespace lumavex::ui
