#pragma once
// The smallest harness for the console tests of the Windows code, which run
// under wine without Qt: checks that report their place and go on, skips
// with a reason, and one closing line that the runner looks for, so that a
// program that never ran to its end cannot pass.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace wincheck {

inline int& failures()
{
    static int count = 0;
    return count;
}

inline void fail(const char* file, int line, const std::string& what)
{
    ++failures();
    std::fprintf(stderr, "%s:%d: FAIL: %s\n", file, line, what.c_str());
}

// Something this machine cannot show (no window station, no device): said
// on the output, never counted as passed.
inline void note(const std::string& what)
{
    std::printf("note: %s\n", what.c_str());
}

// Starts this program again with `arguments` after its quoted path and
// waits for it; its exit code, or -1 when it could not be started.
inline long runSelf(const std::wstring& arguments)
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring line = L"\"" + std::wstring(path) + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(path, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return -1;
    WaitForSingleObject(process.hProcess, 30000);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<long>(code);
}

// The closing line and the exit code: 0 only when every check held.
inline int finish(const char* program)
{
    std::fflush(stderr);
    if (failures() == 0)
        std::printf("windows-test: ok %s\n", program);
    else
        std::printf("windows-test: FAILED %s (%d)\n", program, failures());
    std::fflush(stdout);
    return failures() == 0 ? 0 : 1;
}

} // namespace wincheck

#define WCHECK(cond)                                                                                                   \
    do {                                                                                                               \
        if (!(cond))                                                                                                   \
            wincheck::fail(__FILE__, __LINE__, #cond);                                                                 \
    } while (0)

#define WCHECK_EQ(actual, expected, label)                                                                             \
    do {                                                                                                               \
        if (!((actual) == (expected)))                                                                                 \
            wincheck::fail(__FILE__, __LINE__, std::string(label) + ": " #actual " != " #expected);                    \
    } while (0)
