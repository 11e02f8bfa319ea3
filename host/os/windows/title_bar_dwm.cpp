// The apps theme from the registry and the window attribute of DWM.

#include "host/os/windows/title_bar_dwm.h"

#include <windows.h>

#include <dwmapi.h>

namespace lumavex::os::win {

namespace {

// Named in newer system headers only.
constexpr DWORD kUseImmersiveDarkMode = 20;

} // namespace

std::optional<bool> appsUseLightTheme()
{
    DWORD value = 0;
    DWORD bytes = sizeof(value);
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &bytes)
        != ERROR_SUCCESS)
        return std::nullopt;
    return value != 0;
}

bool setDarkTitleBar(void* window, bool dark)
{
    const BOOL on = dark ? TRUE : FALSE;
    return SUCCEEDED(DwmSetWindowAttribute(static_cast<HWND>(window), kUseImmersiveDarkMode, &on, sizeof(on)));
}

void applyTitleBarTheme(void* window)
{
    if (const std::optional<bool> light = appsUseLightTheme())
        setDarkTitleBar(window, !*light);
}

} // namespace lumavex::os::win
