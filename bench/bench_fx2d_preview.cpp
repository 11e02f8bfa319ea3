// One tick of the 2D preview on a 32 × 32 wall (1024 LEDs), for each of the
// ten modes: the frame rendered and the dots painted into a picture the size
// the preview has on a control page. The preview ticks every 33 ms on the UI
// thread; a tick should stay under 2 ms ("real_time" per iteration).

#include "app/effects/fx2d.h"
#include "app/effects/fx2d_preview.h"
#include "app/ui/frame_ticker.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

using namespace lumavex;

namespace {

void previewTick(benchmark::State& state)
{
    const int mode = static_cast<int>(state.range(0));
    ui::DrivenFrameClock clock;
    Fx2dPreview preview(fx2dCoords(WallLayout(WallType::matrix, {.w = 32, .h = 32}), 1024), mode, 50, {255, 128, 0},
                        "LUMAVEX", nullptr, &clock);
    preview.resize(400, 400);
    preview.show();
    QWidget* painter = preview.painter();
    QImage picture(painter->size(), QImage::Format_ARGB32_Premultiplied);
    std::int64_t now = 0;
    for (auto _ : state) {
        now += Fx2dPreview::kTickUs;
        clock.frameAt(now);
        painter->render(&picture);
        benchmark::DoNotOptimize(picture.constBits());
    }
    if (preview.frames() != int(state.iterations()))
        state.SkipWithError("the preview did not render a frame on every tick");
    state.SetLabel(std::string(kFx2dModes[mode]));
}

} // namespace

BENCHMARK(previewTick)->ArgName("mode")->DenseRange(0, kFx2dModeCount - 1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
