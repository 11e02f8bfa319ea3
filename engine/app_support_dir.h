#pragma once
// The application support folder, shared by the application and the
// program's plugins (the settings file, the sealed secrets on Windows).

#include <QString>

namespace lumavex {

// Makes a company or product name safe to use as one folder name: characters
// that a path or a file system gives a meaning to become "_", leading and
// trailing dots and spaces go, and an empty result becomes "_".
QString safePathSegment(const QString& name);

// The application support folder: the user's data folder (XDG_DATA_HOME, else
// ~/.local/share; on Windows the roaming application data, %APPDATA%, or the
// system's own idea of it where that is not set), then
// the program's company name and product name (the host sets them; on
// Windows from its version resource), made safe for a path. Created on first
// use, readable by the user only. Answers "" when it cannot be created.
QString appSupportDir();

} // namespace lumavex
