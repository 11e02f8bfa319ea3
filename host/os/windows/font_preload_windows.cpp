// Windows keeps its fonts loaded for every program: nothing to read ahead.

#include "host/os/font_preload.h"

namespace lumavex::os {

void preloadFontConfiguration() {}

} // namespace lumavex::os
