/*
 * Implements a slider with two handles on top of SliderBase, whose hooks it overrides. grab()
 * chooses the active handle from a pointer position, ownKey() switches it, and moveActive() moves
 * only that one. start() and end() clamp on reading, and painting, text and signals all use them
 * rather than the stored fields.
 */
#include "app/ui/range_slider.h"

#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "app/ui/metrics.h"
#include "app/ui/paint.h"
#include "app/ui/theme.h"

namespace lumavex::ui {

namespace {

QString number(double v)
{
    // Whole numbers show no decimals and others show one: 20 gives "20", 20.5 gives "20.5". The
    // tolerance absorbs floating-point noise.
    return QString::number(v, 'f', std::abs(v - std::round(v)) < 1e-9 ? 0 : 1);
}

} // namespace

RangeSlider::RangeSlider(QWidget* parent) : SliderBase(parent) {}

void RangeSlider::setValues(double start, double end)
{
    if (start > end)
        std::swap(start, end);
    // Stored unclamped, so values outside the present range reappear if the range later widens.
    m_start = start;
    m_end = end;
    update();
    announceValue();
}

double RangeSlider::start() const
{
    return std::clamp(m_start, m_min, m_max);
}

double RangeSlider::end() const
{
    return std::clamp(m_end, m_min, m_max);
}

QString RangeSlider::ownValueText() const
{
    return number(start()) + QStringLiteral(" – ") + number(end());
}

double RangeSlider::trackHeight() const
{
    return metrics::sliderTrack;
}

void RangeSlider::grab(double x)
{
    // With handles at 40 and 100, a press at 60 is 20 from the start and 40 from the end, so the
    // start is taken. A press exactly halfway, at 70, also takes the start.
    const double ds = std::abs(x - positionOf(start())), de = std::abs(x - positionOf(end()));
    if (ds < de)
        m_active = Handle::Start;
    else if (de < ds)
        m_active = Handle::End;
    else // together: the side of the press decides
        m_active = x > positionOf(end()) ? Handle::End : Handle::Start;
}

void RangeSlider::moveActive(double v)
{
    // A handle stops at the other one: the ends never swap.
    double s = start(), e = end();
    // With 20 and 80 set, dragging the start to 95 leaves it at 80.
    if (m_active == Handle::Start)
        s = std::clamp(v, m_min, e);
    else
        e = std::clamp(v, s, m_max);
    // Nothing is emitted when clamping leaves both values as they were, as when pushing against a
    // limit.
    if (s == start() && e == end())
        return;
    m_start = s;
    m_end = e;
    update();
    announceValue();
    emit changed(s, e);
}

bool RangeSlider::ownKey(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Space)
        return false;
    m_active = m_active == Handle::Start ? Handle::End : Handle::Start;
    update();
    // The values are the same, but activeValue() now answers for the other handle.
    announceValue();
    return true;
}

void RangeSlider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    const QColor onSurface = Theme::color(Role::onSurface);
    const QRectF t = trackRect();
    const qreal radius = t.height() / 2;
    const double xs = positionOf(start()), xe = positionOf(end());
    const QColor active = enabled ? Theme::color(Role::primary) : withAlpha(onSurface, metrics::disabledContent);
    const QColor rest =
        enabled ? Theme::color(Role::secondaryContainer) : withAlpha(onSurface, metrics::disabledContainer);
    fillRounded(p, t, radius, rest);
    if (xe - xs >= 1)
        fillRounded(p, QRectF(xs, t.top(), xe - xs, t.height()), radius, active);

    const qreal r = metrics::sliderHandle / 2.0;
    // Mixed into the surface colour rather than given a low alpha, which would let the track show
    // through the disabled handle.
    const QColor handle = enabled ? Theme::color(Role::primary) : blend(Theme::color(Role::surface), onSurface, 0.38);
    for (Handle h : {Handle::Start, Handle::End}) {
        const QPointF c(h == Handle::Start ? xs : xe, t.center().y());
        // The state layer shows on the handle being dragged or moved by keys.
        const double layer = h == m_active ? stateLayerOpacity(this, isDragging()) : 0.0;
        p.setPen(Qt::NoPen);
        if (layer > 0) {
            p.setBrush(withAlpha(Theme::color(Role::primary), layer * 1.5));
            p.drawEllipse(c, r + 10, r + 10);
        }
        // A ring of the surface keeps the two handles apart where they meet.
        p.setBrush(Theme::color(Role::surface));
        p.drawEllipse(c, r + 1.5, r + 1.5);
        p.setBrush(handle);
        p.drawEllipse(c, r, r);
    }
}

} // namespace lumavex::ui
