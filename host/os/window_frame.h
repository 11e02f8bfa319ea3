#pragma once
// The outer rectangle of a top-level window, frame included, where the window
// system lets the program set it.

#include <QPoint>
#include <QSize>

class QWidget;

namespace lumavex::os {

enum class OuterGeometry {
    // The window has the outer rectangle now.
    Set,
    // The window is not shown yet: ask again once it is.
    Later,
    // A window manager puts the frame around the window on its own (X11): the
    // caller sizes the client area by the frame it sees.
    ByFrame,
};

// Gives the top-level `window` the outer rectangle at `origin` of `size`,
// both in logical pixels (scaled by the DPI of the window's monitor).
OuterGeometry setOuterGeometry(QWidget* window, QPoint origin, QSize size);

} // namespace lumavex::os
