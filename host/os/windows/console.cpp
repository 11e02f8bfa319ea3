// AttachConsole, AllocConsole and the C streams over them.

#include "host/os/windows/console.h"

#include <windows.h>

#include <cstdio>
#include <io.h>
#include <iostream>
#include <mutex>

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

// What the console handler calls; set by handleConsoleEnd.
struct ConsoleEnd {
    std::mutex mutex;
    std::function<bool()> startQuit;
    unsigned long holdMs = kConsoleCloseHoldMs;
    // Manual reset: set once the quit sequence has ended.
    HANDLE finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
};

ConsoleEnd& consoleEnd()
{
    // Never destroyed: the handler thread may still use it while the
    // process ends.
    static ConsoleEnd* end = new ConsoleEnd;
    return *end;
}

BOOL WINAPI consoleHandler(DWORD event)
{
    return onConsoleEvent(event) ? TRUE : FALSE;
}

} // namespace

void handleConsoleEnd(std::function<bool()> startQuit, unsigned long holdMs)
{
    ConsoleEnd& end = consoleEnd();
    {
        std::lock_guard lock(end.mutex);
        end.startQuit = std::move(startQuit);
        end.holdMs = holdMs;
    }
    static std::once_flag installed;
    std::call_once(installed, [] { SetConsoleCtrlHandler(&consoleHandler, TRUE); });
}

void consoleQuitFinished()
{
    SetEvent(consoleEnd().finished);
}

bool onConsoleEvent(unsigned long event)
{
    ConsoleEnd& end = consoleEnd();
    std::function<bool()> startQuit;
    unsigned long holdMs = 0;
    {
        std::lock_guard lock(end.mutex);
        startQuit = end.startQuit;
        holdMs = end.holdMs;
    }
    if (!startQuit)
        return false;
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        // The program ends by itself once the quit sequence is through.
        return startQuit();
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // The system ends the process when this returns.
        if (!startQuit())
            return false;
        WaitForSingleObject(end.finished, holdMs);
        return true;
    default: return false;
    }
}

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
