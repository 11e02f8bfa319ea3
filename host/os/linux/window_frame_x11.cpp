// On X11 the window manager frames the window when it maps it: the program
// can only size the client area by the frame it then sees.

#include "host/os/window_frame.h"

namespace lumavex::os {

OuterGeometry setOuterGeometry(QWidget*, QPoint, QSize)
{
    return OuterGeometry::ByFrame;
}

} // namespace lumavex::os
