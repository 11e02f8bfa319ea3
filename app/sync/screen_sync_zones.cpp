/*
 * Turns an LED layout into picture rectangles in strip order, and a captured picture into one
 * smoothed colour per rectangle. ScreenLayout::zones walks the edges clockwise, then reorders that
 * walk by offset and direction. zoneColors averages the pixels under each rectangle and applies
 * saturation and gamma, and smoothZoneColors eases the resulting bytes from call to call.
 * rotateRgb has to come before zoneColors, since the rectangles refer to the upright picture. What
 * is remembered between frames lives in the state the caller passes in.
 */
#include "app/sync/screen_sync_zones.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lumavex {

namespace {

// Edge counts stay within 0..maxEdge and the offset within int, whatever the
// number: zones and send buffers stay small.
int readCount(const Json& object, std::string_view key, std::int64_t lo, std::int64_t hi)
{
    const auto v = json::readInt(object, key);
    if (!v)
        return 0;
    // Clamped before narrowing, so an edge count of 3000 becomes 1500 and -5 becomes 0.
    return static_cast<int>(std::clamp<std::int64_t>(*v, lo, hi));
}

// Rounds half away from zero into 0..255; NaN reads as 0.
std::uint8_t toByte(double v)
{
    const double r = std::round(v);
    // The range is tested before the cast, because converting a double that does not fit is
    // undefined: 300 gives 255, -4 gives 0.
    return static_cast<std::uint8_t>(r > 0 ? (r < 255 ? r : 255) : 0);
}

} // namespace

ScreenLayout ScreenLayout::fromJson(const Json& object)
{
    if (!object.is_object())
        throw json::TypeError("screen layout: not an object");
    ScreenLayout out;
    constexpr std::int64_t intMin = std::numeric_limits<int>::min();
    constexpr std::int64_t intMax = std::numeric_limits<int>::max();
    out.t = readCount(object, "t", 0, maxEdge);
    out.r = readCount(object, "r", 0, maxEdge);
    out.b = readCount(object, "b", 0, maxEdge);
    out.l = readCount(object, "l", 0, maxEdge);
    out.o = readCount(object, "o", intMin, intMax);
    out.rev = json::readBool(object, "rev").value_or(false);
    // The depth is kept as read; zones() holds it to its limits when it is used.
    out.d = json::readNumber(object, "d").value_or(0.12);
    return out;
}

int ScreenLayout::boundedCount(std::int64_t typed)
{
    return static_cast<int>(std::clamp<std::int64_t>(typed, 0, maxEdge));
}

int ScreenLayout::boundedOffset(std::int64_t typed)
{
    return static_cast<int>(
        std::clamp<std::int64_t>(typed, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

Json ScreenLayout::toJson() const
{
    Json j = Json::object();
    j["t"] = t;
    j["r"] = r;
    j["b"] = b;
    j["l"] = l;
    j["o"] = o;
    j["rev"] = rev;
    j["d"] = d;
    return j;
}

std::vector<ZoneRect> ScreenLayout::zones() const
{
    // NaN is not inside the range either; it takes the thinnest zones.
    const double depth = d >= minDepth ? std::min(d, maxDepth) : minDepth;

    std::vector<ZoneRect> path;
    path.reserve(static_cast<size_t>(std::max(t, 0)) + std::max(r, 0) + std::max(b, 0) + std::max(l, 0));
    // Each edge is divided evenly by its own count: with t = 4, i = 1 covers x from 0.25 to 0.5.
    // Top and side zones overlap in the corners, so corner pixels count for both.
    for (int i = 0; i < t; ++i)
        path.push_back({static_cast<double>(i) / t, 0, static_cast<double>(i + 1) / t, depth});
    for (int j = 0; j < r; ++j)
        path.push_back({1 - depth, static_cast<double>(j) / r, 1, static_cast<double>(j + 1) / r});
    // The bottom runs right to left to keep the walk clockwise: with b = 4, k = 0 covers x from
    // 0.75 to 1.
    for (int k = 0; k < b; ++k)
        path.push_back({1 - static_cast<double>(k + 1) / b, 1 - depth, 1 - static_cast<double>(k) / b, 1});
    // The left edge runs upward: with l = 2, k = 0 is the lower half.
    for (int k = 0; k < l; ++k)
        path.push_back({0, 1 - static_cast<double>(k + 1) / l, depth, 1 - static_cast<double>(k) / l});
    // An empty path must leave here, because the modulo below would divide by zero.
    if (path.empty())
        return path;

    const auto n = static_cast<long long>(path.size());
    std::vector<ZoneRect> strip;
    strip.reserve(path.size());
    for (long long k = 0; k < n; ++k) {
        // Worked out in long long, so an offset near the limits of int cannot overflow.
        const long long at = rev ? o - k : o + k;
        // The remainder of a negative number is negative in C++, hence the second step: with n =
        // 10, position -3 gives -3, then 7. With rev and o = 1 the strip takes 1, 0, 9, 8 and so
        // on.
        strip.push_back(path[static_cast<size_t>(((at % n) + n) % n)]);
    }
    return strip;
}

RgbPicture rotateRgb(const QByteArray& rgb, int w, int h, int rotation)
{
    // Dividing the byte count avoids a product of w and h that could overflow, and the tests
    // before it keep w from being 0 here.
    if ((rotation != 90 && rotation != 180 && rotation != 270) || w <= 0 || h <= 0 || rgb.size() / 3 / w < h)
        return {w, h, rgb};

    const int outW = rotation == 180 ? w : h;
    const int outH = rotation == 180 ? h : w;
    QByteArray out(static_cast<qsizetype>(outW) * outH * 3, '\0');
    const char* src = rgb.constData();
    char* dst = out.data();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int nx, ny;
            if (rotation == 90) {
                // Clockwise, the top-left pixel lands top right: with w = 4 and h = 2, (0, 0) goes
                // to (1, 0).
                nx = h - 1 - y;
                ny = x;
            } else if (rotation == 180) {
                nx = w - 1 - x;
                ny = h - 1 - y;
            } else {
                // Here the top-left pixel lands bottom left: with w = 4 and h = 2, (0, 0) goes to
                // (0, 3).
                nx = y;
                ny = w - 1 - x;
            }
            const qsizetype from = (static_cast<qsizetype>(y) * w + x) * 3;
            // Rows of the result are outW pixels long, which differs from w after a quarter turn.
            const qsizetype to = (static_cast<qsizetype>(ny) * outW + nx) * 3;
            dst[to] = src[from];
            dst[to + 1] = src[from + 1];
            dst[to + 2] = src[from + 2];
        }
    }
    return {outW, outH, out};
}

const std::array<std::uint8_t, 256>& zoneGamma()
{
    static const std::array<std::uint8_t, 256> g = [] {
        std::array<std::uint8_t, 256> out{};
        for (int i = 0; i < 256; ++i) {
            const double x = i / 255.0;
            // The ends stay put and the middle darkens: 128 becomes 64.
            out[i] = toByte(x * x * 255);
        }
        return out;
    }();
    return g;
}

QByteArray zoneColors(QByteArrayView rgb, int w, int h, const std::vector<ZoneRect>& zones, double saturation)
{
    QByteArray out(static_cast<qsizetype>(zones.size()) * 3, '\0');
    // The early result still has 3 bytes per zone, so callers get the length they expect.
    if (w <= 0 || h <= 0 || rgb.size() / 3 / w < h)
        return out;
    const auto& g = zoneGamma();
    const auto* px = reinterpret_cast<const unsigned char*>(rgb.data());
    auto* dst = reinterpret_cast<unsigned char*>(out.data());

    // floor and ceil of a fraction of the picture, as a pixel index; values
    // far outside (or NaN) land on the clamp below.
    auto cell = [](double v) -> long long {
        // Written as a negation so that NaN, which fails every comparison, is caught before the
        // cast.
        if (!(v > -1e9))
            return -1;
        return v < 1e9 ? static_cast<long long>(v) : 1000000000LL;
    };

    for (size_t z = 0; z < zones.size(); ++z) {
        const ZoneRect& r = zones[z];
        const long long left = std::clamp<long long>(cell(std::floor(r.x0 * w)), 0, w - 1);
        const long long top = std::clamp<long long>(cell(std::floor(r.y0 * h)), 0, h - 1);
        // At least one pixel is always covered, so count is never 0, and left + 1 cannot exceed w.
        // With w = 10, x from 0.25 to 0.5 covers columns 2, 3 and 4.
        const long long right = std::clamp<long long>(cell(std::ceil(r.x1 * w)), left + 1, w);
        const long long bottom = std::clamp<long long>(cell(std::ceil(r.y1 * h)), top + 1, h);

        std::uint64_t sr = 0, sg = 0, sb = 0;
        for (long long y = top; y < bottom; ++y) {
            const unsigned char* p = px + (y * w + left) * 3;
            for (long long x = left; x < right; ++x, p += 3) {
                sr += p[0];
                sg += p[1];
                sb += p[2];
            }
        }
        const double count = static_cast<double>((right - left) * (bottom - top));
        double c[3] = {sr / count, sg / count, sb / count};
        // With a factor of 1.5, (200, 100, 50) becomes (200, 50, -25), and toByte later turns the
        // -25 into 0. A factor of 0 lifts all three to 200.
        if (saturation != 1) {
            // Channels move away from the brightest one, which stays.
            const double m = std::max({c[0], c[1], c[2]});
            for (double& v : c)
                v = m - (m - v) * saturation;
        }
        for (int i = 0; i < 3; ++i)
            dst[3 * z + i] = g[toByte(c[i])];
    }
    return out;
}

// The share of the remaining distance covered per call: 100 ms gives about 0.28, and 0 or less
// gives 1, which is no smoothing. It counts calls, not time passed.
double zoneSmoothingAlpha(double smoothMs)
{
    // 1000 / 30 ms is one frame at 30 frames a second. NaN counts as a time.
    if (smoothMs > 0 || std::isnan(smoothMs))
        return 1 - std::exp(-(1000.0 / 30) / smoothMs);
    return 1;
}

QByteArray smoothZoneColors(QByteArrayView colors, std::optional<std::vector<double>>& state, double smoothMs)
{
    const double alpha = zoneSmoothingAlpha(smoothMs);
    const auto* in = reinterpret_cast<const unsigned char*>(colors.data());
    // Seeded with the colours themselves, so the first step below moves nothing and they come out
    // unchanged.
    if (!state)
        state.emplace(in, in + colors.size());
    QByteArray out(colors.size(), '\0');
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    std::vector<double>& s = *state;
    // If the lengths differ, the bytes beyond the shorter one stay 0 in the result.
    const size_t n = std::min(s.size(), static_cast<size_t>(colors.size()));
    for (size_t i = 0; i < n; ++i) {
        // The state keeps its fractions. Rounded to bytes, a distance of 1 at a share of 0.28
        // would never close, and the ticks would never see the target reached.
        s[i] += (in[i] - s[i]) * alpha;
        dst[i] = toByte(s[i]);
    }
    return out;
}

} // namespace lumavex
