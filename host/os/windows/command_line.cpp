// CommandLineToArgvW and the launched-hidden switch.

#include "host/os/windows/command_line.h"

#include "host/os/windows/win_text.h"

#include <windows.h>

#include <shellapi.h>

#include <algorithm>

namespace lumavex::os::win {

// Splits the process's UTF-16 command line into UTF-8 arguments and looks for one switch among
// them.
std::vector<std::string> splitCommandLine(const wchar_t* commandLine)
{
    std::vector<std::string> args;
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(commandLine, &count);
    if (!argv)
        return args;
    // Entry 0 is the program name, so three entries give two arguments.
    for (int i = 1; i < count; ++i)
        args.push_back(toUtf8(argv[i]));
    // The array and its strings are one block, freed by a single call.
    LocalFree(argv);
    return args;
}

std::vector<std::string> commandLineArgs()
{
    return splitCommandLine(GetCommandLineW());
}

bool launchedHidden(const std::vector<std::string>& args)
{
    return std::find(args.begin(), args.end(), "--tray") != args.end();
}

} // namespace lumavex::os::win
