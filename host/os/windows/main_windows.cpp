// The program's entry on Windows: a GUI program, which the system hands the
// command line as UTF-16.

#include "host/os/windows/command_line.h"
#include "host/os/windows/console.h"
#include "host/startup.h"

#include <QByteArray>
#include <QStringList>

#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    // Diagnostics go to the console the program was started from, or to
    // where its standard error was sent; Qt then writes them there rather
    // than to the debugger's output.
    if (lumavex::os::win::attachOrOpenConsole())
        qputenv("QT_FORCE_STDERR_LOGGING", "1");
    QStringList arguments;
    for (const std::string& argument : lumavex::os::win::commandLineArgs())
        arguments << QString::fromStdString(argument);
    static char programName[] = "LUMAVEX";
    return lumavex::runProgram(arguments, programName);
}
