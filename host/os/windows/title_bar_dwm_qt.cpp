// The title bar on Windows: the apps theme and DWM's dark-mode attribute.

#include "host/os/title_bar.h"

#include "host/os/windows/title_bar_dwm.h"

#include <QWidget>

namespace lumavex::os {

namespace {

std::optional<bool> desktopPrefersDark()
{
    const std::optional<bool> light = win::appsUseLightTheme();
    if (!light)
        return std::nullopt;
    return !*light;
}

} // namespace

void readDesktopPrefersDark(QObject* context, std::function<void(std::optional<bool>)> done)
{
    // A registry value: read at once.
    if (context && done)
        done(desktopPrefersDark());
}

std::optional<bool> lastDesktopPrefersDark()
{
    return std::nullopt;
}

void setDarkTitleBar(QWidget* window, bool dark)
{
    if (window)
        win::setDarkTitleBar(reinterpret_cast<void*>(window->window()->winId()), dark);
}

} // namespace lumavex::os
