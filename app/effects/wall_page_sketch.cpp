// The wall setup page's sketch of the wiring.

#include "app/effects/fx2d_preview.h"
#include "app/effects/wall_page.h"

#include "app/ui/metrics.h"
#include "app/ui/paint.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace lumavex {

namespace {

// Draws a strip's wiring from WallCoords, a flat list of x, y pairs in strip order where an x of
// 255 marks an LED that is not on the wall. setCoords() stores them and asks for a repaint, and
// also for a new widget layout when the aspect ratio changes, since heightForWidth() depends on
// it. paintEvent() then paints in layers: background, dots, wiring, end markers.
const QColor kSketchCyan(0x00, 0xE5, 0xFF);
const QColor kSketchRed(0xFF, 0x3B, 0x30);

} // namespace

WallSketch::WallSketch(QWidget* parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void WallSketch::setCoords(std::optional<WallCoords> coords)
{
    if (coords == m_coords)
        return;
    // Missing coordinates count as a new shape, because heightForWidth() then falls back to an
    // aspect of 1.
    const bool newShape =
        !coords || !m_coords || Fx2dPreview::aspect(coords->map) != Fx2dPreview::aspect(m_coords->map);
    m_coords = std::move(coords);
    if (newShape)
        updateGeometry();
    update();
}

double WallSketch::dotRadius(const WallMap& map, QSizeF area)
{
    const double u = Fx2dPreview::scale(map, area);
    const double d = map.isGrid ? map.scaleX / 256.0 * u : 6.0 * u;
    // With d = 10 the radius is 2.2; d = 2 would give 0.44 and is raised to 1, and d = 30 would
    // give 6.6 and is cut to 4.
    return std::clamp(0.22 * d, 1.0, 4.0);
}

double WallSketch::lineWidth(const WallMap& map, QSizeF area)
{
    const double u = Fx2dPreview::scale(map, area);
    const double d = map.isGrid ? map.scaleX / 256.0 * u : 6.0 * u;
    return std::clamp(0.18 * d, 0.8, 2.0);
}

int WallSketch::heightForWidth(int width) const
{
    const double a = m_coords ? Fx2dPreview::aspect(m_coords->map) : 1.0;
    return std::max(1, int(std::lround(width / a)));
}

QSize WallSketch::sizeHint() const
{
    constexpr int kWidth = 320;
    return {kWidth, heightForWidth(kWidth)};
}

void WallSketch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    ui::fillRounded(p, QRectF(rect()), ui::metrics::cornerMedium, Qt::black);
    if (!m_coords)
        return;
    const WallCoords& c = *m_coords;
    const QRectF inside = Fx2dPreview::dotArea(size());
    p.translate(inside.topLeft());
    const QSizeF area = inside.size();
    const double r = dotRadius(c.map, area);
    const std::size_t n = c.xy.size() / 2;
    const auto on = [&c](std::size_t i) { return c.xy[2 * i] != 255; };
    const auto at = [&c, area](std::size_t i) { return Fx2dPreview::dotCentre(c, i, area); };

    p.setPen(Qt::NoPen);
    p.setBrush(ui::withAlpha(Qt::white, 0.38));
    for (std::size_t i = 0; i < n; ++i)
        if (on(i))
            p.drawEllipse(at(i), r, r);

    // The wiring: one piece per run of LEDs on the wall.
    QPainterPath wiring;
    bool inPiece = false;
    std::optional<std::size_t> first, last;
    for (std::size_t i = 0; i < n; ++i) {
        if (!on(i)) {
            // A gap ends the piece, so the next LED on the wall starts with moveTo(). With LED 2
            // off the wall among 0..4, the path is 0-1 and 3-4.
            inPiece = false;
            continue;
        }
        if (!first)
            first = i;
        last = i;
        if (inPiece)
            wiring.lineTo(at(i));
        else
            wiring.moveTo(at(i));
        inPiece = true;
    }
    QPen pen(ui::withAlpha(kSketchCyan, 0.85), lineWidth(c.map, area));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(wiring);

    p.setPen(Qt::NoPen);
    if (first) {
        p.setBrush(kSketchCyan);
        p.drawEllipse(at(*first), r + 4, r + 4);
        p.setBrush(Qt::white);
        p.drawEllipse(at(*first), r, r);
    }
    if (last) {
        // The red disc comes last and is 2 smaller in radius than the cyan one, so a single LED on
        // the wall, both first and last, shows red with a cyan rim.
        p.setBrush(kSketchRed);
        p.drawEllipse(at(*last), r + 2, r + 2);
    }
}

} // namespace lumavex
