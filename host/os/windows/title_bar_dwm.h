#pragma once
// The title bar's dark look through DWM, after the user's apps theme.

#include <optional>

namespace lumavex::os::win {

// "AppsUseLightTheme" under the current user's Personalize key: true for a
// light apps theme; nothing when the value is missing or not a DWORD.
std::optional<bool> appsUseLightTheme();

// Sets DWMWA_USE_IMMERSIVE_DARK_MODE on the top-level `window` (an HWND).
// False when DWM refuses (an older system, no composition).
bool setDarkTitleBar(void* window, bool dark);

// Both: the title bar follows the theme; nothing happens without the value.
void applyTitleBarTheme(void* window);

} // namespace lumavex::os::win
