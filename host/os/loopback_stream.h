#pragma once
// One loopback session of the default output device, step by step: the
// pieces of a sound session that touch the system. The session itself
// (downmix, gap fill, resampling, blocks, the device check) is portable and
// lives in host/sound_session.

#include "host/os/sound_source.h"

#include <QString>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace lumavex::os {

// How one sample of the device's mix is stored (little-endian, interleaved).
enum class MixKind { Float32, Int16, Int24, Int32 };

struct MixFormat {
    MixKind kind = MixKind::Float32;
    int channels = 0;
    int rate = 0;
};

class LoopbackStream {
public:
    enum class Read {
        Packet, // `packet` holds whole frames; release() hands it back
        Empty, // nothing more to read now
        Failed, // the stream is gone; the session ends
    };
    struct Packet {
        const std::uint8_t* data = nullptr; // null for silence
        std::size_t frames = 0;
    };

    virtual ~LoopbackStream() = default;

    // Opens the loopback of the default output device at its own format;
    // false when it cannot. Every wait inside gives up when `sink.running()`
    // turns false. `deviceId` names the device.
    virtual bool open(MixFormat& format, QString& deviceId, const SoundSink& sink) = 0;
    // Frees everything; harmless when nothing is open.
    virtual void close() = 0;
    // Lets about `interval` pass while the system moves sound in.
    virtual void wait(std::chrono::milliseconds interval) = 0;
    virtual Read next(Packet& packet) = 0;
    virtual void release() = 0;
    // The present default output device's id; none when it cannot be read.
    virtual std::optional<QString> defaultDeviceId() = 0;
};

} // namespace lumavex::os
