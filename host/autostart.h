#pragma once
// Starting the program hidden in the tray when the user logs on: one per-user
// entry named "LUMAVEX" holding the program's full path and "--tray".

#include <QString>
#include <QStringList>

namespace lumavex {

inline constexpr const char* kAutostartName = "LUMAVEX";

// The command the entry holds for the program at `programPath`.
QStringList AutostartCommand(const QString& programPath);

// True exactly when the entry holds the command of the running program (so
// a program moved elsewhere reads false until the entry is written again).
bool IsAutostartSet();

// Writes the entry for the running program (on) or removes it (off; true
// also when there was none). False on failure.
bool WriteAutostart(bool on);

} // namespace lumavex
