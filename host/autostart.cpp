/*
 * Both the check and the write build the command through AutostartCommand, so they agree on what a
 * valid entry holds. The os functions do the actual reading, writing and removing; failures to
 * write or remove are logged here and returned as false.
 */
#include "host/autostart.h"

#include "host/host_logging.h"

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
    // Without this test an entry of an empty path plus the switch would count as a match.
    if (program.isEmpty())
        return false;
    const std::optional<QStringList> command = os::readAutostart(QLatin1String(kAutostartName));
    // Compared as written: case matters, and so does every character.
    return command && *command == AutostartCommand(program);
}

bool WriteAutostart(bool on)
{
    const QString name = QLatin1String(kAutostartName);
    // Removal needs only the name, so it works even when the program's path is unknown.
    if (!on) {
        const bool removed = os::removeAutostart(name);
        if (!removed)
            qCWarning(lcHost, "the autostart entry could not be removed");
        return removed;
    }
    const QString program = os::programPath();
    if (program.isEmpty()) {
        qCWarning(lcHost, "the program's own path is unknown; no autostart entry written");
        return false;
    }
    const bool written = os::writeAutostart(name, AutostartCommand(program));
    if (!written)
        qCWarning(lcHost, "the autostart entry could not be written");
    return written;
}

} // namespace lumavex
