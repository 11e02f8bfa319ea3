// Shell_NotifyIconW in its classic callback form (no NIM_SETVERSION): the
// callback's lParam is the mouse or notification message.

#include "host/os/windows/tray_icon_shell.h"

#include "host/os/windows/single_instance_mutex.h"

#include <windows.h>

#include <shellapi.h>

#include <cwchar>

namespace lumavex::os::win {

namespace {

// Keeps one notification-area icon for a window and translates the shell's callbacks into actions.
// add() replaces whatever the shell holds under this window and id; when the shell refuses, it
// sets a window timer, and onTimer() answers true to have the caller add again. A successful add()
// or a forget() restores the full number of attempts. Each shell call passes through notify(),
// which builds its data anew from the current icon and tip.
constexpr UINT kIconId = 1;
constexpr int kIconResource = 101;
constexpr UINT kNinSelect = 0x0400; // NIN_SELECT: WM_USER

NOTIFYICONDATAW iconData(HWND window, HICON icon, const std::wstring& tip)
{
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = window;
    data.uID = kIconId;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = kTrayCallbackMessage;
    data.hIcon = icon;
    const std::wstring fitted = fitTip(tip);
    // The structure starts zeroed and at most 127 of the 128 characters are written, so the text
    // stays terminated.
    wcsncpy(data.szTip, fitted.c_str(), sizeof(data.szTip) / sizeof(data.szTip[0]) - 1);
    return data;
}

} // namespace

TrayAction trayAction(long long lParam)
{
    // In the classic callback form the low word is the message itself: 0x203 is WM_LBUTTONDBLCLK
    // and gives ShowAndRaise.
    switch (static_cast<UINT>(lParam & 0xFFFF)) {
    case WM_CONTEXTMENU:
    case WM_RBUTTONUP: return TrayAction::Menu;
    case WM_LBUTTONDBLCLK:
    case kNinSelect: return TrayAction::ShowAndRaise;
    default: return TrayAction::None;
    }
}

std::wstring fitTip(const std::wstring& tip)
{
    // The field has 128 characters, less one for the terminator: a tip of 130 loses its last
    // three.
    constexpr std::size_t kTipChars = sizeof(NOTIFYICONDATAW{}.szTip) / sizeof(wchar_t) - 1;
    return tip.size() > kTipChars ? tip.substr(0, kTipChars) : tip;
}

unsigned taskbarCreatedMessage()
{
    // Windows gives the same id to everyone who registers this string, so it matches Explorer's
    // broadcast.
    static const UINT id = RegisterWindowMessageW(L"TaskbarCreated");
    return id;
}

ShellTrayIcon::ShellTrayIcon(void* window, IconLoader loadIcon, Notify notify, unsigned retryIntervalMs)
    : m_window(window),
      m_loadIcon(std::move(loadIcon)),
      m_notify(std::move(notify)),
      m_retryIntervalMs(retryIntervalMs)
{
}

ShellTrayIcon::~ShellTrayIcon()
{
    // The icon leaves the shell before its handle is destroyed, as notify() still passes m_icon.
    remove();
    stopRetry();
    if (m_icon)
        DestroyIcon(static_cast<HICON>(m_icon));
}

bool ShellTrayIcon::notify(unsigned long message)
{
    NOTIFYICONDATAW data = iconData(static_cast<HWND>(m_window), static_cast<HICON>(m_icon), m_tip);
    if (m_notify)
        return m_notify(message, &data);
    return Shell_NotifyIconW(message, &data) != FALSE;
}

bool ShellTrayIcon::add(const std::wstring& tip)
{
    m_tip = tip;
    if (m_loadIcon) {
        // The shell may have changed its scale since the last add.
        void* icon = m_loadIcon(smallIconSize(m_window));
        if (icon) {
            // A loader may return the same handle again; destroying it would kill the icon about
            // to be shown. When it returns null, the former icon stays in use.
            if (m_icon && m_icon != icon)
                DestroyIcon(static_cast<HICON>(m_icon));
            m_icon = icon;
        }
    }
    // The result does not matter, as there is often nothing to delete; but NIM_ADD would fail on
    // an id still present.
    notify(NIM_DELETE);
    m_shown = notify(NIM_ADD);
    if (m_shown) {
        stopRetry();
        m_retriesLeft = kTrayRetryAttempts;
    } else if (!m_retryArmed && m_retriesLeft > 0) {
        m_retryArmed = SetTimer(static_cast<HWND>(m_window), kTrayRetryTimer, m_retryIntervalMs, nullptr) != 0;
    }
    return m_shown;
}

bool ShellTrayIcon::onTimer(std::uintptr_t timerId)
{
    if (timerId != kTrayRetryTimer)
        return false;
    // One attempt per tick; a failed add sets the timer again.
    stopRetry();
    if (m_shown || m_retriesLeft <= 0)
        return false;
    // Attempts are counted per tick and not in add(), so other calls of add() use up none. The
    // thirtieth tick brings 30 down to 0 and still asks for an add; if that fails, no timer is
    // set.
    --m_retriesLeft;
    return true;
}

void ShellTrayIcon::stopRetry()
{
    if (m_retryArmed)
        KillTimer(static_cast<HWND>(m_window), kTrayRetryTimer);
    m_retryArmed = false;
}

void ShellTrayIcon::forget()
{
    // No NIM_DELETE is sent, since the new taskbar does not know the icon.
    m_shown = false;
    m_retriesLeft = kTrayRetryAttempts;
}

bool ShellTrayIcon::modify(const std::wstring& tip)
{
    m_tip = tip;
    if (!m_shown)
        return false;
    return notify(NIM_MODIFY);
}

void ShellTrayIcon::remove()
{
    if (!m_shown)
        return;
    notify(NIM_DELETE);
    m_shown = false;
}

TrayChoice ShellTrayIcon::showMenu(const std::wstring& openLabel, const std::wstring& quitLabel)
{
    HWND window = static_cast<HWND>(m_window);
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return TrayChoice::None;
    AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(TrayChoice::Open), openLabel.c_str());
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(TrayChoice::Quit), quitLabel.c_str());
    POINT cursor{};
    GetCursorPos(&cursor);
    SetForegroundWindow(window);
    // TPM_RETURNCMD makes the call wait and return the chosen item's id, 1 or 2 as in TrayChoice,
    // instead of sending WM_COMMAND; 0 means the menu was dismissed or failed.
    const BOOL choice = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, window, nullptr);
    // Without a message after it, the menu of a window in the background
    // may not close when the user clicks elsewhere, and the next one may not
    // open.
    PostMessageW(window, WM_NULL, 0, 0);
    DestroyMenu(menu);
    switch (choice) {
    case 1: return TrayChoice::Open;
    case 2: return TrayChoice::Quit;
    default: return TrayChoice::None;
    }
}

int smallIconSize(void* window)
{
    // A null window or a DPI of 0 leads to the system-wide metric below.
    const UINT dpi = window ? GetDpiForWindow(static_cast<HWND>(window)) : 0;
    const int size = dpi ? GetSystemMetricsForDpi(SM_CXSMICON, dpi) : 0;
    return size > 0 ? size : GetSystemMetrics(SM_CXSMICON);
}

void* loadProgramIcon(int size)
{
    // Without LR_SHARED the handle belongs to the caller, which lets ShellTrayIcon destroy it.
    return LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kIconResource), IMAGE_ICON, size, size,
                      LR_DEFAULTCOLOR);
}

} // namespace lumavex::os::win
