// On Windows the host loads the application library itself when the engine
// starts: nothing is got ready ahead.

#include "host/os/start_preload.h"

namespace lumavex::os {

std::unique_ptr<StartPreload> startPreload(const QString&)
{
    return nullptr;
}

} // namespace lumavex::os
