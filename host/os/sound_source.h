#pragma once
// Where AudioCapture's sound comes from on one system: a loopback of what the
// default output device plays.

#include <QByteArray>

#include <memory>

namespace lumavex::os {

// What a sound session sees of AudioCapture while it runs.
class SoundSink {
public:
    virtual ~SoundSink() = default;
    // The session goes on while this is true.
    virtual bool running() const = 0;
    // Hands on one finished PCM block: exactly 2048 bytes, 1024 mono samples,
    // signed 16-bit little-endian at 44100 Hz.
    virtual void deliver(QByteArray block) = 0;
};

class SoundSource {
public:
    virtual ~SoundSource() = default;
    // Runs one capture session on the audio thread until it ends or
    // `sink.running()` turns false. False when the session could not start
    // (the caller pauses before the next attempt); true when it ended after
    // it had started (the next one starts at once).
    virtual bool runSession(SoundSink& sink) = 0;
};

// The first of the system's backends that serves here; null when none can.
std::unique_ptr<SoundSource> createSoundSource();

} // namespace lumavex::os
