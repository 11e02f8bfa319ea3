// One PCM block through the music analyser, set against the FFT inside it
// and against FFTW's 1024-point real FFT of the same windowed block.

#include "app/sync/music_analyser.h"
#include "app/sync/music_renderer.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#ifdef LUMAVEX_HAVE_FFTW3
#include <fftw3.h>
#endif

using namespace lumavex;

namespace {

// Music-like: a bass line, a melody and some hiss.
std::vector<double> samples()
{
    std::vector<double> s(1024);
    std::uint32_t noise = 12345;
    for (int i = 0; i < 1024; ++i) {
        noise = noise * 1664525u + 1013904223u;
        const double t = i / 44100.0;
        s[i] = 0.4 * std::sin(2 * std::numbers::pi * 70 * t) + 0.2 * std::sin(2 * std::numbers::pi * 880 * t)
            + 0.05 * (double(noise) / 4294967295.0 - 0.5);
    }
    return s;
}

QByteArray block()
{
    QByteArray out(2048, '\0');
    const std::vector<double> s = samples();
    for (int i = 0; i < 1024; ++i) {
        const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(s[i] * 32767)));
        out[2 * i] = static_cast<char>(v & 0xFF);
        out[2 * i + 1] = static_cast<char>(v >> 8);
    }
    return out;
}

std::vector<double> windowed()
{
    std::vector<double> s = samples();
    for (int i = 0; i < 1024; ++i)
        s[i] *= 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / 1023);
    return s;
}

void BM_MusicAnalyserFeed(benchmark::State& state)
{
    const QByteArray pcm = block();
    std::int64_t t = 0;
    MusicAnalyser a([&t] { return std::chrono::nanoseconds(t += 23'219'955); });
    for (auto _ : state) {
        a.feed(pcm);
        benchmark::DoNotOptimize(a.bandsFloor);
    }
}
BENCHMARK(BM_MusicAnalyserFeed);

// The analyser's own radix-2 FFT alone (complex, imaginary part 0).
void BM_AnalyserFft1024(benchmark::State& state)
{
    const std::vector<double> in = windowed();
    std::vector<double> re(1024), im(1024);
    for (auto _ : state) {
        std::copy(in.begin(), in.end(), re.begin());
        std::fill(im.begin(), im.end(), 0.0);
        fft1024(re.data(), im.data());
        benchmark::DoNotOptimize(re.data());
        benchmark::DoNotOptimize(im.data());
    }
}
BENCHMARK(BM_AnalyserFft1024);

#ifdef LUMAVEX_HAVE_FFTW3
// FFTW's real-input transform, planned once beforehand (FFTW_MEASURE).
void BM_Fftw1024Real(benchmark::State& state)
{
    const std::vector<double> src = windowed();
    double* in = fftw_alloc_real(1024);
    fftw_complex* out = fftw_alloc_complex(513);
    fftw_plan plan = fftw_plan_dft_r2c_1d(1024, in, out, FFTW_MEASURE);
    for (auto _ : state) {
        std::copy(src.begin(), src.end(), in);
        fftw_execute(plan);
        benchmark::DoNotOptimize(out);
    }
    fftw_destroy_plan(plan);
    fftw_free(out);
    fftw_free(in);
}
BENCHMARK(BM_Fftw1024Real);
#endif

// One frame for the largest strip the music page drives.
void BM_MusicRendererFrame1500(benchmark::State& state)
{
    MusicAnalyser a([] { return std::chrono::nanoseconds(0); });
    a.feed(block());
    MusicRenderer r(1500, 0, 0, 1);
    const auto mode = static_cast<MusicMode>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(r.frame(a, mode));
}
BENCHMARK(BM_MusicRendererFrame1500)->DenseRange(0, 3);

} // namespace
