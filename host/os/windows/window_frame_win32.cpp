// The outer rectangle on Windows: the window's own rectangle (GetWindowRect),
// from which the system's frame metrics make the client area, as CreateWindow
// takes it. Qt places a window it shows by its own idea of the frame, so the
// rectangle is set once the window is shown.

#include "host/os/window_frame.h"

#include "host/os/windows/window_placement.h"

#include <QWidget>

#include <windows.h>

namespace lumavex::os {

OuterGeometry setOuterGeometry(QWidget* window, QPoint origin, QSize size)
{
    if (!window || !window->isWindow())
        return OuterGeometry::Later;
    const auto handle = reinterpret_cast<HWND>(window->winId());
    if (!handle || !IsWindowVisible(handle))
        return OuterGeometry::Later;
    // Logical pixels to the device pixels of the window's monitor.
    const qreal scale = window->devicePixelRatioF();
    const auto device = [scale](int v) { return win::toDevicePixels(v, scale); };
    SetWindowPos(handle, nullptr, device(origin.x()), device(origin.y()), device(size.width()), device(size.height()),
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    return OuterGeometry::Set;
}

} // namespace lumavex::os
