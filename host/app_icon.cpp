#include "host/app_icon.h"

#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>

#include <cmath>
#include <iterator>
#include <numbers>

namespace lumavex {

namespace {

// A dark tile with an arc of coloured LEDs: drawn rather than shipped, so the
// program needs no picture files beside it.
QPixmap drawIcon(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    QPainterPath tile;
    tile.addRoundedRect(QRectF(0, 0, s, s).adjusted(s * 0.03, s * 0.03, -s * 0.03, -s * 0.03), s * 0.22, s * 0.22);
    p.fillPath(tile, QColor(0x11, 0x18, 0x27));

    static const QColor leds[] = {QColor(0xEF, 0x44, 0x44), QColor(0xF5, 0x9E, 0x0B), QColor(0x22, 0xC5, 0x5E),
                                  QColor(0x25, 0x63, 0xEB), QColor(0xA8, 0x55, 0xF7)};
    const int count = int(std::size(leds));
    const qreal radius = s * 0.30;
    const QPointF centre(s / 2, s * 0.62);
    const qreal dot = s * 0.085;
    for (int i = 0; i < count; ++i) {
        const qreal angle = std::numbers::pi * (1.0 - (i + 0.5) / count);
        const QPointF at(centre.x() + radius * std::cos(angle), centre.y() - radius * std::sin(angle));
        QRadialGradient glow(at, dot * 2.4);
        QColor halo = leds[i];
        halo.setAlpha(110);
        glow.setColorAt(0, halo);
        glow.setColorAt(1, Qt::transparent);
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(at, dot * 2.4, dot * 2.4);
        p.setBrush(leds[i].lighter(115));
        p.drawEllipse(at, dot, dot);
    }
    return pixmap;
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
            it = m_drawn.insert(side, drawIcon(side));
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
