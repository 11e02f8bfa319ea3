/*
 * Turns each music analysis result into the RGB bytes of one frame. The chosen mode picks colours,
 * mostly through _hsv, and a shared step applies gamma and brightness before they land in the
 * buffer. Apart from spectrum, which only reads the analysis, the modes advance hue or flash by a
 * set amount per call, so their speed follows how often frame is called.
 */
#include "app/sync/music_renderer.h"

#include "app/sync/music_analyser.h"

#include <cmath>
#include <cstdlib>

namespace lumavex {

MusicRenderer::MusicRenderer(int count_, int w_, int h_) : MusicRenderer(count_, w_, h_, std::random_device{}()) {}

MusicRenderer::MusicRenderer(int count_, int w_, int h_, std::uint64_t seed)
    : count(count_ > 0 ? count_ : 0),
      w(w_),
      h(h_),
      m_rng(seed)
{
}

double MusicRenderer::random()
{
    // The top 53 bits fill a double exactly, so the largest result is 1 - 2^-53 and rounding never
    // reaches 1.
    return static_cast<double>(m_rng() >> 11) * 0x1.0p-53;
}

std::array<double, 3> MusicRenderer::_hsv(double h, double s, double v)
{
    // fmod keeps the sign, hence the added turn: -0.25 becomes 0.75.
    h = std::fmod(std::fmod(h, 1.0) + 1.0, 1.0);
    const double h6 = std::floor(h * 6);
    const int sector = static_cast<int>(h6) % 6;
    const double f = h * 6 - h6;
    const double p = v * (1 - s);
    const double q = v * (1 - s * f);
    const double t = v * (1 - s * (1 - f));
    switch (sector) {
    case 0: return {v, t, p};
    case 1: return {q, v, p};
    case 2: return {p, v, t};
    case 3: return {p, q, v};
    case 4: return {t, p, v};
    default: return {v, p, q};
    }
}

QByteArray MusicRenderer::frame(const MusicAnalyser& a, MusicMode mode)
{
    // LEDs beyond w * h on a matrix are never written below and stay black.
    QByteArray out(3 * count, '\0');
    auto* px = reinterpret_cast<unsigned char*>(out.data());

    // Gamma 2 first, brightness after it, so dimming keeps the colour's shape.
    auto byte_ = [this](double c) -> unsigned char {
        c = c > 0 ? (c < 1 ? c : 1) : 0; // NaN reads as dark
        const double v = std::round(c * c * brightness * 255);
        // Clamped before the cast, because converting an out-of-range double is undefined.
        return static_cast<unsigned char>(v > 0 ? (v < 255 ? v : 255) : 0);
    };
    auto put = [&](int i, const std::array<double, 3>& rgb) {
        px[3 * i] = byte_(rgb[0]);
        px[3 * i + 1] = byte_(rgb[1]);
        px[3 * i + 2] = byte_(rgb[2]);
    };
    auto fill = [&](const std::array<double, 3>& rgb) {
        for (int i = 0; i < count; ++i)
            put(i, rgb);
    };

    switch (mode) {
    case MusicMode::pulse: {
        hue = hue + 0.006 * a.level + 0.002;
        const double v = a.level * 0.92 + 0.08;
        if (count < 2) {
            fill(_hsv(hue, 1, v));
        } else {
            for (int i = 0; i < count; ++i)
                put(i, _hsv(hue + static_cast<double>(i) / count * 0.3, 1, v));
        }
        break;
    }
    case MusicMode::beat: {
        if (a.beat) {
            // A step of 0.15 up to 0.65 turns never comes full circle, so each beat visibly
            // changes the colour.
            hue = hue + random() * 0.5 + 0.15;
            flash = 1;
        }
        flash = flash * 0.9;
        fill(_hsv(hue, 1, std::max(flash, a.level * 0.5)));
        break;
    }
    case MusicMode::spectrum: {
        if (count == 1) {
            put(0, {a.bass, a.mid * 0.8, a.treble});
        } else if (wall()) {
            for (int x = 0; x < w; ++x) {
                // Spreads bands 0 to 15 over the columns; a single column would divide by zero.
                const int band = w < 2 ? 0 : static_cast<int>(std::round(static_cast<double>(x) * 15 / (w - 1)));
                const double d = a.bandsSelf[band] * h;
                const double full = std::floor(d);
                for (int y = 0; y < h; ++y) {
                    const int k = h - 1 - y; // 0 is the bottom row
                    // With d = 2.5, rows 0 and 1 are full, row 2 is half lit and the rest are
                    // dark.
                    const double value = k < full ? 1 : (k >= d ? 0 : d - full);
                    const double barHue = 0.66 - k * 0.66 / std::max(h - 1, 1);
                    put(x + w * y, _hsv(barHue, 1, value));
                }
            }
        } else {
            // Bars from the middle out: bass in the middle, treble at both ends.
            const double half = count / 2.0;
            for (int i = 0; i < count; ++i) {
                // For 10 LEDs, 4 and 5 both give 0.5 and the ends 4.5, which picks band 14; b
                // stays below half, so the band never passes 15.
                const double b = std::abs(i - half + 0.5);
                const int band = static_cast<int>(std::round(b / half * 15));
                put(i, _hsv(b / half * 0.75, 1, a.bandsSelf[band]));
            }
        }
        break;
    }
    case MusicMode::flash: {
        if (a.beat)
            flash = 1;
        flash = flash * 0.82;
        hue = hue + 0.001;
        auto base = _hsv(hue, 1, a.level * 0.25 + 0.15);
        // Moves each channel toward white by the share flash: at 0.82, a channel at 0 rises to
        // 0.82 and one at 1 stays.
        for (double& c : base)
            c = c + (1 - c) * flash;
        fill(base);
        break;
    }
    }
    return out;
}

} // namespace lumavex
