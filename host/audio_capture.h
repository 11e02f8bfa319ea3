#pragma once
// The one audio thread: what the default output device plays, handed on as
// PCM blocks of 2048 bytes.

#include "host/os/sound_source.h"

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace lumavex {

class AudioCapture final : private os::SoundSink {
public:
    // Runs on the audio thread with each finished block, which it takes over.
    using ChunkCallback = std::function<void(QByteArray block)>;

    // A session that could not start is tried again after this pause, which
    // is slept in steps so that Stop does not wait for all of it.
    static constexpr std::chrono::milliseconds kRetryStep{100};
    static constexpr int kRetrySteps = 10;

    // Without a source the capture delivers nothing.
    explicit AudioCapture(std::unique_ptr<os::SoundSource> source = os::createSoundSource());
    ~AudioCapture() override;
    AudioCapture(const AudioCapture&) = delete;
    AudioCapture& operator=(const AudioCapture&) = delete;

    // UI thread. While running nothing changes: the running capture keeps
    // its earlier callback.
    void Start(ChunkCallback onChunk);
    // UI thread; returns once the audio thread has ended.
    void Stop();

    bool isRunning() const { return m_running.load(); }

private:
    bool running() const override { return m_running.load(); }
    void deliver(QByteArray block) override;
    void threadMain();

    std::unique_ptr<os::SoundSource> m_source;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    // Set before the thread starts and cleared after it was joined, so the
    // thread reads it without a lock.
    ChunkCallback m_onChunk;
};

} // namespace lumavex
