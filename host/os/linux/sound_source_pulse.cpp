// The sound source through PulseAudio: a recording stream on the monitor of
// the default sink, at the sink's own rate and channels, with fragments of
// about 20 ms. The main loop runs on the audio thread, and every wait on the
// server has a deadline and watches running, so that Stop returns promptly.

#include "host/os/linux/sound_source_backends.h"

#include "host/os/loopback_stream.h"
#include "host/sound_session.h"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <string>
#include <vector>

namespace lumavex::os {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kConnectLimit = std::chrono::seconds(2);
constexpr auto kQueryLimit = std::chrono::milliseconds(500);
constexpr auto kLoopSlice = std::chrono::milliseconds(20);

struct SinkFacts {
    bool done = false;
    bool found = false;
    std::string name;
    std::string monitor;
    pa_sample_spec spec{};
};

class PulseLoopback final : public LoopbackStream {
public:
    ~PulseLoopback() override { close(); }

    bool open(MixFormat& format, QString& deviceId, const SoundSink& sink) override
    {
        close();
        m_sink = &sink;
        m_loop = pa_mainloop_new();
        if (!m_loop)
            return false;
        m_context = pa_context_new(pa_mainloop_get_api(m_loop), "LUMAVEX");
        // Never start a server of our own: the one the user runs is captured.
        if (!m_context || pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return false;
        if (!runUntil([this] { return contextSettled(); }, kConnectLimit)
            || pa_context_get_state(m_context) != PA_CONTEXT_READY)
            return false;

        const std::optional<std::string> sinkName = defaultSink();
        if (!sinkName)
            return false;
        SinkFacts facts;
        pa_operation* op = pa_context_get_sink_info_by_name(
            m_context, sinkName->c_str(),
            [](pa_context*, const pa_sink_info* info, int eol, void* data) {
                auto* f = static_cast<SinkFacts*>(data);
                if (eol) {
                    f->done = true;
                    return;
                }
                if (info && !f->found) {
                    f->found = true;
                    f->name = info->name ? info->name : "";
                    f->monitor = info->monitor_source_name ? info->monitor_source_name : "";
                    f->spec = info->sample_spec;
                }
            },
            &facts);
        if (!await(op, facts.done) || !facts.found || facts.monitor.empty())
            return false;

        pa_sample_spec spec = facts.spec;
        switch (spec.format) {
        case PA_SAMPLE_S16LE: format.kind = MixKind::Int16; break;
        case PA_SAMPLE_S24LE: format.kind = MixKind::Int24; break;
        case PA_SAMPLE_S32LE: format.kind = MixKind::Int32; break;
        default:
            // Anything else is converted by the server.
            spec.format = PA_SAMPLE_FLOAT32LE;
            format.kind = MixKind::Float32;
            break;
        }
        if (!pa_sample_spec_valid(&spec))
            return false;
        format.channels = spec.channels;
        format.rate = static_cast<int>(spec.rate);
        m_frameBytes = pa_frame_size(&spec);

        m_stream = pa_stream_new(m_context, "system sound", &spec, nullptr);
        if (!m_stream)
            return false;
        pa_buffer_attr attr;
        attr.maxlength = static_cast<std::uint32_t>(pa_usec_to_bytes(200 * PA_USEC_PER_MSEC, &spec));
        attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(20 * PA_USEC_PER_MSEC, &spec));
        attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
        // Not moved elsewhere when the monitor goes: the stream then fails
        // and the next session finds the new default.
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
        if (pa_stream_connect_record(m_stream, facts.monitor.c_str(), &attr, flags) < 0)
            return false;
        if (!runUntil([this] { return streamSettled(); }, kConnectLimit)
            || pa_stream_get_state(m_stream) != PA_STREAM_READY)
            return false;
        deviceId = QString::fromStdString(facts.name);
        return true;
    }

    void close() override
    {
        if (m_stream) {
            if (m_peeked)
                pa_stream_drop(m_stream);
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
        }
        if (m_context) {
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        if (m_loop)
            pa_mainloop_free(m_loop);
        m_stream = nullptr;
        m_context = nullptr;
        m_loop = nullptr;
        m_peeked = false;
        m_carry.clear();
    }

    void wait(std::chrono::milliseconds interval) override
    {
        const Clock::time_point deadline = Clock::now() + interval;
        for (Clock::time_point now = Clock::now(); now < deadline; now = Clock::now()) {
            if (!iterate(std::chrono::duration_cast<std::chrono::microseconds>(deadline - now)))
                return;
        }
    }

    Read next(Packet& packet) override
    {
        if (pa_context_get_state(m_context) != PA_CONTEXT_READY || pa_stream_get_state(m_stream) != PA_STREAM_READY)
            return Read::Failed;
        const std::size_t readable = pa_stream_readable_size(m_stream);
        if (readable == static_cast<std::size_t>(-1))
            return Read::Failed;
        if (readable == 0)
            return Read::Empty;
        const void* data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(m_stream, &data, &bytes) < 0)
            return Read::Failed;
        if (bytes == 0)
            return Read::Empty;
        if (!data) {
            // A hole in the stream is silence; a partial frame before it is
            // no longer whole.
            pa_stream_drop(m_stream);
            m_carry.clear();
            packet = {nullptr, bytes / m_frameBytes};
            return Read::Packet;
        }
        const auto* p = static_cast<const std::uint8_t*>(data);
        if (m_carry.empty() && bytes % m_frameBytes == 0) {
            m_peeked = true;
            packet = {p, bytes / m_frameBytes};
            return Read::Packet;
        }
        // Only whole frames are read; a partial one waits for its rest.
        m_buffer.assign(m_carry.begin(), m_carry.end());
        m_buffer.insert(m_buffer.end(), p, p + bytes);
        pa_stream_drop(m_stream);
        const std::size_t whole = m_buffer.size() - m_buffer.size() % m_frameBytes;
        m_carry.assign(m_buffer.begin() + static_cast<std::ptrdiff_t>(whole), m_buffer.end());
        packet = {m_buffer.data(), whole / m_frameBytes};
        return Read::Packet;
    }

    void release() override
    {
        if (m_peeked)
            pa_stream_drop(m_stream);
        m_peeked = false;
    }

    std::optional<QString> defaultDeviceId() override
    {
        if (const std::optional<std::string> name = defaultSink())
            return QString::fromStdString(*name);
        return std::nullopt;
    }

private:
    bool contextSettled() const
    {
        const pa_context_state_t s = pa_context_get_state(m_context);
        return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
    }
    bool streamSettled() const
    {
        const pa_stream_state_t s = pa_stream_get_state(m_stream);
        return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s);
    }

    // One pass of the main loop, waiting at most `limit`; false when it ended.
    bool iterate(std::chrono::microseconds limit)
    {
        if (pa_mainloop_prepare(m_loop, static_cast<int>(limit.count())) < 0)
            return false;
        if (pa_mainloop_poll(m_loop) < 0)
            return false;
        return pa_mainloop_dispatch(m_loop) >= 0;
    }

    // Runs the main loop until `done`, for at most `limit` and while the
    // capture runs; false when it gave up.
    template<typename Done>
    bool runUntil(Done done, Clock::duration limit)
    {
        const Clock::time_point deadline = Clock::now() + limit;
        while (!done()) {
            const Clock::time_point now = Clock::now();
            if (!m_sink->running() || now >= deadline)
                return false;
            const auto slice = std::min<Clock::duration>(deadline - now, kLoopSlice);
            if (!iterate(std::chrono::duration_cast<std::chrono::microseconds>(slice)))
                return false;
        }
        return true;
    }

    // Waits for `op` to finish; an operation given up is cancelled, so its
    // callback never sees the caller's finished frame.
    bool await(pa_operation* op, const bool& done)
    {
        if (!op)
            return false;
        const bool ok =
            runUntil([&] { return done || pa_operation_get_state(op) != PA_OPERATION_RUNNING; }, kQueryLimit);
        if (pa_operation_get_state(op) == PA_OPERATION_RUNNING)
            pa_operation_cancel(op);
        pa_operation_unref(op);
        return ok && done;
    }

    std::optional<std::string> defaultSink()
    {
        struct Answer {
            bool done = false;
            std::string sink;
        } answer;
        pa_operation* op = pa_context_get_server_info(
            m_context,
            [](pa_context*, const pa_server_info* info, void* data) {
                auto* a = static_cast<Answer*>(data);
                if (info && info->default_sink_name)
                    a->sink = info->default_sink_name;
                a->done = true;
            },
            &answer);
        if (!await(op, answer.done) || answer.sink.empty())
            return std::nullopt;
        return answer.sink;
    }

    const SoundSink* m_sink = nullptr;
    pa_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    std::size_t m_frameBytes = 1;
    bool m_peeked = false;
    std::vector<std::uint8_t> m_carry;
    std::vector<std::uint8_t> m_buffer;
};

class PulseSoundSource final : public SoundSource {
public:
    bool runSession(SoundSink& sink) override
    {
        PulseLoopback stream;
        return runLoopbackSession(stream, sink);
    }
};

} // namespace

std::unique_ptr<SoundSource> createPulseSoundSource()
{
    // Whether a server runs is found out by each session, which retries.
    return std::make_unique<PulseSoundSource>();
}

} // namespace lumavex::os
