// The sound source through PulseAudio. It is not there yet and answers null,
// so the program has no sound source: its audio capture delivers nothing. To
// come: a recording stream on the monitor source of the default sink, mono
// signed 16-bit at 44100 Hz, handed on in blocks of 1024 samples.

#include "host/os/linux/sound_source_backends.h"

namespace lumavex::os {

std::unique_ptr<SoundSource> createPulseSoundSource()
{
    return nullptr;
}

} // namespace lumavex::os
