// The program looks for a library it loads by name in its own folder and the
// system folder only: a library of the same name in the current folder or in
// a folder of PATH is not loaded.

#include "host/os/windows/dll_search.h"

#include "tests/windows/win_check.h"

#include <windows.h>

#include <string>

using namespace lumavex::os::win;

namespace {

constexpr wchar_t kProbe[] = L"lumavex_search_probe.dll";

// The folder of the probe library, beside this program's folder (never in
// it: the program's own folder is searched).
std::wstring probeFolder()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    folder.resize(folder.find_last_of(L'\\'));
    return folder + L"\\search_probe";
}

// Child: 0 when the probe loads from `where` ("cwd" or "path") as expected
// (`restricted`: it must not); 3 otherwise.
int loadProbe(const std::wstring& where, bool restricted)
{
    if (restricted && !restrictDllSearch())
        return 4;
    const std::wstring folder = probeFolder();
    if (where == L"cwd")
        SetCurrentDirectoryW(folder.c_str());
    else
        SetEnvironmentVariableW(L"PATH", folder.c_str());
    const bool loaded = LoadLibraryW(kProbe) != nullptr;
    return loaded != restricted ? 0 : 3;
}

void searchIsRestricted()
{
    if (GetFileAttributesW((probeFolder() + L"\\" + kProbe).c_str()) == INVALID_FILE_ATTRIBUTES) {
        wincheck::fail(__FILE__, __LINE__, "the probe library was not built beside this program");
        return;
    }
    for (const wchar_t* where : {L"cwd", L"path"}) {
        // Without the restriction the probe is found there: the check means
        // something on this system.
        WCHECK_EQ(wincheck::runSelf(std::wstring(L"--plain ") + where), 0L, "found without the restriction");
        WCHECK_EQ(wincheck::runSelf(std::wstring(L"--restricted ") + where), 0L, "not found with the restriction");
    }
}

void systemLibrariesStillLoad()
{
    // In this process from here on.
    WCHECK(restrictDllSearch());
    WCHECK(LoadLibraryW(L"version.dll") != nullptr);
    WCHECK(LoadLibraryExW(L"dnsapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32) != nullptr);
    WCHECK(LoadLibraryExW(L"mfplat.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32) != nullptr
           || GetLastError() == ERROR_MOD_NOT_FOUND);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc > 2 && std::wstring(argv[1]) == L"--plain")
        return loadProbe(argv[2], false);
    if (argc > 2 && std::wstring(argv[1]) == L"--restricted")
        return loadProbe(argv[2], true);
    searchIsRestricted();
    systemLibrariesStillLoad();
    return wincheck::finish("test_dll_search");
}
