// The sound source of Windows: the first backend in the table that can serve
// on this machine.

#include "host/os/windows/sound_source_backends.h"

namespace lumavex::os {

namespace {

using SoundSourceBackend = std::unique_ptr<SoundSource> (*)();

// Tried in this order.
constexpr SoundSourceBackend kBackends[] = {
    createWasapiSoundSource,
};

} // namespace

std::unique_ptr<SoundSource> createSoundSource()
{
    for (SoundSourceBackend create : kBackends)
        if (std::unique_ptr<SoundSource> source = create())
            return source;
    return nullptr;
}

} // namespace lumavex::os
