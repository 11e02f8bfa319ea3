#pragma once
// The title bar's light or dark look, after the desktop's own setting.

#include <functional>
#include <optional>

class QObject;
class QWidget;

namespace lumavex::os {

// Reads whether the user's desktop asks applications for a dark look; nothing
// when the desktop does not say (the title bar is then left alone). Nothing
// waits where the answer takes a while (a helper program on Linux): `done`
// runs once with the answer on `context`'s thread, now or later, and never
// once `context` is gone.
void readDesktopPrefersDark(QObject* context, std::function<void(std::optional<bool>)> done);

// What the desktop answered the last time it was asked, kept from an earlier
// start where the answer takes a while: the title bar has the right look from
// the moment the window is made. Nothing where the answer comes at once, or
// when no answer is kept.
std::optional<bool> lastDesktopPrefersDark();

// Gives the native title bar of the top-level `window` the dark or the light
// look; does nothing where the window system has no such hint.
void setDarkTitleBar(QWidget* window, bool dark);

} // namespace lumavex::os
