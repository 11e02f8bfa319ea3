// The sound source of Windows: the first backend in the table that can serve
// on this machine.

#include "host/os/source_factory.h"
#include "host/os/windows/sound_source_backends.h"

namespace lumavex::os {

namespace {

// Tried in this order.
constexpr SoundSourceBackend kSoundBackends[] = {
    createWasapiSoundSource,
};

} // namespace

std::unique_ptr<SoundSource> createSoundSource()
{
    return firstSoundSource(kSoundBackends);
}

} // namespace lumavex::os
