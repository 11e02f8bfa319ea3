#include "host/audio_capture.h"

namespace lumavex {

AudioCapture::AudioCapture(std::unique_ptr<os::SoundSource> source) : source_(std::move(source)) {}

AudioCapture::~AudioCapture()
{
    Stop();
}

void AudioCapture::Start(ChunkCallback onChunk)
{
    if (running_.load())
        return;
    Stop();
    onChunk_ = std::move(onChunk);
    running_.store(true);
    if (source_)
        thread_ = std::thread([this] { threadMain(); });
}

void AudioCapture::Stop()
{
    running_.exchange(false);
    if (thread_.joinable())
        thread_.join();
    onChunk_ = nullptr;
}

void AudioCapture::deliver(QByteArray block)
{
    if (onChunk_)
        onChunk_(std::move(block));
}

void AudioCapture::threadMain()
{
    while (running_.load()) {
        if (source_->runSession(*this))
            continue;
        for (int i = 0; i < kRetrySteps && running_.load(); ++i)
            std::this_thread::sleep_for(kRetryStep);
    }
}

} // namespace lumavex
