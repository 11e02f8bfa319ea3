// The camera pane's work per 640 × 480 camera frame: the 64 × 36 picture
// through the quad (every frame) and the thumbnail (at most five a second),
// for the two kinds of frame a camera delivers, and a whole frame through the
// pane's checks (wrapping plus both).

#include "app/sync/camera_pane_picture.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

using namespace lumavex;

namespace {

constexpr int kW = 640;
constexpr int kH = 480;

// A slightly tilted TV screen filling most of the picture.
const CamQuad kQuad{{{0.12, 0.18}, {0.86, 0.14}, {0.9, 0.82}, {0.1, 0.85}}};

std::vector<std::uint8_t> pattern(std::size_t n)
{
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = std::uint8_t((i * 31) ^ (i / 977));
    return v;
}

// An NV12 frame as Qt Multimedia hands it over: U and V interleaved in one plane.
struct Nv12 {
    std::vector<std::uint8_t> y = pattern(std::size_t(kW) * kH);
    std::vector<std::uint8_t> uv = pattern(std::size_t(kW) * kH / 2);

    YuvPicture picture() const
    {
        YuvPicture p;
        p.width = kW;
        p.height = kH;
        p.yPlane = y;
        p.uPlane = std::span<const std::uint8_t>(uv.data(), uv.size());
        p.vPlane = std::span<const std::uint8_t>(uv.data() + 1, uv.size() - 1);
        p.yStride = kW;
        p.uvRowStride = kW;
        p.uvPixelStride = 2;
        return p;
    }
};

struct Bgra {
    std::vector<std::uint8_t> bytes = pattern(std::size_t(kW) * kH * 4);

    BgraPicture picture() const
    {
        BgraPicture p;
        p.width = kW;
        p.height = kH;
        p.bytes = bytes;
        p.rowStride = kW * 4;
        return p;
    }
};

// Per frame: Nv12 for a YUV camera, Bgra for one that delivers BGRA.
template<typename Frame>
void BM_Rectify640x480(benchmark::State& state)
{
    const Frame frame;
    const auto picture = frame.picture();
    for (auto _ : state)
        benchmark::DoNotOptimize(rectify(picture, kQuad));
}
BENCHMARK_TEMPLATE(BM_Rectify640x480, Nv12);
BENCHMARK_TEMPLATE(BM_Rectify640x480, Bgra);

template<typename Frame>
void BM_Thumbnail640x480(benchmark::State& state)
{
    const Frame frame;
    const auto picture = frame.picture();
    for (auto _ : state)
        benchmark::DoNotOptimize(thumbnail(picture));
}
BENCHMARK_TEMPLATE(BM_Thumbnail640x480, Nv12);
BENCHMARK_TEMPLATE(BM_Thumbnail640x480, Bgra);

// What a frame costs when its thumbnail is due: checked, wrapped, both made.
void BM_Frame_Yuv640x480(benchmark::State& state)
{
    const Nv12 frame;
    CameraImage image;
    image.format = CameraImage::Format::Yuv420;
    image.width = kW;
    image.height = kH;
    image.planes = {{frame.y, kW, std::nullopt},
                    {std::span<const std::uint8_t>(frame.uv.data(), frame.uv.size()), kW, 2},
                    {std::span<const std::uint8_t>(frame.uv.data() + 1, frame.uv.size() - 1), kW, 2}};
    for (auto _ : state) {
        const auto wrapped = pictureOf(image);
        const YuvPicture& p = std::get<YuvPicture>(*wrapped);
        benchmark::DoNotOptimize(rectify(p, kQuad));
        benchmark::DoNotOptimize(thumbnail(p));
    }
}
BENCHMARK(BM_Frame_Yuv640x480);

} // namespace
