#pragma once
// The notification-area icon through Shell_NotifyIconW: added, its tip
// changed, removed, its two-item menu, and the message Explorer broadcasts
// when the taskbar is made anew.

#include <string>

namespace lumavex::os::win {

// What a tray callback (the low word of its lParam) asks for.
enum class TrayAction { None, Menu, ShowAndRaise };
TrayAction trayAction(long long lParam);

// The tip as the icon's 128-character field holds it: at most 127
// characters; a longer tip is cut.
std::wstring fitTip(const std::wstring& tip);

// The id of the "TaskbarCreated" message (registered once); 0 when the
// system gives none.
unsigned taskbarCreatedMessage();

// The menu's choice.
enum class TrayChoice { None = 0, Open = 1, Quit = 2 };

class ShellTrayIcon {
public:
    // `window` (an HWND) receives the callback message WM_APP + 1; `icon` (an
    // HICON, may be null) is shown.
    ShellTrayIcon(void* window, void* icon);
    // Removes the icon when it is shown.
    ~ShellTrayIcon();
    ShellTrayIcon(const ShellTrayIcon&) = delete;
    ShellTrayIcon& operator=(const ShellTrayIcon&) = delete;

    // Removes a stale icon of the same window and id, then adds it with
    // `tip`; true when the notification area shows it now.
    bool add(const std::wstring& tip);
    // Replaces the tip; does nothing while the icon is not shown.
    bool modify(const std::wstring& tip);
    void remove();
    bool shown() const { return m_shown; }
    // After "TaskbarCreated": the icon is gone and has to be added again.
    void forget() { m_shown = false; }

    // Shows the menu at the cursor and waits for the choice.
    TrayChoice showMenu(const std::wstring& openLabel, const std::wstring& quitLabel);

private:
    void* m_window;
    void* m_icon;
    std::wstring m_tip;
    bool m_shown = false;
};

// The program's small icon (resource 101) for the tray; null without one.
void* loadSmallProgramIcon();

} // namespace lumavex::os::win
