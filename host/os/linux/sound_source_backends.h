#pragma once
// The sound source backends of Linux, one function each. A backend answers
// null when it cannot serve on this machine; createSoundSource tries them in
// a fixed order.

#include "host/os/sound_source.h"

#include <memory>

namespace lumavex::os {

// The default output's loopback through PulseAudio (sound_source_pulse.cpp).
std::unique_ptr<SoundSource> createPulseSoundSource();

} // namespace lumavex::os
