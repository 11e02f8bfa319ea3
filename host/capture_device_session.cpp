#include "host/capture_device_session.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

namespace lumavex {

namespace {

using Clock = std::chrono::steady_clock;
using os::PixelFormat;

// BT.601 video range to RGB in 8.8 fixed point, one table per term.
struct YuvTables {
    std::array<std::int32_t, 256> y{}, rv{}, gu{}, gv{}, bu{};
    YuvTables()
    {
        for (int i = 0; i < 256; ++i) {
            y[i] = 298 * (i - 16) + 128;
            rv[i] = 409 * (i - 128);
            gu[i] = -100 * (i - 128);
            gv[i] = -208 * (i - 128);
            bu[i] = 516 * (i - 128);
        }
    }
};
const YuvTables kYuv;

inline std::uint32_t clamp8(std::int32_t v)
{
    // An arithmetic shift: a negative sum gives a negative value, clamped to 0.
    return static_cast<std::uint32_t>(std::clamp(v >> 8, 0, 255));
}

// Bytes one row of `width` pixels fills: a YUYV row ends on a whole pair.
std::int64_t rowBytes(PixelFormat format, int width)
{
    if (format == PixelFormat::Yuyv)
        return (static_cast<std::int64_t>(width) + 1) / 2 * 4;
    return static_cast<std::int64_t>(width) * os::bytesPerPixel(format);
}

// Where R, G and B sit in a pixel of an RGB format.
struct Offsets {
    int r, g, b;
};
Offsets offsets(PixelFormat format)
{
    switch (format) {
    case PixelFormat::Bgr32:
    case PixelFormat::Bgr24: return {2, 1, 0};
    case PixelFormat::Xrgb32: return {1, 2, 3};
    case PixelFormat::Rgb24:
    case PixelFormat::Yuyv: break;
    }
    return {0, 1, 2};
}

// Adds `k` pixels of a row, starting at column `x`, to sum[0..2] (R, G, B).
inline void addRgb(const std::uint8_t* row, int x, int k, int bpp, Offsets o, std::uint64_t* sum)
{
    const std::uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * bpp;
    std::uint32_t r = 0, g = 0, b = 0;
    for (int i = 0; i < k; ++i, p += bpp) {
        r += p[o.r];
        g += p[o.g];
        b += p[o.b];
    }
    sum[0] += r;
    sum[1] += g;
    sum[2] += b;
}

inline void addYuyv(const std::uint8_t* row, int x, int k, std::uint64_t* sum)
{
    std::uint32_t r = 0, g = 0, b = 0;
    const int end = x + k;
    // Pair by pair: the two pixels of a pair share their chroma terms.
    for (int i = x; i < end;) {
        const std::uint8_t* pair = row + static_cast<std::ptrdiff_t>(i >> 1) * 4;
        const std::int32_t rv = kYuv.rv[pair[3]];
        const std::int32_t guv = kYuv.gu[pair[1]] + kYuv.gv[pair[3]];
        const std::int32_t bu = kYuv.bu[pair[1]];
        for (int half = i & 1; half < 2 && i < end; ++half, ++i) {
            const std::int32_t y = kYuv.y[pair[half * 2]];
            r += clamp8(y + rv);
            g += clamp8(y + guv);
            b += clamp8(y + bu);
        }
    }
    sum[0] += r;
    sum[1] += g;
    sum[2] += b;
}

// Lets `count` pauses of `pause` pass while the capture keeps running.
void pauseWhileRunning(const CaptureDeviceTiming& timing, const os::CaptureSink& sink)
{
    for (int i = 0; i < timing.pauses && sink.running(); ++i)
        std::this_thread::sleep_for(timing.pause);
}

} // namespace

std::optional<qsizetype> ChooseNativeType(const QList<os::CaptureType>& types)
{
    std::optional<qsizetype> best;
    for (qsizetype i = 0; i < types.size(); ++i) {
        const os::CaptureType& t = types[i];
        if (t.width < kNativeMinWidth || t.height == 0 || !t.rate || t.rate->denominator == 0)
            continue;
        // In 64 bits: 24 × a large denominator must not wrap into a pass.
        if (std::uint64_t(t.rate->numerator) < std::uint64_t(kNativeMinFps) * t.rate->denominator)
            continue;
        if (!best || t.width < types[*best].width)
            best = i;
    }
    if (!best && !types.isEmpty())
        best = 0;
    return best;
}

bool ConvertSample(const os::PictureView& view, QByteArray& buffer, int& width, int& height)
{
    if (!view.data || view.width <= 0 || view.height <= 0)
        return false;
    const std::int64_t row = rowBytes(view.format, view.width);
    const std::int64_t pitch = view.stride == 0 ? row : std::llabs(static_cast<long long>(view.stride));
    if (pitch < row)
        return false;
    // Every byte that a row walk can touch lies within what the device filled.
    const std::int64_t need = (static_cast<std::int64_t>(view.height) - 1) * pitch + row;
    if (static_cast<std::uint64_t>(need) > view.bytes)
        return false;

    const int k =
        static_cast<int>((static_cast<std::int64_t>(view.width) + kConvertedMaxWidth - 1) / kConvertedMaxWidth);
    const int outWidth = view.width / k;
    const int outHeight = view.height / k;
    if (outWidth <= 0 || outHeight <= 0)
        return false;

    // A bottom-up picture is walked from its last row in memory upwards.
    const bool bottomUp = view.stride < 0;
    const std::uint8_t* first = bottomUp ? view.data + (view.height - 1) * pitch : view.data;
    const std::ptrdiff_t step = bottomUp ? -static_cast<std::ptrdiff_t>(pitch) : static_cast<std::ptrdiff_t>(pitch);

    buffer.resize(static_cast<qsizetype>(outWidth) * outHeight * 3);
    auto* out = reinterpret_cast<std::uint8_t*>(buffer.data());
    const std::uint64_t area = std::uint64_t(k) * std::uint64_t(k);
    const int bpp = os::bytesPerPixel(view.format);
    const Offsets o = offsets(view.format);
    // Sums of one output row, filled source row by source row (memory order).
    // Kept per thread: no allocation per picture once the size is stable.
    thread_local std::vector<std::uint64_t> sums;
    sums.resize(static_cast<std::size_t>(outWidth) * 3);
    for (int oy = 0; oy < outHeight; ++oy) {
        std::fill(sums.begin(), sums.end(), 0);
        for (int j = 0; j < k; ++j) {
            const std::uint8_t* src = first + (static_cast<std::ptrdiff_t>(oy) * k + j) * step;
            std::uint64_t* sum = sums.data();
            if (view.format == PixelFormat::Yuyv) {
                for (int ox = 0; ox < outWidth; ++ox, sum += 3)
                    addYuyv(src, ox * k, k, sum);
            } else {
                for (int ox = 0; ox < outWidth; ++ox, sum += 3)
                    addRgb(src, ox * k, k, bpp, o, sum);
            }
        }
        std::uint8_t* d = out + static_cast<std::ptrdiff_t>(oy) * outWidth * 3;
        for (std::size_t i = 0; i < sums.size(); ++i)
            d[i] = static_cast<std::uint8_t>(sums[i] / area);
    }
    width = outWidth;
    height = outHeight;
    return true;
}

void CaptureDeviceLoop(os::CaptureDevice& device, const QString& link, os::CaptureSink& sink,
                       const CaptureDeviceTiming& timing)
{
    using Read = os::CaptureDevice::Read;
    QByteArray buffer;
    Clock::time_point deadline = Clock::now();
    while (sink.running()) {
        QString result = device.open(link);
        const bool opened = result.isEmpty();
        if (opened) {
            const QList<os::CaptureType> types = device.nativeTypes();
            const std::optional<qsizetype> chosen = ChooseNativeType(types);
            result = device.start(chosen ? &types[*chosen] : nullptr);
        }
        if (opened && result.isEmpty() && sink.running()) {
            Clock::time_point lastPicture = Clock::now();
            bool noPicture = false;
            while (true) {
                os::PictureView view;
                const Read read = device.next(timing.wait, view);
                const Clock::time_point now = Clock::now();
                if (read == Read::Failed || read == Read::Blocked) {
                    result = read == Read::Blocked ? QStringLiteral("camera_blocked") : QStringLiteral("no_capture");
                    break;
                }
                if (read == Read::Picture) {
                    lastPicture = now;
                    if (noPicture) {
                        noPicture = false;
                        sink.setError(QString());
                    }
                    // A picture before the deadline is dropped unconverted.
                    if (now >= deadline) {
                        int w = 0;
                        int h = 0;
                        const bool converted = ConvertSample(view, buffer, w, h);
                        // Whole microseconds per frame at the current rate; a
                        // late picture is not made up for, a failed one too
                        // moves the deadline on.
                        deadline += std::chrono::microseconds(1000000 / std::max(1, sink.fps()));
                        if (deadline < now)
                            deadline = now;
                        if (converted) {
                            sink.publish(buffer, w, h, 0);
                            sink.setError(QString());
                        }
                    }
                    device.release();
                } else if (!noPicture && now - lastPicture > timing.stall) {
                    // Once per stall; the next picture clears it.
                    noPicture = true;
                    sink.setError(QStringLiteral("no_picture"));
                }
                if (!sink.running()) {
                    device.flush();
                    break;
                }
            }
        }
        device.close();
        // A device that was open reports only while capture goes on.
        if (!opened || sink.running()) {
            sink.setError(result);
            pauseWhileRunning(timing, sink);
        }
    }
}

} // namespace lumavex
