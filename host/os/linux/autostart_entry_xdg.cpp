// Autostart on Linux: an XDG autostart entry, NAME.desktop in
// $XDG_CONFIG_HOME/autostart (~/.config/autostart by default).

#include "host/os/autostart_entry.h"

#include "engine/codec.h"
#include "host/os/linux/desktop_entry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace lumavex::os {

namespace {

// An entry larger than this is no entry of ours.
constexpr qint64 kMaxEntryBytes = 64 * 1024;

QString configFolder()
{
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative path does not count, as the base directory rules say.
    if (QDir::isAbsolutePath(xdg))
        return xdg;
    const QString home = qEnvironmentVariable("HOME");
    return home.isEmpty() ? QString() : home + QStringLiteral("/.config");
}

QString entryPath(const QString& name)
{
    const QString folder = configFolder();
    if (folder.isEmpty() || name.isEmpty() || name.contains(QLatin1Char('/')))
        return QString();
    return folder + QStringLiteral("/autostart/") + name + QStringLiteral(".desktop");
}

} // namespace

QString programPath()
{
    char buffer[PATH_MAX + 1];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
    if (n <= 0)
        return QString();
    const QByteArrayView path(buffer, n);
    // A path that is not UTF-8 cannot be written into an entry.
    if (!engine::isValidUtf8(path) || path.endsWith(" (deleted)"))
        return QString();
    return QString::fromUtf8(path);
}

std::optional<QStringList> readAutostart(const QString& name)
{
    const QString path = entryPath(name);
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxEntryBytes)
        return std::nullopt;
    const QByteArray bytes = file.read(kMaxEntryBytes + 1);
    if (!engine::isValidUtf8(bytes))
        return std::nullopt;
    return desktopEntryCommand(QString::fromUtf8(bytes));
}

bool writeAutostart(const QString& name, const QStringList& command)
{
    const QString path = entryPath(name);
    const std::optional<QString> text = desktopEntryText(name, command);
    if (path.isEmpty() || !text)
        return false;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text->toUtf8());
    return file.commit();
}

bool removeAutostart(const QString& name)
{
    const QString path = entryPath(name);
    if (path.isEmpty())
        return false;
    QFile file(path);
    return !file.exists() || file.remove();
}

} // namespace lumavex::os
