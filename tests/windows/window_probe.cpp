// What Windows says about the program's windows, for the checks that run the
// real program under wine (program_under_wine.sh): one line per visible
// top-level window titled exactly TITLE,
//   "window LEFT TOP WIDTH HEIGHT dpi DPI"
// its outer rectangle (GetWindowRect) and the DPI of the window; nothing
// when no such window is visible.
//
//   window_probe.exe TITLE

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

struct Search {
    std::wstring title;
    int found = 0;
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
    RECT r{};
    GetWindowRect(window, &r);
    std::printf("window %ld %ld %ld %ld dpi %u\n", r.left, r.top, r.right - r.left, r.bottom - r.top,
                GetDpiForWindow(window));
    ++search->found;
    return TRUE;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: window_probe.exe TITLE\n");
        return 2;
    }
    Search search{argv[1]};
    EnumWindows(&visit, reinterpret_cast<LPARAM>(&search));
    std::fflush(stdout);
    return 0;
}
