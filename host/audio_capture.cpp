/*
 * Runs a sound source on its own thread, starting session after session until Stop lowers the
 * running flag and joins.
 */
#include "host/audio_capture.h"

#include "host/host_logging.h"

namespace lumavex {

AudioCapture::AudioCapture(std::unique_ptr<os::SoundSource> source) : m_source(std::move(source)) {}

AudioCapture::~AudioCapture()
{
    Stop();
}

void AudioCapture::Start(ChunkCallback onChunk)
{
    if (m_running.load())
        return;
    Stop();
    m_onChunk = std::move(onChunk);
    m_running.store(true);
    if (m_source)
        m_thread = std::thread([this] { threadMain(); });
    else
        qCDebug(lcCapture, "no sound source on this system; the loopback delivers nothing");
}

void AudioCapture::Stop()
{
    m_running.exchange(false);
    if (m_thread.joinable())
        m_thread.join();
    // Cleared only after the join, since deliver may be calling it on the capture thread until
    // then.
    m_onChunk = nullptr;
}

void AudioCapture::deliver(QByteArray block)
{
    if (m_onChunk)
        m_onChunk(std::move(block));
}

void AudioCapture::threadMain()
{
    while (m_running.load()) {
        if (m_source->runSession(*this))
            continue;
        qCDebug(lcCapture, "the sound session could not start; trying again shortly");
        // Sleeps in short steps so that Stop waits for about one step at most, not the whole
        // pause.
        for (int i = 0; i < kRetrySteps && m_running.load(); ++i)
            std::this_thread::sleep_for(kRetryStep);
    }
}

} // namespace lumavex
