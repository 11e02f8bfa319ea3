// The title bar follows the user's apps theme; the tray icon's tip, its
// callback messages and its life on a real window.

#include "host/os/windows/title_bar_dwm.h"
#include "host/os/windows/tray_icon_shell.h"

#include "tests/windows/win_check.h"

#include <windows.h>

#include <shellapi.h>

#include <optional>
#include <string>
#include <vector>

using namespace lumavex::os::win;

namespace {

// Each check runs in turn from wmain and carries on after a failure; finish turns the failures
// counted into the exit code. The theme check works on the real registry value of the current
// user, while the tip and callback checks only call plain functions with tables of cases. The last
// two need a window and leave with a note, not a failure, when none can be made. One of them talks
// to the real notification area, so it accepts a refusal there. The other puts BusyShell in its
// place and pumps the messages itself, which makes the number of adds predictable.
constexpr wchar_t kPersonalize[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

void readsTheAppsTheme()
{
    HKEY key = nullptr;
    WCHECK(RegCreateKeyExW(HKEY_CURRENT_USER, kPersonalize, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr)
           == ERROR_SUCCESS);
    // Starts from a missing value whatever the user has set; the result is ignored because there
    // may be nothing to delete.
    RegDeleteValueW(key, L"AppsUseLightTheme");
    WCHECK(!appsUseLightTheme()); // no value: the title bar is left alone

    struct Case {
        DWORD value;
        bool light;
    };
    for (const Case c : {Case{0, false}, Case{1, true}, Case{7, true}}) {
        RegSetValueExW(key, L"AppsUseLightTheme", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&c.value),
                       sizeof(c.value));
        // Compared as an optional, so for 0 the answer has to be present and false; an empty one
        // would not equal it. The 7 shows that any nonzero number means light.
        WCHECK(appsUseLightTheme() == std::optional<bool>(c.light));
    }
    const wchar_t text[] = L"0";
    // The text takes two wide characters with its terminator, 4 bytes, just the size of a DWORD.
    // Only the value's type can tell it apart, so a check of the size alone would fail here.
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
    // The tip field of the shell's icon data holds 128 wide characters with the terminator, which
    // leaves 127: a tip of 127 stays whole and 128 is the first length cut. The letter is outside
    // ASCII but is one wide character, so the limit must count characters, not UTF-8 bytes.
    for (const Case c : {Case{0, 0}, Case{127, 127}, Case{128, 127}, Case{300, 127}})
        WCHECK_EQ(fitTip(std::wstring(c.length, L'\u00E9')).size(), c.kept, "tip of " + std::to_string(c.length));
}

void readsCallbacks()
{
    struct Case {
        long long lParam;
        TrayAction action;
    };
    // In the last case 0x10205 & 0xFFFF is 0x205, so it must give the same action as the plain
    // 0x205 above it.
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
    // LoadIconW hands out a shared icon that must not be destroyed; CopyIcon makes a separate one
    // that its holder may destroy.
    ShellTrayIcon icon(window, [](int) -> void* { return CopyIcon(LoadIconW(nullptr, MAKEINTRESOURCEW(32512))); });
    WCHECK(!icon.modify(L"not shown yet"));
    // Longer than the 127 characters a tip can keep, so this add also has to cope with cutting it.
    // Either result is accepted, but shown() must agree with it.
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
    // Taken away while the window still exists: the icon object itself lives until the function
    // returns, which is after DestroyWindow.
    icon.remove();
    WCHECK(!icon.shown());
    DestroyWindow(window);
}

// A notification area that refuses the first `refusals` adds, as the shell
// does while it is busy at logon.
struct BusyShell {
    int refusals = 0;
    // Counts every add asked for, the refused ones included.
    int adds = 0;
    bool notify(unsigned long message, void*)
    {
        if (message != NIM_ADD)
            return true;
        ++adds;
        // With 3 refusals, adds 1 to 3 return false and the fourth returns true, as 4 > 3.
        return adds > refusals;
    }
};

// Runs the window's messages for up to `ms`, doing what the program does on
// the retry's timer: add the icon again. The number of retries.
int runRetries(ShellTrayIcon& icon, int ms)
{
    int retries = 0;
    const DWORD end = GetTickCount() + DWORD(ms);
    MSG msg{};
    // Runs for the whole time even once the icon is shown or its retries are spent, so that one
    // add too many would be seen in the counts.
    while (GetTickCount() < end) {
        // Peeking does not block, so the end time is still checked when no message comes. The null
        // window takes messages for any window of this thread.
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            Sleep(1);
            continue;
        }
        // onTimer tells whether the timer is the icon's own. Such a message is used up here, and
        // any other one goes on to the window procedure.
        if (msg.message == WM_TIMER && icon.onTimer(msg.wParam)) {
            ++retries;
            icon.add(L"LUMAVEX");
        } else {
            DispatchMessageW(&msg);
        }
    }
    return retries;
}

void offersARefusedIconAgain()
{
    WNDCLASSW cls{};
    cls.lpfnWndProc = DefWindowProcW;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.lpszClassName = L"LUMAVEX_TRAY_RETRY_TEST";
    RegisterClassW(&cls);
    HWND window = CreateWindowExW(0, cls.lpszClassName, L"tray retry", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                  cls.hInstance, nullptr);
    if (!window) {
        wincheck::note("no window could be made here: the tray icon's retry was not exercised");
        return;
    }
    struct Case {
        const char* name;
        int refusals;
        int adds; // in all, the first one included
        bool shown;
    };
    // With 3 refusals the first add and two retries fail and the third retry succeeds, 4 adds in
    // all. The 1000 is meant to exceed the retries allowed, so the last case ends with the first
    // add plus kTrayRetryAttempts.
    const Case cases[] = {
        {"taken at once", 0, 1, true},
        {"taken at the third retry", 3, 4, true},
        {"never taken: a minute of retries, then no more", 1000, 1 + kTrayRetryAttempts, false},
    };
    for (const Case& c : cases) {
        // The shell, loads and sizes are declared before the icon because its callbacks refer to
        // them; they must outlive it.
        BusyShell shell{c.refusals};
        int loads = 0;
        std::vector<int> sizes;
        ShellTrayIcon icon(
            window,
            [&](int size) -> void* {
                ++loads;
                sizes.push_back(size);
                return CopyIcon(LoadIconW(nullptr, MAKEINTRESOURCEW(32512)));
            },
            [&shell](unsigned long message, void* data) { return shell.notify(message, data); }, 1);
        icon.add(L"LUMAVEX");
        runRetries(icon, 1500);
        WCHECK_EQ(shell.adds, c.adds, std::string(c.name) + ": adds");
        WCHECK_EQ(icon.shown(), c.shown, std::string(c.name) + ": shown");
        // Loaded anew at each add, at the small-icon size of the window's DPI.
        WCHECK_EQ(loads, shell.adds, std::string(c.name) + ": loads");
        for (const int size : sizes)
            WCHECK_EQ(size, GetSystemMetricsForDpi(SM_CXSMICON, GetDpiForWindow(window)), c.name);
        // A success must restore the full allowance, even after the three retries of the second
        // case. The case never shown is left out, since its retries are used up.
        if (c.shown)
            WCHECK_EQ(icon.retriesLeft(), kTrayRetryAttempts, std::string(c.name) + ": retries in full again");
    }

    // After "TaskbarCreated" a spent retry has its attempts again.
    BusyShell shell{1000};
    // The loader gives no icon at all here, and the retries must still be counted down to 0.
    ShellTrayIcon icon(
        window, [](int) -> void* { return nullptr; },
        [&shell](unsigned long message, void* data) { return shell.notify(message, data); }, 1);
    icon.add(L"LUMAVEX");
    runRetries(icon, 1000);
    WCHECK_EQ(icon.retriesLeft(), 0, "spent");
    // Without this call the allowance would still be at 0. The next add then opens a new round,
    // which has to bring exactly kTrayRetryAttempts retries again.
    icon.forget();
    icon.add(L"LUMAVEX");
    WCHECK(runRetries(icon, 1000) == kTrayRetryAttempts);
    DestroyWindow(window);
}

} // namespace

int wmain()
{
    readsTheAppsTheme();
    fitsTheTip();
    readsCallbacks();
    livesOnAWindow();
    offersARefusedIconAgain();
    return wincheck::finish("test_title_bar_tray");
}
