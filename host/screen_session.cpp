#include "host/screen_session.h"

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lumavex {

namespace {

using Clock = std::chrono::steady_clock;

// Sleeps until `deadline` in short steps, so that Stop is not kept waiting.
void sleepUntil(Clock::time_point deadline, const os::CaptureSink& sink)
{
    constexpr auto kStep = std::chrono::milliseconds(50);
    while (sink.running()) {
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            return;
        std::this_thread::sleep_for(std::min<Clock::duration>(deadline - now, kStep));
    }
}

} // namespace

ReducedSize reducedSize(int width, int height)
{
    int k = 0;
    while ((width >> k) > kReducedMaxWidth && (height >> k) > kReducedMinHeight)
        ++k;
    return {k, width >> k, height >> k};
}

namespace {

// The plain form: any level.
void boxReducePlain(const std::uint8_t* src, int stride, int level, int outWidth, int outHeight, std::uint8_t* out)
{
    const int n = 1 << level;
    const std::uint32_t half = (1u << (2 * level)) >> 1;
    const int shift = 2 * level;
    // Sums of one output row, read row by row from the source so that the
    // picture is walked in memory order. Kept per thread: no allocation per
    // frame once the size is stable.
    thread_local std::vector<std::uint32_t> sums;
    sums.resize(static_cast<std::size_t>(outWidth) * 3);
    for (int oy = 0; oy < outHeight; ++oy) {
        std::fill(sums.begin(), sums.end(), 0u);
        for (int y = 0; y < n; ++y) {
            const std::uint8_t* s = src + (static_cast<std::ptrdiff_t>(oy) * n + y) * stride;
            std::uint32_t* sum = sums.data();
            for (int ox = 0; ox < outWidth; ++ox, sum += 3) {
                std::uint32_t b = 0, g = 0, r = 0;
                for (int x = 0; x < n; ++x, s += 4) {
                    b += s[0];
                    g += s[1];
                    r += s[2];
                }
                sum[0] += b;
                sum[1] += g;
                sum[2] += r;
            }
        }
        std::uint8_t* d = out + static_cast<std::ptrdiff_t>(oy) * outWidth * 4;
        const std::uint32_t* sum = sums.data();
        for (int ox = 0; ox < outWidth; ++ox, sum += 3, d += 4) {
            d[0] = static_cast<std::uint8_t>((sum[0] + half) >> shift);
            d[1] = static_cast<std::uint8_t>((sum[1] + half) >> shift);
            d[2] = static_cast<std::uint8_t>((sum[2] + half) >> shift);
            d[3] = 255;
        }
    }
}

#if defined(__SSE2__)
// Four pixels at a time: each channel summed in 16-bit lanes, which hold the
// sum of a whole block up to 16 × 16 pixels (256 × 255 < 65536). The
// picture is read once, in memory order, straight from where the grab put
// it; the sums are the plain form's, so the pictures are the same.
constexpr int kWideMinLevel = 2;
constexpr int kWideMaxLevel = 4;

void boxReduceWide(const std::uint8_t* src, int stride, int level, int outWidth, int outHeight, std::uint8_t* out)
{
    const int n = 1 << level;
    const std::uint32_t half = (1u << (2 * level)) >> 1;
    const int shift = 2 * level;
    const __m128i zero = _mm_setzero_si128();
    // Per output pixel: B, G, R, A of the block's even and odd pixels.
    struct Lanes {
        __m128i v;
    };
    thread_local std::vector<Lanes> sums;
    sums.resize(static_cast<std::size_t>(outWidth));
    for (int oy = 0; oy < outHeight; ++oy) {
        std::fill(sums.begin(), sums.end(), Lanes{zero});
        for (int y = 0; y < n; ++y) {
            const std::uint8_t* s = src + (static_cast<std::ptrdiff_t>(oy) * n + y) * stride;
            for (int ox = 0; ox < outWidth; ++ox) {
                __m128i sum = sums[static_cast<std::size_t>(ox)].v;
                for (int x = 0; x < n; x += 4, s += 16) {
                    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
                    sum = _mm_add_epi16(sum, _mm_unpacklo_epi8(p, zero));
                    sum = _mm_add_epi16(sum, _mm_unpackhi_epi8(p, zero));
                }
                sums[static_cast<std::size_t>(ox)].v = sum;
            }
        }
        std::uint8_t* d = out + static_cast<std::ptrdiff_t>(oy) * outWidth * 4;
        for (int ox = 0; ox < outWidth; ++ox, d += 4) {
            const __m128i sum = sums[static_cast<std::size_t>(ox)].v;
            // Lanes 0..3 hold two pixels' worth of B, G, R, A each: widen
            // to 32 bits before adding the halves.
            const __m128i low = _mm_unpacklo_epi16(sum, zero);
            const __m128i high = _mm_unpackhi_epi16(sum, zero);
            alignas(16) std::uint32_t total[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(total), _mm_add_epi32(low, high));
            d[0] = static_cast<std::uint8_t>((total[0] + half) >> shift);
            d[1] = static_cast<std::uint8_t>((total[1] + half) >> shift);
            d[2] = static_cast<std::uint8_t>((total[2] + half) >> shift);
            d[3] = 255;
        }
    }
}
#endif

} // namespace

void boxReduceBgra(const std::uint8_t* src, int stride, int width, int height, int level, std::uint8_t* out)
{
    const int outWidth = width >> level;
    const int outHeight = height >> level;
#if defined(__SSE2__)
    if (level >= kWideMinLevel && level <= kWideMaxLevel) {
        boxReduceWide(src, stride, level, outWidth, outHeight, out);
        return;
    }
#endif
    boxReducePlain(src, stride, level, outWidth, outHeight, out);
}

void bgraToRgb(const os::BgraView& view, QByteArray& rgb)
{
    rgb.resize(static_cast<qsizetype>(view.width) * view.height * 3);
    auto* d = reinterpret_cast<std::uint8_t*>(rgb.data());
    for (int y = 0; y < view.height; ++y) {
        const std::uint8_t* s = view.data + static_cast<std::ptrdiff_t>(y) * view.stride;
        for (int x = 0; x < view.width; ++x, s += 4, d += 3) {
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
        }
    }
}

void runDuplicationLoop(os::DisplayDuplication& session, const QString& id, os::CaptureSink& sink,
                        const DuplicationTiming& timing)
{
    using os::DisplayDuplication;
    QByteArray picture;
    Clock::time_point last = Clock::now();
    while (sink.running()) {
        if (!session.isOpen()) {
            const QString result = session.open(id);
            sink.setError(result);
            if (!result.isEmpty()) {
                session.close();
                sleepUntil(Clock::now() + timing.pause, sink);
                continue;
            }
        }

        int width = 0;
        int height = 0;
        const DisplayDuplication::Next next = session.acquire(timing.wait, width, height);
        if (next == DisplayDuplication::Next::Lost) {
            session.close();
            continue;
        }
        // Nothing new, or only the pointer moved: look again at once.
        if (next != DisplayDuplication::Next::Changed)
            continue;

        const ReducedSize size = reducedSize(width, height);
        if (width <= 0 || height <= 0 || !session.ensureTextures(width, height, size.level)) {
            sink.setError(QStringLiteral("no_texture"));
            sleepUntil(Clock::now() + timing.pause, sink);
            session.close();
            continue;
        }

        os::BgraView view;
        // A picture of another size than the one asked for is skipped like a
        // failed read.
        if (session.readReduced(view) && view.data && view.width == size.width && view.height == size.height
            && view.stride >= view.width * 4) {
            bgraToRgb(view, picture);
            sink.publish(picture, view.width, view.height, session.rotation());
        }

        // Whole microseconds per frame; a late frame is not made up for.
        const Clock::time_point deadline = last + std::chrono::microseconds(1000000 / std::max(1, sink.fps()));
        const Clock::time_point now = Clock::now();
        if (now < deadline) {
            sleepUntil(deadline, sink);
            last = deadline;
        } else {
            last = now;
        }
    }
    session.close();
}

} // namespace lumavex
