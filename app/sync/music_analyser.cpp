/*
 * Turns one block of samples into levels between 0 and 1, a dominant frequency and a beat flag.
 * feed() windows the block, measures its loudness, runs the FFT and reads the bass, mid, treble
 * and sixteen bands from the bin magnitudes. Each level is measured against a running peak that
 * jumps up at once and decays by a fixed factor per block, so results depend on earlier blocks and
 * the order of feeding matters. The beat test comes near the end, since it needs the finished bass
 * level and the bass average of earlier blocks.
 */
#include "app/sync/music_analyser.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>

namespace lumavex {

namespace {

// A bin is 44100 / 1024, about 43 Hz, wide: bass is about 43 to 129 Hz, mid 172 to 1981 Hz and
// treble 2024 to 7967 Hz. Both ends count.
constexpr int kBassFirst = 1, kBassLast = 3;
constexpr int kMidFirst = 4, kMidLast = 46;
constexpr int kTrebleFirst = 47, kTrebleLast = 185;

// Peaks fall slowly so a quiet passage after a loud one reads quiet for a
// while; the bands follow faster so the bars keep moving.
constexpr double kPeakDecay = 0.997;
constexpr double kBandPeakDecay = 0.995;

double clamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

double meanMagnitude(const double* mag, int first, int last)
{
    double sum = 0;
    for (int k = first; k <= last; ++k)
        sum += mag[k];
    return sum / (last - first + 1);
}

} // namespace

MusicAnalyser::Clock MusicAnalyser::steadyClock()
{
    return [] {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    };
}

void fft1024(double* re, double* im)
{
    constexpr int n = MusicAnalyser::frameSize;
    // Puts the input in bit-reversed order, with j as i's mirrored bits: 1 pairs with 512. The
    // test i < j swaps each pair once; a second swap would undo it.
    for (int i = 1, j = 0; i < n; ++i) {
        int bit = n >> 1;
        while (j & bit) {
            j ^= bit;
            bit >>= 1;
        }
        j ^= bit;
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    for (int len = 2; len <= n; len <<= 1) {
        const double angle = -2 * std::numbers::pi / len;
        const double wlenRe = std::cos(angle);
        const double wlenIm = std::sin(angle);
        const int halfLen = len / 2;
        for (int s = 0; s < n; s += len) {
            double wRe = 1, wIm = 0;
            for (int j = 0; j < halfLen; ++j) {
                const int a = s + j, b = s + j + halfLen;
                const double uRe = re[a], uIm = im[a];
                const double vRe = re[b] * wRe - im[b] * wIm;
                const double vIm = re[b] * wIm + im[b] * wRe;
                re[b] = uRe - vRe;
                im[b] = uIm - vIm;
                re[a] = uRe + vRe;
                im[a] = uIm + vIm;
                const double nextRe = wRe * wlenRe - wIm * wlenIm;
                const double nextIm = wRe * wlenIm + wIm * wlenRe;
                wRe = nextRe;
                wIm = nextIm;
            }
        }
    }
}

const std::array<int, MusicAnalyser::bandCount + 1>& MusicAnalyser::edges()
{
    // 40 Hz to about 10 kHz on a log scale, in FFT bins; the low bands would
    // collapse onto one bin, so each edge is at least one above the last.
    static const std::array<int, bandCount + 1> e = [] {
        std::array<int, bandCount + 1> out{};
        for (int i = 0; i <= bandCount; ++i) {
            const double bin = std::pow(250.0, i / 16.0) * 40 * 1024 / 44100;
            out[i] = std::max(1, static_cast<int>(std::round(bin)));
        }
        // The rounded edges begin 1, 1, 2, 3, 4, 5, 7 and become 1, 2, 3, 4, 5, 6, 7; the last is
        // 232.
        for (int i = 1; i <= bandCount; ++i) {
            if (out[i] <= out[i - 1])
                out[i] = out[i - 1] + 1;
        }
        return out;
    }();
    return e;
}

MusicAnalyser::MusicAnalyser() : MusicAnalyser(steadyClock()) {}

MusicAnalyser::MusicAnalyser(Clock clock) : m_clock(std::move(clock))
{
    // Peaks start above zero because feed() divides by them.
    bandPeaks.fill(0.001);
    for (int i = 0; i < frameSize; ++i)
        window[i] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / 1023);
}

void MusicAnalyser::feed(QByteArrayView pcm)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(pcm.data());
    const int n = static_cast<int>(std::min<qsizetype>(pcm.size() / 2, frameSize));
    double sum = 0;
    for (int i = 0; i < frameSize; ++i) {
        double x = 0;
        if (i < n) {
            const auto sample =
                static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
            x = sample / 32768.0;
        }
        re[i] = x * window[i];
        im[i] = 0;
        // The loudness is taken before the window, which would lower it.
        sum += x * x;
    }

    fft1024(re.data(), im.data());

    // A short block still counts as a whole one: its missing samples are silence.
    const double rms = std::sqrt(sum / frameSize);
    // Silence only zeroes the outputs; the peaks and the bass average go on being updated.
    const bool silent = rms < silenceRms;

    levelPeak = std::max(rms, levelPeak * kPeakDecay);
    level = silent ? 0 : clamp01(rms / levelPeak * gain);

    const auto& edge = edges();
    // Only the bins below edge[16] = 232 are filled, so no range read below may reach past 231.
    std::array<double, frameSize / 2> mag;
    for (int k = 0; k < edge[bandCount]; ++k)
        mag[k] = std::sqrt(re[k] * re[k] + im[k] * im[k]);

    const double bassRaw = meanMagnitude(mag.data(), kBassFirst, kBassLast);
    const double midRaw = meanMagnitude(mag.data(), kMidFirst, kMidLast);
    const double trebleRaw = meanMagnitude(mag.data(), kTrebleFirst, kTrebleLast);
    bassPeak = std::max(bassRaw, bassPeak * kPeakDecay);
    midPeak = std::max(midRaw, midPeak * kPeakDecay);
    treblePeak = std::max(trebleRaw, treblePeak * kPeakDecay);
    bass = silent ? 0 : clamp01(bassRaw / bassPeak * gain);
    mid = silent ? 0 : clamp01(midRaw / midPeak * gain);
    treble = silent ? 0 : clamp01(trebleRaw / treblePeak * gain);

    std::array<double, bandCount> raw;
    double loudest = 0;
    for (int m = 0; m < bandCount; ++m) {
        double s = 0;
        for (int k = edge[m]; k < edge[m + 1]; ++k)
            s += mag[k];
        raw[m] = s / std::max(1, edge[m + 1] - edge[m]);
        loudest = std::max(loudest, raw[m]);
    }
    allPeak = std::max(loudest, allPeak * kPeakDecay);
    for (int m = 0; m < bandCount; ++m) {
        bandPeaks[m] = std::max(raw[m], bandPeaks[m] * kBandPeakDecay);
        bandsSelf[m] = silent ? 0 : clamp01(raw[m] / bandPeaks[m] * gain);
        // A band that is quiet next to the loudest one stays low instead of
        // filling up against its own tiny peak.
        const double floorRef = std::max(bandPeaks[m], allPeak * 0.2);
        // With raw and own peak 0.01 and allPeak 1, bandsSelf is 1 but this is 0.01 / 0.2 = 0.05
        // at gain 1.
        bandsFloor[m] = silent ? 0 : clamp01(raw[m] / floorRef * gain);
    }

    double best = 0;
    int bestBin = 2;
    for (int k = 2; k < edge[bandCount]; ++k) {
        if (mag[k] > best) {
            best = mag[k];
            bestBin = k;
        }
    }
    peakHz = silent ? 0 : bestBin * sampleRate / frameSize;
    peakMag = silent ? 0 : best;

    const std::chrono::nanoseconds now = m_clock();
    // The cast cuts to whole milliseconds, so a gap of 230.9 ms still counts as 230 and holds the
    // beat back.
    const bool heldBack =
        lastBeat && std::chrono::duration_cast<std::chrono::milliseconds>(now - *lastBeat) <= beatHoldOff;
    // The needed jump over the average shrinks with the gain: 1.625 times at 0.5, 1.5 at 1 and
    // 1.25 at 2.
    beat = !silent && bassRaw > bassAvg * (1.5 - (gain - 1) * 0.25) && bass > 0.35 && !heldBack;
    if (beat)
        lastBeat = now;

    // Updated after the test, so that a hit is not measured against an average that already holds
    // it.
    bassAvg = bassAvg * 0.93 + bassRaw * 0.07;
}

} // namespace lumavex
