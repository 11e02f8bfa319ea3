#pragma once
// The analysis of the sound the PC plays, one PCM block at a time: an
// auto-levelled loudness, bass, mid and treble, sixteen log-spaced bands, the
// dominant frequency and a beat flag. Running peaks and averages carry from
// block to block, so the values level themselves to the music.

#include <QByteArrayView>

#include <array>
#include <chrono>
#include <functional>
#include <optional>

namespace lumavex {

// The 1024-point forward FFT in place, radix 2, unscaled.
void fft1024(double* re, double* im);

class MusicAnalyser {
public:
    static constexpr int frameSize = 1024;
    static constexpr int bandCount = 16;
    static constexpr double sampleRate = 44100.0;
    static constexpr double silenceRms = 0.002;
    // Beats closer together than this are one beat.
    static constexpr std::chrono::milliseconds beatHoldOff{230};

    // A monotonic time source, asked once per block to space the beats; a
    // wall clock could jump and hold beats back. Tests drive it by hand.
    using Clock = std::function<std::chrono::nanoseconds()>;
    static Clock steadyClock();

    MusicAnalyser();
    explicit MusicAnalyser(Clock clock);

    // Band m covers FFT bins edges()[m] .. edges()[m + 1] - 1.
    static const std::array<int, bandCount + 1>& edges();

    // Signed 16-bit little-endian mono samples at 44100 Hz; only the first
    // 1024 count, missing ones are silence, an odd last byte is ignored.
    void feed(QByteArrayView pcm);

    // Set by the page's sensitivity slider (0.5 .. 2).
    double gain = 1.0;

    // Outputs of the last feed.
    double level = 0;
    double bass = 0;
    double mid = 0;
    double treble = 0;
    std::array<double, bandCount> bandsSelf{};
    std::array<double, bandCount> bandsFloor{};
    double peakHz = 0;
    double peakMag = 0;
    bool beat = false;

    // Running state, readable for the meters and the tests.
    double levelPeak = 0.001;
    double bassPeak = 0.001;
    double midPeak = 0.001;
    double treblePeak = 0.001;
    std::array<double, bandCount> bandPeaks;
    double allPeak = 0.001;
    double bassAvg = 0.0;
    // None until the first beat, so that one is never held back.
    std::optional<std::chrono::nanoseconds> lastBeat;

private:
    Clock m_clock;
    std::array<double, frameSize> re{};
    std::array<double, frameSize> im{};
    std::array<double, frameSize> window;
};

} // namespace lumavex
