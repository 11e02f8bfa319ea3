#pragma once
// One system sound session on a loopback stream: every frame mixed down to
// one channel, silence where the device delivers nothing, linear resampling
// to 44100 Hz, signed 16-bit blocks of 2048 bytes, and the check that the
// default output device is still the one being captured.

#include "host/os/loopback_stream.h"

#include <QByteArray>

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace lumavex {

inline constexpr int kPcmRate = 44100;
inline constexpr int kPcmBlockBytes = 2048;
// The most silence one gap adds: as much as the PCM queue holds (20 blocks);
// more would only push older blocks out of it.
inline constexpr int kGapCapSamples = 20 * kPcmBlockBytes / 2;

// Bytes per sample of a kind.
int mixBytes(os::MixKind kind);

// Mixes `frames` interleaved frames of `format` down to `mono` (resized),
// each sample converted to a float in −1..1 and the channels averaged.
void downmix(const std::uint8_t* data, std::size_t frames, const os::MixFormat& format, std::vector<float>& mono);

// Linear resampling from the device's rate to 44100 Hz into 2048-byte blocks,
// seamless across buffers. The position is kept as an exact fraction of
// 1/44100 frame, so the output does not depend on how the input is split.
class PcmResampler {
public:
    explicit PcmResampler(int rate, os::SoundSink& sink);

    void Resample(const float* samples, std::size_t count);
    // As many zero samples, fed in pieces without a buffer of their size.
    void resampleSilence(std::uint64_t count);

private:
    std::int64_t m_rate;
    os::SoundSink& m_sink;
    std::int64_t m_position = 0; // in 1/44100 source frames from the buffer's start
    float m_lastSample = 0.0f;
    QByteArray m_chunk;
};

struct SoundTiming {
    std::chrono::milliseconds poll{10};
    std::chrono::nanoseconds gap{std::chrono::milliseconds(40)};
    std::chrono::nanoseconds deviceCheck{std::chrono::seconds(2)};
};

// The session's clock in nanoseconds; the steady clock unless a test drives it.
using NanoClock = std::function<std::int64_t()>;
std::int64_t steadyNanos();

// False when the stream could not be opened or its format is unusable; true
// when the session ended after it had started. The stream is closed either way.
bool runLoopbackSession(os::LoopbackStream& stream, os::SoundSink& sink, const NanoClock& now = steadyNanos,
                        const SoundTiming& timing = {});

} // namespace lumavex
