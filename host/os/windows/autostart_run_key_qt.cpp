// The autostart entry on Windows: the Run value of the current user.

#include "host/os/autostart_entry.h"

#include "host/os/windows/autostart_run_key.h"
#include "host/os/windows/command_line.h"

namespace lumavex::os {

namespace {

// One argument as the system's command-line rules read it back.
QString quoted(const QString& argument, bool always)
{
    if (!always && !argument.isEmpty() && !argument.contains(QLatin1Char(' ')) && !argument.contains(QLatin1Char('"')))
        return argument;
    QString out = QStringLiteral("\"");
    int backslashes = 0;
    for (const QChar c : argument) {
        if (c == QLatin1Char('\\')) {
            ++backslashes;
            continue;
        }
        if (c == QLatin1Char('"'))
            backslashes = backslashes * 2 + 1;
        out += QString(backslashes, QLatin1Char('\\'));
        backslashes = 0;
        out += c;
    }
    out += QString(backslashes * 2, QLatin1Char('\\'));
    out += QLatin1Char('"');
    return out;
}

// The stored text of `command`: the program always in quotes, then each
// argument, quoted where it needs to be, one space apart.
QString commandText(const QStringList& command)
{
    QStringList parts;
    for (qsizetype i = 0; i < command.size(); ++i)
        parts << quoted(command[i], i == 0);
    return parts.join(QLatin1Char(' '));
}

} // namespace

QString programPath()
{
    return QString::fromStdWString(win::programPath());
}

std::optional<QStringList> readAutostart(const QString& name)
{
    const std::wstring wideName = name.toStdWString();
    const std::optional<std::wstring> value = win::readRunValue(wideName.c_str());
    // Switched off in Windows' own list: Windows does not start it.
    if (!value || win::startupDisabled(wideName.c_str()))
        return std::nullopt;
    // The split skips a program name first; the stored command's own program
    // is then read by the ordinary rules.
    const std::vector<std::string> parts = win::splitCommandLine((L"x " + *value).c_str());
    QStringList command;
    for (const std::string& part : parts)
        command << QString::fromStdString(part);
    // Only a value stored exactly as this program writes it is its command:
    // another spacing or quoting starts the same program but is compared as
    // stored, character by character.
    if (command.isEmpty() || commandText(command).toStdWString() != *value)
        return std::nullopt;
    return command;
}

bool writeAutostart(const QString& name, const QStringList& command)
{
    return win::writeAutostart(name.toStdWString().c_str(), true, commandText(command).toStdWString());
}

bool removeAutostart(const QString& name)
{
    return win::writeAutostart(name.toStdWString().c_str(), false, {});
}

} // namespace lumavex::os
