#pragma once
// The title bar's light or dark look, after the desktop's own setting.

#include <optional>

class QWidget;

namespace lumavex::os {

// Whether the user's desktop asks applications for a dark look; nothing when
// the desktop does not say (the title bar is then left alone).
std::optional<bool> desktopPrefersDark();

// Gives the native title bar of the top-level `window` the dark or the light
// look; does nothing where the window system has no such hint.
void setDarkTitleBar(QWidget* window, bool dark);

} // namespace lumavex::os
