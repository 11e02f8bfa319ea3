// Display capture costs: the CPU reduction of a 1920 × 1080 frame alone and
// with the MIT-SHM grab before it, the CPU a capture at 30 fps takes while
// the screen keeps changing, and the time from a change to its publication.
// The grab benchmarks start a private Xvfb (skipped where it cannot start).
// Capture-device costs: converting one 640 × 480 YUYV picture (and one
// 1920 × 1080 BGR32 picture) to the small RGB picture that is published.

#include "host/capture_device_session.h"
#include "host/os/linux/screen_source_x11.h"
#include "host/screen_capture.h"
#include "host/screen_session.h"
#include "tests/support/xvfb_server.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using namespace lumavex;

namespace {

// One Xvfb for all grab benchmarks, stopped when the program exits.
test::XvfbServer* display()
{
    static std::unique_ptr<test::XvfbServer> server = [] {
        auto s = std::make_unique<test::XvfbServer>();
        if (!s->start(1920, 1080))
            return std::unique_ptr<test::XvfbServer>();
        qputenv("DISPLAY", s->display().toLatin1());
        return s;
    }();
    return server.get();
}

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void BM_ReduceFrame1080(benchmark::State& state)
{
    std::vector<std::uint8_t> frame(1920 * 1080 * 4);
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
    std::vector<std::uint8_t> reduced(240 * 135 * 4);
    QByteArray rgb;
    for (auto _ : state) {
        boxReduceBgra(frame.data(), 1920 * 4, 1920, 1080, 3, reduced.data());
        bgraToRgb({reduced.data(), 240, 135, 240 * 4}, rgb);
        benchmark::DoNotOptimize(rgb.data());
    }
}
BENCHMARK(BM_ReduceFrame1080)->Unit(benchmark::kMillisecond);

// Converts one picture of `format` and size, filled with a changing pattern,
// to the small RGB picture that is published.
void convertPicture(benchmark::State& state, os::PixelFormat format, int width, int height)
{
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(width) * height * os::bytesPerPixel(format));
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<std::uint8_t>(i * 13 + i / 4096);
    const os::PictureView view{format, width, height, 0, frame.data(), frame.size()};
    QByteArray rgb;
    int w = 0, h = 0;
    for (auto _ : state) {
        ConvertSample(view, rgb, w, h);
        benchmark::DoNotOptimize(rgb.data());
    }
}

// A camera's picture as it comes: 640 × 480 YUYV, reduced by 3 × 3 boxes to
// 213 × 160.
void BM_ConvertYuyv640(benchmark::State& state)
{
    convertPicture(state, os::PixelFormat::Yuyv, 640, 480);
}
BENCHMARK(BM_ConvertYuyv640)->Unit(benchmark::kMicrosecond);

// A grabber's full-HD picture in BGR32, reduced by 8 × 8 boxes to 240 × 135.
void BM_ConvertBgr32_1080(benchmark::State& state)
{
    convertPicture(state, os::PixelFormat::Bgr32, 1920, 1080);
}
BENCHMARK(BM_ConvertBgr32_1080)->Unit(benchmark::kMicrosecond);

void BM_GrabAndReduce1080(benchmark::State& state)
{
    if (!display()) {
        state.SkipWithError("Xvfb cannot start");
        return;
    }
    test::X11Painter painter(display()->display());
    painter.fill(0, 0, 1920, 1080, 0x336699);
    painter.sync();
    std::unique_ptr<os::DisplayDuplication> session = os::x11::createDuplication();
    if (!session->open(QString()).isEmpty()) {
        state.SkipWithError("no duplication session");
        return;
    }
    int w = 0, h = 0;
    session->acquire(std::chrono::milliseconds(100), w, h);
    const ReducedSize size = reducedSize(w, h);
    session->ensureTextures(w, h, size.level);
    QByteArray rgb;
    for (auto _ : state) {
        os::BgraView view;
        if (!session->readReduced(view)) {
            state.SkipWithError("grab failed");
            break;
        }
        bgraToRgb(view, rgb);
        benchmark::DoNotOptimize(rgb.data());
    }
    session->close();
}
BENCHMARK(BM_GrabAndReduce1080)->Unit(benchmark::kMillisecond);

// A capture at 30 fps while a client repaints the whole screen every 10 ms:
// the process's CPU time per second (the painter's share is small; the X
// server's is not counted).
void BM_Capture30FpsCpu(benchmark::State& state)
{
    if (!display()) {
        state.SkipWithError("Xvfb cannot start");
        return;
    }
    test::X11Painter painter(display()->display());
    ScreenCapture capture(os::createScreenSource());
    capture.Start(30, QString());
    std::uint64_t seq = 0;
    for (auto _ : state) {
        const double cpu0 = cpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        int frames = 0;
        for (int i = 0; i < 200; ++i) {
            painter.fill(0, 0, 1920, 1080, (i & 1) ? 0x102030 : 0x302010);
            painter.sync();
            if (auto f = capture.TakeFrame(seq)) {
                seq = f->seq;
                ++frames;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.counters["cpu_percent"] = (cpuSeconds() - cpu0) / wall * 100.0;
        state.counters["frames_per_s"] = frames / wall;
    }
    capture.Stop();
}
BENCHMARK(BM_Capture30FpsCpu)->Iterations(1)->Unit(benchmark::kSecond);

// The same repainting with no capture: what the process spends on the
// painter alone, to be taken off the figure above.
void BM_Repaint100HzCpu(benchmark::State& state)
{
    if (!display()) {
        state.SkipWithError("Xvfb cannot start");
        return;
    }
    test::X11Painter painter(display()->display());
    for (auto _ : state) {
        const double cpu0 = cpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 200; ++i) {
            painter.fill(0, 0, 1920, 1080, (i & 1) ? 0x102030 : 0x302010);
            painter.sync();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.counters["cpu_percent"] = (cpuSeconds() - cpu0) / wall * 100.0;
    }
}
BENCHMARK(BM_Repaint100HzCpu)->Iterations(1)->Unit(benchmark::kSecond);

// From a repaint (done by the server) until the capture has published it.
void BM_ChangeToPublish(benchmark::State& state)
{
    if (!display()) {
        state.SkipWithError("Xvfb cannot start");
        return;
    }
    test::X11Painter painter(display()->display());
    ScreenCapture capture(os::createScreenSource());
    capture.Start(60, QString());
    std::uint64_t seq = 0;
    while (!capture.TakeFrame(seq))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    seq = capture.TakeFrame(0)->seq;
    int i = 0;
    for (auto _ : state) {
        // Past the pacing of the previous frame, so that only the change counts.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        painter.fill(0, 0, 64, 64, (++i & 1) ? 0xff0000 : 0x00ff00);
        painter.sync();
        const auto t0 = std::chrono::steady_clock::now();
        std::optional<ScreenCapture::Frame> f;
        while (!(f = capture.TakeFrame(seq)))
            std::this_thread::yield();
        seq = f->seq;
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    capture.Stop();
}
BENCHMARK(BM_ChangeToPublish)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

} // namespace
