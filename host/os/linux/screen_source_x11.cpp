// The screen source through X11. It is not there yet and answers null, so the
// program has no screen source: its captures publish nothing and report no
// error. To come: the displays listed through RandR (name, size, primary) and
// each frame read through MIT-SHM. The video capture devices, which a screen
// source also lists and runs, are no X11 matter: on Linux they are V4L2's.

#include "host/os/linux/screen_source_backends.h"

namespace lumavex::os {

std::unique_ptr<ScreenSource> createX11ScreenSource()
{
    return nullptr;
}

} // namespace lumavex::os
