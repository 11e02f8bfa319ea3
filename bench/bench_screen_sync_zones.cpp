// Zone colours of one captured frame at the size the host sends (240 x 135).

#include "app/sync/screen_sync_zones.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

using namespace lumavex;

namespace {

// The pattern depends on the index alone, so each run measures the same bytes. The cast keeps the
// low 8 bits, and the i / 977 term shifts the pattern so it does not simply repeat every 256
// bytes.
QByteArray frame(int w, int h)
{
    QByteArray rgb(w * h * 3, '\0');
    for (int i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<char>((i * 31) ^ (i / 977));
    return rgb;
}

void run(benchmark::State& state, const ScreenLayout& layout)
{
    const QByteArray rgb = frame(240, 135);
    // Built once ahead of the loop, so the timing covers zoneColors alone.
    const std::vector<ZoneRect> zones = layout.zones();
    for (auto _ : state)
        benchmark::DoNotOptimize(zoneColors(rgb, 240, 135, zones, 1.8));
    state.counters["zones"] = double(zones.size());
}

void BM_ZoneColors_60_34_60_34(benchmark::State& state)
{
    ScreenLayout l;
    l.t = 60;
    l.r = 34;
    l.b = 60;
    l.l = 34;
    run(state, l);
}
BENCHMARK(BM_ZoneColors_60_34_60_34);

void BM_ZoneColors_1500OnOneEdge(benchmark::State& state)
{
    ScreenLayout l;
    // More than six times the 240 pixels of the frame's longer side.
    l.t = 1500;
    run(state, l);
}
BENCHMARK(BM_ZoneColors_1500OnOneEdge);

// The same frame turned upright first, as for a display in portrait.
void BM_RotateThenZoneColors(benchmark::State& state)
{
    const QByteArray rgb = frame(135, 240);
    ScreenLayout l;
    l.t = 60;
    l.r = 34;
    l.b = 60;
    l.l = 34;
    const std::vector<ZoneRect> zones = l.zones();
    for (auto _ : state) {
        // Turned inside the loop, so the figure includes the rotation; the size passed on is the
        // result's, not the 135 x 240 that went in.
        const RgbPicture p = rotateRgb(rgb, 135, 240, 90);
        benchmark::DoNotOptimize(zoneColors(p.rgb, p.w, p.h, zones, 1.8));
    }
}
BENCHMARK(BM_RotateThenZoneColors);

} // namespace
