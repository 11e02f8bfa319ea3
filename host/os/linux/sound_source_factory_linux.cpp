// The sound source of Linux: the first backend in the table that can serve
// on this machine.

#include "host/os/linux/sound_source_backends.h"
#include "host/os/source_factory.h"

namespace lumavex::os {

namespace {

// Tried in this order.
constexpr SoundSourceBackend kSoundBackends[] = {
    createPulseSoundSource,
};

} // namespace

std::unique_ptr<SoundSource> createSoundSource()
{
    return firstSoundSource(kSoundBackends);
}

} // namespace lumavex::os
