#pragma once
// The sound source backends of Windows, one function each. A backend answers
// null when it cannot serve on this machine; createSoundSource tries them in
// a fixed order.

#include "host/os/sound_source.h"

#include <memory>

namespace lumavex::os {

// The default output device's loopback through WASAPI (sound_source_wasapi_qt.cpp).
std::unique_ptr<SoundSource> createWasapiSoundSource();

} // namespace lumavex::os
