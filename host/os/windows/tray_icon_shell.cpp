// Shell_NotifyIconW in its classic callback form (no NIM_SETVERSION): the
// callback's lParam is the mouse or notification message.

#include "host/os/windows/tray_icon_shell.h"

#include "host/os/windows/single_instance_mutex.h"

#include <windows.h>

#include <shellapi.h>

#include <cwchar>

namespace lumavex::os::win {

namespace {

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
    wcsncpy(data.szTip, fitted.c_str(), sizeof(data.szTip) / sizeof(data.szTip[0]) - 1);
    return data;
}

} // namespace

TrayAction trayAction(long long lParam)
{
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
    constexpr std::size_t kTipChars = sizeof(NOTIFYICONDATAW{}.szTip) / sizeof(wchar_t) - 1;
    return tip.size() > kTipChars ? tip.substr(0, kTipChars) : tip;
}

unsigned taskbarCreatedMessage()
{
    static const UINT id = RegisterWindowMessageW(L"TaskbarCreated");
    return id;
}

ShellTrayIcon::ShellTrayIcon(void* window, void* icon) : m_window(window), m_icon(icon) {}

ShellTrayIcon::~ShellTrayIcon()
{
    remove();
}

bool ShellTrayIcon::add(const std::wstring& tip)
{
    m_tip = tip;
    NOTIFYICONDATAW data = iconData(static_cast<HWND>(m_window), static_cast<HICON>(m_icon), m_tip);
    Shell_NotifyIconW(NIM_DELETE, &data);
    m_shown = Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
    return m_shown;
}

bool ShellTrayIcon::modify(const std::wstring& tip)
{
    m_tip = tip;
    if (!m_shown)
        return false;
    NOTIFYICONDATAW data = iconData(static_cast<HWND>(m_window), static_cast<HICON>(m_icon), m_tip);
    return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

void ShellTrayIcon::remove()
{
    if (!m_shown)
        return;
    NOTIFYICONDATAW data = iconData(static_cast<HWND>(m_window), static_cast<HICON>(m_icon), m_tip);
    Shell_NotifyIconW(NIM_DELETE, &data);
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
    const BOOL choice = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, window, nullptr);
    DestroyMenu(menu);
    switch (choice) {
    case 1: return TrayChoice::Open;
    case 2: return TrayChoice::Quit;
    default: return TrayChoice::None;
    }
}

void* loadSmallProgramIcon()
{
    return LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
                      GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR);
}

} // namespace lumavex::os::win
