// AttachConsole, AllocConsole and the C streams over them.

#include "host/os/windows/console.h"

#include <windows.h>

#include <cstdio>
#include <io.h>
#include <iostream>

namespace lumavex::os::win {

namespace {

// The stream writes to a handle of the process.
bool leadsSomewhere(FILE* stream)
{
    const int fd = _fileno(stream);
    if (fd < 0)
        return false;
    const intptr_t handle = _get_osfhandle(fd);
    return handle != -1 && handle != -2 && GetFileType(reinterpret_cast<HANDLE>(handle)) != FILE_TYPE_UNKNOWN;
}

// Reopens `stream` on the console's output; where that fails, the standard
// output's descriptor stands in for it.
void reopenOnConsole(FILE* stream, int fd)
{
    FILE* reopened = nullptr;
    if (freopen_s(&reopened, "CONOUT$", "w", stream) != 0 || !reopened)
        _dup2(_fileno(stdout), fd);
}

} // namespace

bool attachOrOpenConsole()
{
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        // A GUI program started from a console has no standard streams of
        // its own unless they were redirected: write to that console.
        if (!leadsSomewhere(stdout))
            reopenOnConsole(stdout, 1);
        if (!leadsSomewhere(stderr))
            reopenOnConsole(stderr, 2);
    } else if (IsDebuggerPresent() && AllocConsole()) {
        reopenOnConsole(stdout, 1);
        reopenOnConsole(stderr, 2);
        // The C++ streams follow the reopened C streams.
        std::ios::sync_with_stdio(true);
        std::cout.clear();
        std::cerr.clear();
        std::clog.clear();
    }
    return leadsSomewhere(stderr);
}

} // namespace lumavex::os::win
