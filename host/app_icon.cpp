#include "host/app_icon.h"

#include <QColor>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

namespace lumavex {

namespace {

// Colours as premultiplied red, green, blue and alpha, each 0..1.
struct Rgba {
    double r = 0, g = 0, b = 0, a = 0;
};

Rgba premultiplied(const QColor& c)
{
    const double a = c.alphaF();
    return {c.redF() * a, c.greenF() * a, c.blueF() * a, a};
}

// `src` scaled by `coverage`, over `dst`.
void blendOver(Rgba& dst, const Rgba& src, double coverage)
{
    const double k = 1.0 - src.a * coverage;
    dst.r = src.r * coverage + dst.r * k;
    dst.g = src.g * coverage + dst.g * k;
    dst.b = src.b * coverage + dst.b * k;
    dst.a = src.a * coverage + dst.a * k;
}

// How much of a pixel lies inside a shape, from the pixel centre's signed
// distance to its edge (negative inside): a one-pixel ramp across the edge.
double coverageAt(double signedDistance)
{
    return std::clamp(0.5 - signedDistance, 0.0, 1.0);
}

// A dark tile with an arc of coloured LEDs: drawn rather than shipped, so the
// program needs no picture files beside it. Each pixel is worked out from its
// distance to the shapes rather than painted: the painter spreads the large
// antialiased fills of a 64 or 128 pixel icon over a pool of threads, and
// starting those threads while the window is created cost more than the
// whole icon.
QImage drawIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    const double s = size;
    const Rgba tile = premultiplied(QColor(0x11, 0x18, 0x27));
    const double inset = s * 0.03;
    const double corner = s * 0.22;
    const double half = s / 2 - inset;

    static const QColor leds[] = {QColor(0xEF, 0x44, 0x44), QColor(0xF5, 0x9E, 0x0B), QColor(0x22, 0xC5, 0x5E),
                                  QColor(0x25, 0x63, 0xEB), QColor(0xA8, 0x55, 0xF7)};
    constexpr int count = int(std::size(leds));
    struct Led {
        double x, y;
        Rgba halo, dot;
    };
    Led placed[count];
    const double radius = s * 0.30;
    const double dot = s * 0.085;
    const double glow = dot * 2.4;
    for (int i = 0; i < count; ++i) {
        const double angle = std::numbers::pi * (1.0 - (i + 0.5) / count);
        QColor halo = leds[i];
        halo.setAlpha(110);
        placed[i] = {s / 2 + radius * std::cos(angle), s * 0.62 - radius * std::sin(angle), premultiplied(halo),
                     premultiplied(leds[i].lighter(115))};
    }

    const double reach = glow + 0.5;
    for (int y = 0; y < size; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const double py = y + 0.5;
        // The LEDs whose glow reaches this row.
        const Led* near[count];
        int nearCount = 0;
        for (const Led& led : placed) {
            if (std::abs(py - led.y) < reach)
                near[nearCount++] = &led;
        }
        const double qy = std::abs(py - s / 2) - (half - corner);
        for (int x = 0; x < size; ++x) {
            const double px = x + 0.5;
            Rgba pixel;
            // The rounded tile: distance to a box whose corners are rounded.
            const double qx = std::abs(px - s / 2) - (half - corner);
            const double ox = std::max(qx, 0.0);
            const double oy = std::max(qy, 0.0);
            const double outside = ox > 0 || oy > 0 ? std::sqrt(ox * ox + oy * oy) : 0.0;
            blendOver(pixel, tile, coverageAt(outside + std::min(std::max(qx, qy), 0.0) - corner));
            for (int i = 0; i < nearCount; ++i) {
                const Led& led = *near[i];
                const double dx = px - led.x;
                const double dy = py - led.y;
                const double squared = dx * dx + dy * dy;
                // Beyond the glow's rim (and half a pixel more) the LED adds nothing.
                if (squared >= reach * reach)
                    continue;
                const double d = std::sqrt(squared);
                // The glow fades from its colour at the centre to nothing at its rim.
                blendOver(pixel, led.halo, std::max(0.0, 1.0 - d / glow) * coverageAt(d - glow));
                blendOver(pixel, led.dot, coverageAt(d - dot));
            }
            // Rounded to the nearest step (the value is never negative).
            const auto channel = [](double v) { return int(std::clamp(v, 0.0, 1.0) * 255 + 0.5); };
            line[x] = qRgba(channel(pixel.r), channel(pixel.g), channel(pixel.b), channel(pixel.a));
        }
    }
    return image;
}

// Draws the icon at the sizes the window system, the taskbar or the tray
// ask for, when they ask, each once.
class AppIconEngine : public QIconEngine {
public:
    QIconEngine* clone() const override { return new AppIconEngine; }
    QString key() const override { return QStringLiteral("lumavex.app"); }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int side = std::max(1, std::min(size.width(), size.height()));
        auto it = m_drawn.find(side);
        if (it == m_drawn.end())
            it = m_drawn.insert(side, QPixmap::fromImage(drawIcon(side)));
        return *it;
    }

private:
    QHash<int, QPixmap> m_drawn;
};

} // namespace

QIcon appIcon()
{
    return QIcon(new AppIconEngine);
}

} // namespace lumavex
