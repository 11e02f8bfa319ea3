#pragma once
// The program's command line as the system hands it over.

#include <string>
#include <vector>

namespace lumavex::os::win {

// The arguments of `commandLine` split by the system's rules
// (CommandLineToArgvW), without the program name, each as UTF-8 (one that
// cannot be converted becomes ""). Empty when the line cannot be split.
std::vector<std::string> splitCommandLine(const wchar_t* commandLine);

// The arguments of this process (GetCommandLineW).
std::vector<std::string> commandLineArgs();

// True when one argument is exactly "--tray" (case-sensitive, whole argument).
bool launchedHidden(const std::vector<std::string>& args);

} // namespace lumavex::os::win
