// The capture sources of Linux. Display capture (X11) and system-sound
// loopback come with their own workers; until then the program has none, and
// its captures publish nothing and report no error.

#include "host/os/screen_source.h"
#include "host/os/sound_source.h"

namespace lumavex::os {

std::unique_ptr<ScreenSource> createScreenSource()
{
    return nullptr;
}

std::unique_ptr<SoundSource> createSoundSource()
{
    return nullptr;
}

} // namespace lumavex::os
