#pragma once
// The geometry and colour arithmetic of screen sync: where the LEDs lie
// around the picture, one zone per LED in strip order, turning a captured
// picture upright, and one colour per zone. All pure functions.

#include "app/shared/json.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace lumavex {

// Fractions of the picture's width (x) and height (y); 0 is the left and top
// edge, 1 the right and bottom edge.
struct ZoneRect {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    friend bool operator==(const ZoneRect&, const ZoneRect&) = default;
};

struct ScreenLayout {
    int t = 0; // LEDs along the top edge
    int r = 0; // ... the right edge
    int b = 0; // ... the bottom edge
    int l = 0; // ... the left edge
    int o = 0; // path position of the strip's first LED (0: the top edge's left-most zone)
    bool rev = false; // the strip runs anticlockwise from its first LED
    double d = 0.12; // zone depth, a fraction of the picture's height or width

    static constexpr double minDepth = 0.02;
    static constexpr double maxDepth = 0.5;
    // The most LEDs on one edge (a controller drives at most 1500).
    static constexpr int maxEdge = 1500;

    // Absent keys take the values above; a key of the wrong kind throws
    // json::TypeError. Counts are held to 0..maxEdge and the offset to int.
    static ScreenLayout fromJson(const Json& object);
    // A count or offset as the user typed it, held to the same bounds.
    static int boundedCount(std::int64_t typed);
    static int boundedOffset(std::int64_t typed);
    Json toJson() const;

    // One zone per LED in strip order: t + r + b + l of them.
    std::vector<ZoneRect> zones() const;

    friend bool operator==(const ScreenLayout&, const ScreenLayout&) = default;
};

struct RgbPicture {
    int w = 0;
    int h = 0;
    QByteArray rgb; // 3 bytes per pixel, rows from the top
};

// The picture turned by 90, 180 or 270 degrees clockwise; any other angle, or
// bytes that do not hold w x h pixels, come back unchanged.
RgbPicture rotateRgb(const QByteArray& rgb, int w, int h, int rotation);

// g[i] = round((i / 255)^2 * 255).
const std::array<std::uint8_t, 256>& zoneGamma();

// The mean colour of each zone with the saturation factor and the gamma table
// applied: 3 bytes (R, G, B) per zone, in the order of the list. Zones of a
// picture without pixels, or with fewer bytes than w x h pixels, are black.
QByteArray zoneColors(QByteArrayView rgb, int w, int h, const std::vector<ZoneRect>& zones, double saturation);

// Eases zone colours over time with a time constant of smoothMs at 30 frames
// a second. `state` holds one double per colour byte and is none at a start
// or after a relayout, when the colours pass as they are.
double zoneSmoothingAlpha(double smoothMs);
QByteArray smoothZoneColors(QByteArrayView colors, std::optional<std::vector<double>>& state, double smoothMs);

} // namespace lumavex
