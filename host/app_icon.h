#pragma once
// The program's icon, for its window and its tray icon.

#include <QIcon>

namespace lumavex {

QIcon appIcon();

} // namespace lumavex
