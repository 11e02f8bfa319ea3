/*
 * Turns the sound read from a loopback stream into mono 16-bit PCM at kPcmRate and hands it to a
 * sink in blocks. The session loop drains the stream's packets, averages the channels to mono and
 * passes the result to the resampler, which carries its position and last sample from one call to
 * the next. Silent packets and stretches without packets go through the same resampler as zeros,
 * so the output keeps its timing. The loop ends when the sink stops, a read fails or the default
 * device changes.
 */
#include "host/sound_session.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace lumavex {

namespace {

// Integer samples are put together low byte first and scaled by a power of two into -1.0 up to
// just below 1.0: the Int16 bytes 00 80 are -32768, hence -1.0. Floats pass unclamped; Resample
// limits them later.
float sampleAt(const std::uint8_t* p, os::MixKind kind)
{
    switch (kind) {
    case os::MixKind::Float32: {
        float f;
        std::memcpy(&f, p, 4);
        return f;
    }
    case os::MixKind::Int16: {
        const auto v = static_cast<std::int16_t>(std::uint16_t(p[0]) | std::uint16_t(p[1]) << 8);
        return static_cast<float>(v) * (1.0f / 32768.0f);
    }
    case os::MixKind::Int24: {
        // Sign-extended from the top byte.
        const std::uint32_t u = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16;
        // Moving the 24 bits to the top puts their sign in bit 31, and the shift back spreads it:
        // 0xffffff becomes -256, then -1.
        const std::int32_t v = static_cast<std::int32_t>(u << 8) >> 8;
        return static_cast<float>(v) * (1.0f / 8388608.0f);
    }
    case os::MixKind::Int32: {
        const std::uint32_t u =
            std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
        return static_cast<float>(static_cast<double>(static_cast<std::int32_t>(u)) * (1.0 / 2147483648.0));
    }
    }
    return 0.0f;
}

// Rounds down for a positive `b`, where plain division rounds toward zero: -1 by 4 gives -1, not
// 0. Resample needs this to find index -1 for a negative position.
std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    const std::int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

} // namespace

int mixBytes(os::MixKind kind)
{
    switch (kind) {
    case os::MixKind::Float32: return 4;
    case os::MixKind::Int16: return 2;
    case os::MixKind::Int24: return 3;
    case os::MixKind::Int32: return 4;
    }
    return 4;
}

// Averages interleaved channels rather than adding them, so full scale stays full scale: 1.0 and
// 0.0 give 0.5. At least one channel is required, which runLoopbackSession checks before it gets
// here.
void downmix(const std::uint8_t* data, std::size_t frames, const os::MixFormat& format, std::vector<float>& mono)
{
    mono.resize(frames);
    const int bytes = mixBytes(format.kind);
    const std::size_t frameBytes = static_cast<std::size_t>(bytes) * format.channels;
    const float channels = static_cast<float>(format.channels);
    for (std::size_t i = 0; i < frames; ++i) {
        const std::uint8_t* frame = data + i * frameBytes;
        float sum = 0.0f;
        for (int c = 0; c < format.channels; ++c)
            sum += sampleAt(frame + static_cast<std::size_t>(c) * bytes, format.kind);
        mono[i] = sum / channels;
    }
}

PcmResampler::PcmResampler(int rate, os::SoundSink& sink) : m_rate(rate), m_sink(sink)
{
    m_chunk.reserve(kPcmBlockBytes);
}

// Interpolates linearly in whole units: a source sample is kPcmRate units long and an output
// sample advances m_rate units, so no rounding error builds up over a long session.
void PcmResampler::Resample(const float* samples, std::size_t count)
{
    if (count == 0)
        return;
    const std::int64_t n = static_cast<std::int64_t>(count);
    // Stopping before the last sample keeps samples[i + 1] in range. With one sample `end` is 0,
    // and only the stretch from m_lastSample to samples[0] can give output.
    const std::int64_t end = (n - 1) * kPcmRate;
    while (m_position < end) {
        const std::int64_t i = floorDiv(m_position, kPcmRate);
        const std::int64_t fraction = m_position - i * kPcmRate;
        const float s0 = i < 0 ? m_lastSample : samples[i];
        const float s1 = samples[i + 1];
        const float t = static_cast<float>(static_cast<double>(fraction) / kPcmRate);
        float y = t * (s1 - s0) + s0;
        // A NaN compares false, so std::max returns its first argument and the sample becomes
        // -1.0.
        y = std::max(-1.0f, y);
        y = std::min(1.0f, y);
        const long v = std::lroundf(y * 32767.0f);
        m_chunk.append(static_cast<char>(v & 0xff));
        m_chunk.append(static_cast<char>((v >> 8) & 0xff));
        if (m_chunk.size() >= kPcmBlockBytes) {
            // A block leaves as soon as it is full; a shorter rest stays in m_chunk for later
            // calls.
            m_sink.deliver(std::move(m_chunk));
            m_chunk = QByteArray();
            m_chunk.reserve(kPcmBlockBytes);
        }
        m_position += m_rate;
    }
    m_lastSample = samples[n - 1];
    // Rebased so that 0 is the next call's first sample. The loop ended at or past `end`, so the
    // position is at least -kPcmRate and the index never falls below -1.
    m_position -= n * kPcmRate;
}

// Feeds zeros in pieces of up to 1024, so 2500 frames go as 1024, 1024 and 452 without a large
// buffer.
void PcmResampler::resampleSilence(std::uint64_t count)
{
    static constexpr std::array<float, 1024> kZeros{};
    while (count > 0) {
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(count, kZeros.size()));
        Resample(kZeros.data(), piece);
        count -= piece;
    }
}

std::int64_t steadyNanos()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Returns false only when the stream can't be opened or its format is refused; a later read
// failure or device change still gives true. The stream is closed on either path.
bool runLoopbackSession(os::LoopbackStream& stream, os::SoundSink& sink, const NanoClock& now,
                        const SoundTiming& timing)
{
    os::MixFormat format;
    QString deviceId;
    if (!stream.open(format, deviceId, sink) || format.channels < 1 || format.rate < 8000) {
        stream.close();
        return false;
    }
    PcmResampler resampler(format.rate, sink);
    // Silence for a gap is capped at what the PCM queue holds, in source frames.
    const std::uint64_t gapCap =
        (static_cast<std::uint64_t>(kGapCapSamples) * static_cast<std::uint64_t>(format.rate) + kPcmRate - 1)
        / kPcmRate;
    std::int64_t lastData = now();
    std::int64_t lastCheck = lastData;
    std::vector<float> mono;
    bool ok = true;
    while (ok && sink.running()) {
        stream.wait(timing.poll);
        bool got = false;
        for (;;) {
            os::LoopbackStream::Packet packet;
            const os::LoopbackStream::Read read = stream.next(packet);
            if (read == os::LoopbackStream::Read::Empty)
                break;
            if (read == os::LoopbackStream::Read::Failed) {
                ok = false;
                break;
            }
            if (packet.data) {
                downmix(packet.data, packet.frames, format, mono);
                // `mono` holds its own samples by now, so the packet can go back before the
                // resampling.
                stream.release();
                resampler.Resample(mono.data(), packet.frames);
            } else {
                stream.release();
                resampler.resampleSilence(packet.frames);
            }
            got = true;
        }

        const std::int64_t t = now();
        if (got) {
            lastData = t;
        } else if (t - lastData > timing.gap.count()) {
            const double frames = format.rate * (static_cast<double>(t - lastData) / 1e9);
            resampler.resampleSilence(std::min(static_cast<std::uint64_t>(frames), gapCap));
            lastData = t;
        }

        if (t - lastCheck > timing.deviceCheck.count()) {
            lastCheck = t;
            const std::optional<QString> id = stream.defaultDeviceId();
            // A missing or empty id doesn't count as a change, so the session goes on without a
            // default device to compare.
            if (id && !id->isEmpty() && *id != deviceId)
                ok = false;
        }
    }
    stream.close();
    return true;
}

} // namespace lumavex
