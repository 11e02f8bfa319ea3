#pragma once
// A camera backend that a test plays: the cameras it lists, whether listing,
// opening, the locks or stopping fail, an open held until the test lets it
// go, and frames the test hands to the stream. No camera can run here (the
// kernel has no video devices), so this stands in for Qt Multimedia's.
//
// Frames own their planes as vectors of exactly the planes' sizes, so that
// the sanitizers see a read past a plane's end.
// Header only: the tests that use it link app/sync.

#include "app/sync/camera_backend.h"

#include <qcoro/qcorotimer.h>

#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lumavex::test {

struct ScriptedFrame {
    struct Plane {
        std::vector<std::uint8_t> bytes;
        int bytesPerRow = 0;
        std::optional<int> bytesPerPixel;
    };
    CameraImage::Format format = CameraImage::Format::Other;
    int width = 0;
    int height = 0;
    std::vector<Plane> planes;

    // The frame as the camera hands it over (views into the planes).
    CameraImage image() const
    {
        CameraImage out;
        out.format = format;
        out.width = width;
        out.height = height;
        for (const Plane& p : planes)
            out.planes.push_back(
                {std::span<const std::uint8_t>(p.bytes.data(), p.bytes.size()), p.bytesPerRow, p.bytesPerPixel});
        return out;
    }
};

using PixelColor = std::function<std::uint32_t(int x, int y)>;

// A BGRA frame with `pad` bytes after each row's pixels.
inline ScriptedFrame bgraFrame(int w, int h, const PixelColor& color, int pad = 0)
{
    ScriptedFrame f;
    f.format = CameraImage::Format::Bgra8888;
    f.width = w;
    f.height = h;
    const int stride = w * 4 + pad;
    ScriptedFrame::Plane p;
    p.bytesPerRow = stride;
    p.bytesPerPixel = 4;
    p.bytes.assign(std::size_t(stride) * std::size_t(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint32_t c = color(x, y);
            std::uint8_t* px = p.bytes.data() + std::size_t(y) * stride + std::size_t(x) * 4;
            px[0] = std::uint8_t(c & 0xff);
            px[1] = std::uint8_t((c >> 8) & 0xff);
            px[2] = std::uint8_t((c >> 16) & 0xff);
            px[3] = 0xff;
        }
    f.planes.push_back(std::move(p));
    return f;
}

// A three-plane YUV 4:2:0 frame of one Y, U and V all over (chroma at half
// size, one byte a pixel).
inline ScriptedFrame yuvFrame(int w, int h, std::uint8_t y, std::uint8_t u, std::uint8_t v)
{
    ScriptedFrame f;
    f.format = CameraImage::Format::Yuv420;
    f.width = w;
    f.height = h;
    const int cw = (w + 1) / 2;
    const int ch = (h + 1) / 2;
    f.planes.push_back({std::vector<std::uint8_t>(std::size_t(w) * h, y), w, std::nullopt});
    f.planes.push_back({std::vector<std::uint8_t>(std::size_t(cw) * ch, u), cw, 1});
    f.planes.push_back({std::vector<std::uint8_t>(std::size_t(cw) * ch, v), cw, 1});
    return f;
}

class ScriptedOpenCamera : public OpenCamera {
public:
    // "stream", "exposure on", "focus off", "stop", "release", in the order called.
    QStringList calls;
    bool failStream = false;
    bool failExposure = false;
    bool failFocus = false;
    bool failStop = false;
    ImageHandler handler;

    bool streaming() const { return bool(handler); }
    // Hands `frame` to the stream; false when nothing streams.
    bool deliver(const ScriptedFrame& frame)
    {
        if (!handler)
            return false;
        // A copy: the handler may stop the stream.
        const ImageHandler h = handler;
        h(frame.image());
        return true;
    }

    QCoro::Task<> startImageStream(ImageHandler onImage) override
    {
        calls << QStringLiteral("stream");
        if (failStream)
            throw CameraError("the stream does not start");
        handler = std::move(onImage);
        co_return;
    }
    QCoro::Task<> setExposureLocked(bool locked) override
    {
        calls << (locked ? QStringLiteral("exposure on") : QStringLiteral("exposure off"));
        if (failExposure)
            throw CameraError("no exposure lock");
        co_return;
    }
    QCoro::Task<> setFocusLocked(bool locked) override
    {
        calls << (locked ? QStringLiteral("focus on") : QStringLiteral("focus off"));
        if (failFocus)
            throw CameraError("no focus lock");
        co_return;
    }
    QCoro::Task<> stopImageStream() override
    {
        calls << QStringLiteral("stop");
        handler = nullptr;
        if (failStop)
            throw CameraError("the stream does not stop");
        co_return;
    }
    QCoro::Task<> release() override
    {
        calls << QStringLiteral("release");
        handler = nullptr;
        co_return;
    }
};

class ScriptedCameraBackend : public CameraBackend {
public:
    ScriptedCameraBackend()
    {
        list.push_back({QStringLiteral("front"), QStringLiteral("Front camera"), CameraDescription::Lens::Front, 0});
        list.push_back({QStringLiteral("back"), QStringLiteral("Back camera"), CameraDescription::Lens::Back, 0});
    }

    std::vector<CameraDescription> list;
    bool failList = false;
    bool failOpen = false;
    // While true, an open waits (the test lets it go by setting it false).
    bool holdOpen = false;
    // The ids opened, in order.
    QStringList opened;
    // What the next open answers.
    std::shared_ptr<ScriptedOpenCamera> camera = std::make_shared<ScriptedOpenCamera>();

    QCoro::Task<std::vector<CameraDescription>> cameras() override
    {
        if (failList)
            throw CameraError("no camera interface");
        std::vector<CameraDescription> answer = list;
        co_return answer;
    }
    QCoro::Task<std::shared_ptr<OpenCamera>> open(CameraDescription description) override
    {
        opened << description.id;
        while (holdOpen)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        if (failOpen)
            throw CameraError("the camera cannot be opened");
        // A copy: co_return would move out of the member.
        std::shared_ptr<OpenCamera> answer = camera;
        co_return answer;
    }
};

} // namespace lumavex::test
