// WASAPI loopback behind the portable sound session: each session runs in
// the audio thread's own COM apartment (multithreaded).

#include "host/os/loopback_stream.h"
#include "host/os/windows/sound_source_backends.h"
#include "host/os/windows/sound_source_wasapi.h"
#include "host/sound_session.h"

#include <thread>

#include <objbase.h>

namespace lumavex::os {

namespace {

// Fits the WASAPI loopback to the portable LoopbackStream by translating formats, ids and read
// results. runSession() enters COM on the calling thread, has runLoopbackSession() work on a fresh
// stream, and leaves COM again once that stream is gone.
MixKind mixKind(win::WasapiSample kind)
{
    switch (kind) {
    case win::WasapiSample::Int16: return MixKind::Int16;
    case win::WasapiSample::Int24: return MixKind::Int24;
    case win::WasapiSample::Int32: return MixKind::Int32;
    case win::WasapiSample::Float32: break;
    }
    return MixKind::Float32;
}

class WasapiStream final : public LoopbackStream {
public:
    bool open(MixFormat& format, QString& deviceId, const SoundSink&) override
    {
        win::WasapiFormat mix;
        std::wstring id;
        if (!m_loopback.open(mix, id))
            return false;
        // Both outputs are written only after a successful open; on failure the caller's values
        // stay as they were.
        format = MixFormat{mixKind(mix.kind), mix.channels, mix.rate};
        deviceId = QString::fromStdWString(id);
        return true;
    }
    void close() override { m_loopback.close(); }
    void wait(std::chrono::milliseconds interval) override { std::this_thread::sleep_for(interval); }

    Read next(Packet& packet) override
    {
        win::WasapiLoopback::Packet got;
        switch (m_loopback.next(got)) {
        case win::WasapiLoopback::Read::Packet:
            // The pointer is passed on without a copy, so it is bound to the loopback's rule: good
            // until the next read, release or close.
            packet.data = got.data;
            packet.frames = got.frames;
            return Read::Packet;
        case win::WasapiLoopback::Read::Empty: return Read::Empty;
        case win::WasapiLoopback::Read::Failed: break;
        }
        return Read::Failed;
    }

    void release() override { m_loopback.release(); }

    std::optional<QString> defaultDeviceId() override
    {
        const std::optional<std::wstring> id = m_loopback.defaultDeviceId();
        if (!id)
            return std::nullopt;
        return QString::fromStdWString(*id);
    }

private:
    win::WasapiLoopback m_loopback;
};

class WasapiSoundSource final : public SoundSource {
public:
    bool runSession(SoundSink& sink) override
    {
        // This fails when the thread is already in a single-threaded apartment. The session then
        // runs in that one, and CoUninitialize is skipped, since only a successful call (S_FALSE
        // included) has to be balanced.
        const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        bool started;
        {
            // The inner block ends the stream before CoUninitialize, because its destructor still
            // releases COM objects.
            WasapiStream stream;
            started = runLoopbackSession(stream, sink);
        }
        if (SUCCEEDED(com))
            CoUninitialize();
        return started;
    }
};

} // namespace

std::unique_ptr<SoundSource> createWasapiSoundSource()
{
    return std::make_unique<WasapiSoundSource>();
}

} // namespace lumavex::os
