#pragma once
// LED frames drawn from the music analysis, for the one light the music page
// drives itself. The hue and the decaying flash carry from frame to frame and
// across a change of mode.

#include <QByteArray>

#include <array>
#include <cstdint>
#include <random>

namespace lumavex {

class MusicAnalyser;

// In the order of the page's selector.
enum class MusicMode { pulse, beat, spectrum, flash };

class MusicRenderer {
public:
    // w and h are the matrix size, both 0 when the light is no matrix.
    MusicRenderer(int count, int w, int h);
    // The same with a fixed seed for the random hue steps.
    MusicRenderer(int count, int w, int h, std::uint64_t seed);

    const int count;
    const int w;
    const int h;

    double hue = 0; // in turns: 0 red, 1/3 green, 2/3 blue
    double flash = 0; // shared by beat and flash
    double brightness = 1.0;

    bool wall() const { return w > 0 && h > 0 && count >= static_cast<long long>(w) * h; }

    // A fresh frame of 3 * count bytes, R, G, B per LED in LED order.
    QByteArray frame(const MusicAnalyser& analyser, MusicMode mode);

    // Hue in turns (any value), saturation and value in 0..1; r, g, b in 0..1.
    static std::array<double, 3> _hsv(double h, double s, double v);

private:
    // Uniform in [0, 1), the same on every standard library.
    double random();

    std::mt19937_64 m_rng;
};

} // namespace lumavex
