#pragma once
// Desktop entry files (the freedesktop.org format of autostart entries): the
// Exec line of a command, quoted so that any path survives, and back.

#include <QString>
#include <QStringList>

#include <optional>

namespace lumavex::os {

// The Exec value (as it stands in the file) that starts `command`: the program
// always quoted, the arguments quoted where they need it. Nothing when the
// command cannot be written (an empty command, or a control character other
// than newline, tab and carriage return).
std::optional<QString> desktopExecLine(const QStringList& command);

// The command of an Exec value as it stands in the file; nothing when the
// value is malformed (an unknown escape, an open quote).
std::optional<QStringList> parseDesktopExec(const QString& value);

// A whole autostart entry named `name` that starts `command`.
std::optional<QString> desktopEntryText(const QString& name, const QStringList& command);

// The command of an entry's text; nothing when it has no Exec line in its
// [Desktop Entry] group, the line is malformed, or the entry is hidden (the
// user switched it off).
std::optional<QStringList> desktopEntryCommand(const QString& text);

} // namespace lumavex::os
