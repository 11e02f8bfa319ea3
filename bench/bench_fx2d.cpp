// 2D frames per second ("items_per_second") on a 32 × 32 wall of 1024 LEDs,
// for each of the ten modes, at speed 50 (one or two simulation steps a
// frame); the preview needs about 30.

#include "app/effects/fx2d.h"

#include <benchmark/benchmark.h>

using namespace lumavex;

namespace {

void renderFrames(benchmark::State& state)
{
    const int mode = static_cast<int>(state.range(0));
    const WallCoords coords = fx2dCoords(WallLayout(WallType::matrix, {.w = 32, .h = 32}), 1024);
    Fx2d fx(mode, coords);
    for (auto _ : state) {
        fx.render({255, 128, 0}, 50, "LUMAVEX");
        benchmark::DoNotOptimize(fx.out().data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(std::string(kFx2dModes[mode]));
}

void coordsOf32x32(benchmark::State& state)
{
    const WallLayout layout(WallType::matrix, {.w = 32, .h = 32});
    for (auto _ : state)
        benchmark::DoNotOptimize(fx2dCoords(layout, 1024).xy.data());
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(renderFrames)->ArgName("mode")->DenseRange(0, kFx2dModeCount - 1);
BENCHMARK(coordsOf32x32);
