#pragma once
// The logging category of the UI toolkit layer: misuse (a modal or snack bar
// with no navigator) and failures that a widget absorbs.

#include <QLoggingCategory>

namespace lumavex::ui {

Q_DECLARE_LOGGING_CATEGORY(lcUi)

} // namespace lumavex::ui
