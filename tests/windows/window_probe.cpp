// What Windows says about the program's windows, for the checks that run the
// real program under wine (program_under_wine.sh): one line per visible
// top-level window titled exactly TITLE,
//   "window LEFT TOP WIDTH HEIGHT dpi DPI"
// its outer rectangle (GetWindowRect) and the DPI of the window; nothing
// when no such window is visible. With --resources, what the program file
// PROGRAM carries:
//   "version COMPANY|PRODUCT|PRODUCT_VERSION"   from its version resource
//   "icon 101 WIDTH HEIGHT small WIDTH HEIGHT"  icon resource 101 loaded at
//                                               the system's small-icon size
//   "manifest WORD..."                          what its application
//                                               manifest (resource 1) asks
//                                               for: win10 (supportedOS of
//                                               Windows 10 and 11),
//                                               permonitorv2, longpaths,
//                                               asinvoker; "manifest none"
//
// With --end-session, the visible window titled TITLE is told that the
// session ends (log off), as Windows tells it, and what it answered:
//   "queryendsession ANSWER"   its answer to WM_QUERYENDSESSION
//   "endsession MS"            how long WM_ENDSESSION took to return
//
// With --hold, the file FILE is held open for MS milliseconds as a virus
// scanner or a backup may hold it: nobody else may open it, though it may be
// renamed. "held" once it is.
//
//   window_probe.exe TITLE
//   window_probe.exe --resources PROGRAM
//   window_probe.exe --end-session TITLE
//   window_probe.exe --hold FILE MS
//   window_probe.exe --start-without VARIABLE PROGRAM
// The last starts PROGRAM with the environment variable VARIABLE removed
// and waits for it: its exit code.

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

struct Search {
    std::wstring title;
    int found = 0;
    bool quiet = false;
    HWND first = nullptr;
};

BOOL CALLBACK visit(HWND window, LPARAM context)
{
    auto* search = reinterpret_cast<Search*>(context);
    if (!IsWindowVisible(window))
        return TRUE;
    wchar_t title[256] = {};
    GetWindowTextW(window, title, 256);
    if (search->title != title)
        return TRUE;
    if (!search->first)
        search->first = window;
    if (search->quiet)
        return TRUE;
    RECT r{};
    GetWindowRect(window, &r);
    std::printf("window %ld %ld %ld %ld dpi %u\n", r.left, r.top, r.right - r.left, r.bottom - r.top,
                GetDpiForWindow(window));
    ++search->found;
    return TRUE;
}

std::string narrow(const wchar_t* text)
{
    std::string out;
    for (; text && *text; ++text)
        out += *text < 0x80 ? char(*text) : '?';
    return out;
}

// One string of the version resource's first translation.
std::string versionString(const std::vector<unsigned char>& info, const wchar_t* name)
{
    struct Translation {
        WORD language;
        WORD codePage;
    };
    Translation* translation = nullptr;
    UINT size = 0;
    if (!VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &size)
        || size < sizeof(Translation))
        return "-";
    wchar_t path[128];
    swprintf(path, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translation->language, translation->codePage, name);
    wchar_t* value = nullptr;
    if (!VerQueryValueW(info.data(), path, reinterpret_cast<void**>(&value), &size) || !value)
        return "-";
    return narrow(value);
}

int resources(const wchar_t* program)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(program, &ignored);
    std::vector<unsigned char> info(size);
    if (size && GetFileVersionInfoW(program, 0, size, info.data()))
        std::printf("version %s|%s|%s\n", versionString(info, L"CompanyName").c_str(),
                    versionString(info, L"ProductName").c_str(), versionString(info, L"ProductVersion").c_str());
    else
        std::printf("version none\n");
    HMODULE module = LoadLibraryExW(program, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    const int cx = GetSystemMetrics(SM_CXSMICON);
    const int cy = GetSystemMetrics(SM_CYSMICON);
    auto icon = module ? static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(101), IMAGE_ICON, cx, cy, 0)) : nullptr;
    ICONINFO iconInfo{};
    BITMAP bitmap{};
    if (icon && GetIconInfo(icon, &iconInfo) && GetObjectW(iconInfo.hbmColor, sizeof bitmap, &bitmap))
        std::printf("icon 101 %ld %ld small %d %d\n", bitmap.bmWidth, bitmap.bmHeight, cx, cy);
    else
        std::printf("icon none\n");
    HRSRC found = module ? FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)) : nullptr;
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const char* bytes = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
    if (!bytes) {
        std::printf("manifest none\n");
    } else {
        const std::string manifest(bytes, SizeofResource(module, found));
        std::string words = "manifest";
        const struct {
            const char* text;
            const char* word;
        } asks[] = {
            {"<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>", " win10"},
            {">PerMonitorV2</dpiAwareness>", " permonitorv2"},
            {">true</longPathAware>", " longpaths"},
            {"level=\"asInvoker\"", " asinvoker"},
        };
        for (const auto& ask : asks)
            if (manifest.find(ask.text) != std::string::npos)
                words += ask.word;
        std::printf("%s\n", words.c_str());
    }
    std::fflush(stdout);
    return 0;
}

int endSession(const wchar_t* title)
{
    Search search{title};
    search.quiet = true;
    EnumWindows(&visit, reinterpret_cast<LPARAM>(&search));
    if (!search.first) {
        std::printf("no window\n");
        return 1;
    }
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(search.first, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 5000, &answer);
    std::printf("queryendsession %lu\n", static_cast<unsigned long>(answer));
    const ULONGLONG start = GetTickCount64();
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(search.first, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 10000, &ignored);
    std::printf("endsession %llu\n", GetTickCount64() - start);
    std::fflush(stdout);
    return 0;
}

int hold(const wchar_t* file, const wchar_t* ms)
{
    HANDLE held = CreateFileW(file, GENERIC_READ, FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        std::printf("not held %lu\n", GetLastError());
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    Sleep(static_cast<DWORD>(_wtoi(ms)));
    CloseHandle(held);
    return 0;
}

int startWithout(const wchar_t* variable, const wchar_t* program)
{
    SetEnvironmentVariableW(variable, nullptr);
    std::wstring line = L"\"" + std::wstring(program) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
        return 125;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc == 4 && std::wstring(argv[1]) == L"--start-without")
        return startWithout(argv[2], argv[3]);
    if (argc == 4 && std::wstring(argv[1]) == L"--hold")
        return hold(argv[2], argv[3]);
    if (argc == 3 && std::wstring(argv[1]) == L"--resources")
        return resources(argv[2]);
    if (argc == 3 && std::wstring(argv[1]) == L"--end-session")
        return endSession(argv[2]);
    if (argc != 2) {
        std::fprintf(stderr, "usage: window_probe.exe TITLE | --resources PROGRAM | --end-session TITLE\n");
        return 2;
    }
    Search search{argv[1]};
    EnumWindows(&visit, reinterpret_cast<LPARAM>(&search));
    std::fflush(stdout);
    return 0;
}
