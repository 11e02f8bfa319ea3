// Fontconfig reads its configuration and its caches of the installed fonts at
// its first use, a few milliseconds; Qt's font database then finds it done.
// The library is Qt's own (Qt Gui links it), hence already loaded: its
// function is looked up rather than linked.

#include "host/os/font_preload.h"

#include <dlfcn.h>

namespace lumavex::os {

void preloadFontConfiguration()
{
    // FcBool FcInit(void): safe on any thread, and once done, done.
    using Init = int (*)();
    if (auto init = reinterpret_cast<Init>(::dlsym(RTLD_DEFAULT, "FcInit")))
        init();
}

} // namespace lumavex::os
