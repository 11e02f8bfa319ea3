#include "app/ui/slider.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "app/ui/metrics.h"
#include "app/ui/paint.h"
#include "app/ui/theme.h"

namespace lumavex::ui {

Slider::Slider(Size size, QWidget* parent) : SliderBase(parent), m_size(size) {}

void Slider::setValue(double value)
{
    m_value = value;
    update();
    announceValue();
}

double Slider::value() const
{
    return std::clamp(m_value, m_min, m_max);
}

QString Slider::ownValueText() const
{
    return QString::number(value(), 'g', 6);
}

void Slider::setBackground(const QGradientStops& stops)
{
    m_background = stops;
    update();
}

double Slider::trackHeight() const
{
    return m_size == Size::Big ? metrics::bigSliderTrack : metrics::sliderTrack;
}

double Slider::thumbInset() const
{
    // The big thumb stays inside the rounded ends of its track.
    return m_size == Size::Big ? metrics::bigSliderThumbRadius : 0.0;
}

void Slider::moveActive(double v)
{
    v = std::clamp(v, m_min, m_max);
    if (v == m_value)
        return;
    m_value = v;
    update();
    announceValue();
    emit changed(v);
}

void Slider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    const QColor onSurface = Theme::color(Role::onSurface);
    const QRectF t = trackRect();
    const double x = positionOf(value());
    const qreal radius = t.height() / 2;

    if (!m_background.isEmpty()) {
        QLinearGradient g(t.topLeft(), t.topRight());
        g.setStops(m_background);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.setOpacity(enabled ? 1.0 : metrics::disabledContent);
        p.drawRoundedRect(t, radius, radius);
        p.setOpacity(1.0);
    } else {
        const QColor active = enabled ? Theme::color(Role::primary) : withAlpha(onSurface, metrics::disabledContent);
        // The muted rest of the track must show on the page and on a filled
        // card alike, so it is a veil of on-surface rather than a surface role.
        const QColor rest = enabled
            ? (m_size == Size::Big ? withAlpha(onSurface, 0.12) : Theme::color(Role::secondaryContainer))
            : withAlpha(onSurface, metrics::disabledContainer);
        fillRounded(p, t, radius, rest);
        // The active part runs to the thumb's centre (the big one: under all of the thumb).
        const double end = m_size == Size::Big ? x + radius : x;
        if (end - t.left() >= 1)
            fillRounded(p, QRectF(t.left(), t.top(), end - t.left(), t.height()), radius, active);
    }

    const QPointF c(x, t.center().y());
    const double layer = stateLayerOpacity(this, isDragging());
    if (m_size == Size::Big) {
        const qreal r = metrics::bigSliderThumbRadius;
        if (layer > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(Theme::color(Role::primary), layer * 1.5));
            p.drawEllipse(c, r + 6, r + 6);
        }
        // A soft shadow keeps the white thumb visible on light bands.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, enabled ? 40 : 15));
        p.drawEllipse(c + QPointF(0, 1), r + 0.5, r + 0.5);
        p.setBrush(enabled ? QColor(Qt::white) : blend(Theme::color(Role::surface), onSurface, 0.2));
        p.drawEllipse(c, r - 1, r - 1);
    } else {
        const qreal r = metrics::sliderHandle / 2.0;
        if (layer > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(Theme::color(Role::primary), layer * 1.5));
            p.drawEllipse(c, r + 10, r + 10);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(enabled ? Theme::color(Role::primary) : blend(Theme::color(Role::surface), onSurface, 0.38));
        p.drawEllipse(c, r, r);
    }
}

} // namespace lumavex::ui
