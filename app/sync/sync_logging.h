#pragma once
// The logging category of the sync pages: why a sync could not start, where
// the page itself shows only its own text.

#include <QLoggingCategory>

namespace lumavex {

Q_DECLARE_LOGGING_CATEGORY(lcSync)

} // namespace lumavex
