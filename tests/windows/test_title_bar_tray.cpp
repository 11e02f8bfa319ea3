// The title bar follows the user's apps theme; the tray icon's tip, its
// callback messages and its life on a real window.

#include "host/os/windows/title_bar_dwm.h"
#include "host/os/windows/tray_icon_shell.h"

#include "tests/windows/win_check.h"

#include <windows.h>

#include <optional>
#include <string>

using namespace lumavex::os::win;

namespace {

constexpr wchar_t kPersonalize[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

void readsTheAppsTheme()
{
    HKEY key = nullptr;
    WCHECK(RegCreateKeyExW(HKEY_CURRENT_USER, kPersonalize, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr)
           == ERROR_SUCCESS);
    RegDeleteValueW(key, L"AppsUseLightTheme");
    WCHECK(!appsUseLightTheme()); // no value: the title bar is left alone

    struct Case {
        DWORD value;
        bool light;
    };
    for (const Case c : {Case{0, false}, Case{1, true}, Case{7, true}}) {
        RegSetValueExW(key, L"AppsUseLightTheme", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&c.value),
                       sizeof(c.value));
        WCHECK(appsUseLightTheme() == std::optional<bool>(c.light));
    }
    const wchar_t text[] = L"0";
    RegSetValueExW(key, L"AppsUseLightTheme", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof(text));
    WCHECK(!appsUseLightTheme()); // not a DWORD
    RegDeleteValueW(key, L"AppsUseLightTheme");
    RegCloseKey(key);
}

void fitsTheTip()
{
    struct Case {
        std::size_t length;
        std::size_t kept;
    };
    for (const Case c : {Case{0, 0}, Case{127, 127}, Case{128, 127}, Case{300, 127}})
        WCHECK_EQ(fitTip(std::wstring(c.length, L'\u00E9')).size(), c.kept, "tip of " + std::to_string(c.length));
}

void readsCallbacks()
{
    struct Case {
        long long lParam;
        TrayAction action;
    };
    const Case cases[] = {
        {0x203, TrayAction::ShowAndRaise}, // double-click, also the second instance's wake
        {0x400, TrayAction::ShowAndRaise}, // NIN_SELECT
        {0x7B, TrayAction::Menu},          {0x205, TrayAction::Menu},
        {0x201, TrayAction::None}, // a single click does nothing
        {0x200, TrayAction::None},         {0x10205, TrayAction::Menu}, // only the low word counts
    };
    for (const Case& c : cases)
        WCHECK_EQ(trayAction(c.lParam), c.action, "callback " + std::to_string(c.lParam));
    WCHECK(taskbarCreatedMessage() != 0);
    WCHECK_EQ(taskbarCreatedMessage(), taskbarCreatedMessage(), "registered once");
}

void livesOnAWindow()
{
    WNDCLASSW cls{};
    cls.lpfnWndProc = DefWindowProcW;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.lpszClassName = L"LUMAVEX_TRAY_TEST";
    RegisterClassW(&cls);
    HWND window = CreateWindowExW(0, cls.lpszClassName, L"tray test", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                  nullptr, cls.hInstance, nullptr);
    if (!window) {
        wincheck::note("no window could be made here: the tray icon and the title bar were not exercised");
        return;
    }
    applyTitleBarTheme(window); // harmless whatever DWM answers
    ShellTrayIcon icon(window, LoadIconW(nullptr, MAKEINTRESOURCEW(32512)));
    WCHECK(!icon.modify(L"not shown yet"));
    const bool added = icon.add(std::wstring(200, L'x'));
    WCHECK_EQ(icon.shown(), added, "shown after add");
    if (!added)
        wincheck::note("the notification area refused the icon here");
    else
        WCHECK(icon.modify(L"LUMAVEX"));
    icon.forget(); // as after "TaskbarCreated"
    WCHECK(!icon.shown());
    WCHECK(!icon.modify(L"gone"));
    WCHECK_EQ(icon.add(L"LUMAVEX"), icon.shown(), "added again");
    icon.remove();
    WCHECK(!icon.shown());
    DestroyWindow(window);
}

} // namespace

int wmain()
{
    readsTheAppsTheme();
    fitsTheTip();
    readsCallbacks();
    livesOnAWindow();
    return wincheck::finish("test_title_bar_tray");
}
