#pragma once
// The per-user entry that starts the program when the user logs on.

#include <QString>
#include <QStringList>

#include <optional>

namespace lumavex::os {

// The running program's full path as the system reports it; "" when it
// cannot be told.
QString programPath();

// The command (program and arguments) of the autostart entry `name`; nothing
// when there is none, it cannot be read or the user switched it off.
std::optional<QStringList> readAutostart(const QString& name);

// Writes the entry `name` so that it starts `command`; false on failure.
bool writeAutostart(const QString& name, const QStringList& command);

// Removes the entry `name`; true also when there was none.
bool removeAutostart(const QString& name);

} // namespace lumavex::os
