/*
 * Turns the raw argument vector into checked strings, then joins them with a data folder into the
 * engine's project. The tray switch is looked up in the list that is handed on, so it also stays
 * among the arguments.
 */
#include "host/startup.h"

#include "engine/app_library.h"
#include "engine/codec.h"

#include <cstring>

namespace lumavex {

QString ToUtf8(const char* argument)
{
    if (!argument)
        return QString();
    const std::size_t length = std::strlen(argument);
    if (length == 0)
        return QString();
    const QByteArrayView bytes(argument, static_cast<qsizetype>(length));
    if (!engine::isValidUtf8(bytes))
        return QString();
    return QString::fromUtf8(bytes);
}

QStringList CommandLineArgs(int argc, const char* const* argv)
{
    QStringList arguments;
    // Starts at 1 to skip the program name; a null vector gives an empty list. A malformed
    // argument keeps its place as an empty string.
    for (int i = 1; argv && i < argc; ++i)
        arguments << ToUtf8(argv[i]);
    return arguments;
}

bool hasTraySwitch(const QStringList& arguments)
{
    return arguments.contains(QLatin1String(kTraySwitch), Qt::CaseSensitive);
}

EngineProject EngineProject::fromDataFolder(const QString& dataFolder, const QStringList& arguments)
{
    return EngineProject{dataFolder + QLatin1Char('/') + QLatin1String(engine::kAppLibraryFile), arguments,
                         hasTraySwitch(arguments)};
}

} // namespace lumavex
