#pragma once
// The notification-area icon through Shell_NotifyIconW: added, its tip
// changed, removed, its two-item menu, and the message Explorer broadcasts
// when the taskbar is made anew.

#include <cstdint>
#include <functional>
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

// An icon that the notification area refused (the shell is still busy at
// logon) is offered again every kTrayRetryIntervalMs while it is not shown,
// at most kTrayRetryAttempts times: for a minute, about as long as the shell
// can take to be ready after logon. Later, "TaskbarCreated" adds it.
inline constexpr unsigned kTrayRetryIntervalMs = 2000;
inline constexpr int kTrayRetryAttempts = 30;
// The id of the retry's timer on the icon's window.
inline constexpr std::uintptr_t kTrayRetryTimer = 0x7401;

class ShellTrayIcon {
public:
    // The icon (an HICON, may be null) at `size` × `size` pixels; the icon
    // takes it over and destroys it when it is replaced or goes.
    using IconLoader = std::function<void*(int size)>;
    // Shell_NotifyIconW(message, data), where `data` is a NOTIFYICONDATAW;
    // tests give a notification area of their own.
    using Notify = std::function<bool(unsigned long message, void* data)>;

    // `window` (an HWND) receives the callback message WM_APP + 1 and the
    // retry's WM_TIMER; `loadIcon` gives the icon shown.
    ShellTrayIcon(void* window, IconLoader loadIcon, Notify notify = {},
                  unsigned retryIntervalMs = kTrayRetryIntervalMs);
    // Removes the icon when it is shown.
    ~ShellTrayIcon();
    ShellTrayIcon(const ShellTrayIcon&) = delete;
    ShellTrayIcon& operator=(const ShellTrayIcon&) = delete;

    // Loads the icon at the small-icon size of the DPI the window's monitor
    // has now (so it is sharp after a change of scale), removes a stale icon
    // of the same window and id, then adds it with `tip`; true when the
    // notification area shows it now. When it does not, the retry's timer is
    // set, while attempts are left.
    bool add(const std::wstring& tip);
    // A WM_TIMER of the window: true when it was the retry's, which is then
    // due (the caller adds the icon again, with its tip of now).
    bool onTimer(std::uintptr_t timerId);
    // Attempts of the retry left.
    int retriesLeft() const { return m_retriesLeft; }
    // Replaces the tip; does nothing while the icon is not shown.
    bool modify(const std::wstring& tip);
    void remove();
    bool shown() const { return m_shown; }
    // After "TaskbarCreated": the icon is gone and has to be added again
    // (with the retry's attempts in full).
    void forget();

    // Shows the menu at the cursor and waits for the choice.
    TrayChoice showMenu(const std::wstring& openLabel, const std::wstring& quitLabel);

private:
    bool notify(unsigned long message);
    void stopRetry();

    void* m_window;
    IconLoader m_loadIcon;
    Notify m_notify;
    unsigned m_retryIntervalMs;
    void* m_icon = nullptr;
    std::wstring m_tip;
    bool m_shown = false;
    bool m_retryArmed = false;
    int m_retriesLeft = kTrayRetryAttempts;
};

// The small-icon size in pixels at the DPI of the monitor that `window` (an
// HWND) is on now.
int smallIconSize(void* window);

// The program's icon (resource 101) at `size` × `size` pixels; null without
// one.
void* loadProgramIcon(int size);

} // namespace lumavex::os::win
