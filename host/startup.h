#pragma once
// What the program's start-up works out before it creates its window: the
// command-line arguments as UTF-8, the launched-hidden switch, and the
// engine's project.

#include <QString>
#include <QStringList>

#include <functional>

namespace lumavex {

// The per-user single-instance lock and wake-up channel.
inline constexpr const char* kSingleInstanceName = "com.lumavex.led.single";
// The switch that starts the program hidden in the tray (exact, case-sensitive).
inline constexpr const char* kTraySwitch = "--tray";

// One argument as UTF-8: the bytes when they are well-formed UTF-8, else ""
// (a null pointer gives "" too).
QString ToUtf8(const char* argument);

// The arguments without the program name, each through ToUtf8, in order.
QStringList CommandLineArgs(int argc, const char* const* argv);

// True when any argument is exactly "--tray".
bool hasTraySwitch(const QStringList& arguments);

// The program from its start to its end, with the command line's arguments
// (without the program name, as UTF-8) and the program's name for Qt: the
// exit code. The system's entry point calls it (main.cpp; on Windows
// os/windows/main_windows.cpp). `watchWindow`, when given, is called on the
// UI thread with the main window once it exists and with null before it
// goes (for a quit asked from outside the UI thread).
class HostWindow;
int runProgram(const QStringList& arguments, char* programName,
               const std::function<void(HostWindow*)>& watchWindow = {});

// What the engine is created for.
struct EngineProject {
    // The application library, data/app.so (app.dll on Windows) beside the
    // program.
    QString appLibrary;
    // The entry-point arguments: the whole command line, "--tray" included.
    QStringList arguments;
    // Started with "--tray": the window stays hidden after the first frame.
    bool launchedHidden = false;

    // The project for the program's own data folder.
    static EngineProject fromDataFolder(const QString& dataFolder, const QStringList& arguments);
};

} // namespace lumavex
