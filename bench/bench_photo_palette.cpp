// Colours from a 100 × 100 photo (the size the decode hands over): the
// extraction runs on the UI thread, so it must stay well under a frame
// (below 5 ms).

#include "app/control/photo_palette.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

#include <cmath>

using namespace lumavex;

namespace {

// A photo-like picture: smooth gradients of hue and brightness with a little
// noise, so that the clusters are not trivial.
QByteArray photoRgba(int width, int height)
{
    QByteArray out;
    out.reserve(width * height * 4);
    unsigned seed = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int noise = int((seed >> 16) % 21) - 10;
            const double t = double(x) / width, u = double(y) / height;
            const auto clamp = [](double v) { return char(std::lround(std::fmin(255.0, std::fmax(0.0, v)))); };
            out.append(clamp(255 * (0.5 + 0.5 * std::sin(6.28 * t)) + noise));
            out.append(clamp(255 * u + noise));
            out.append(clamp(255 * (1 - t) * (1 - u) + noise));
            out.append(char(255));
        }
    return out;
}

void paletteOf100x100(benchmark::State& state)
{
    const QByteArray rgba = photoRgba(100, 100);
    for (auto _ : state) {
        auto colors = paletteFromRgba(rgba, 5);
        benchmark::DoNotOptimize(colors.data());
    }
    state.SetLabel("max 5");
}

} // namespace

BENCHMARK(paletteOf100x100)->Unit(benchmark::kMillisecond);
