#include "host/autostart.h"

#include "host/os/autostart_entry.h"
#include "host/startup.h"

namespace lumavex {

QStringList AutostartCommand(const QString& programPath)
{
    return {programPath, QLatin1String(kTraySwitch)};
}

bool IsAutostartSet()
{
    const QString program = os::programPath();
    if (program.isEmpty())
        return false;
    const std::optional<QStringList> command = os::readAutostart(QLatin1String(kAutostartName));
    // Compared as written: case matters, and so does every character.
    return command && *command == AutostartCommand(program);
}

bool WriteAutostart(bool on)
{
    const QString name = QLatin1String(kAutostartName);
    if (!on)
        return os::removeAutostart(name);
    const QString program = os::programPath();
    if (program.isEmpty())
        return false;
    return os::writeAutostart(name, AutostartCommand(program));
}

} // namespace lumavex
