#include "app/ui/range_slider.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "app/ui/metrics.h"
#include "app/ui/paint.h"
#include "app/ui/press_loss.h"
#include "app/ui/theme.h"

namespace lumavex::ui {

namespace {

// Assistive technology reads the slider as a slider whose value is its text.
class RangeAccessible : public QAccessibleWidget {
public:
    explicit RangeAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Slider) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return static_cast<const RangeSlider*>(widget())->valueText();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* rangeAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String(RangeSlider::staticMetaObject.className()) && object && object->isWidgetType())
        return new RangeAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

QString number(double v)
{
    return QString::number(v, 'f', std::abs(v - std::round(v)) < 1e-9 ? 0 : 1);
}

} // namespace

RangeSlider::RangeSlider(QWidget* parent) : QWidget(parent)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(rangeAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    followTheme(this);
}

void RangeSlider::setRange(double minimum, double maximum)
{
    m_min = minimum;
    m_max = std::max(minimum, maximum);
    update();
}

void RangeSlider::setValues(double start, double end)
{
    if (start > end)
        std::swap(start, end);
    m_start = start;
    m_end = end;
    update();
}

double RangeSlider::start() const
{
    return std::clamp(m_start, m_min, m_max);
}

double RangeSlider::end() const
{
    return std::clamp(m_end, m_min, m_max);
}

void RangeSlider::setDivisions(int divisions)
{
    m_divisions = std::max(0, divisions);
    update();
}

void RangeSlider::setValueText(const QString& text)
{
    if (text == m_valueText)
        return;
    m_valueText = text;
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, valueText());
        QAccessible::updateAccessibility(&event);
    }
}

QString RangeSlider::valueText() const
{
    return m_valueText.isEmpty() ? number(start()) + QStringLiteral(" – ") + number(end()) : m_valueText;
}

QSize RangeSlider::sizeHint() const
{
    return {240, metrics::sliderHeight};
}

QSize RangeSlider::minimumSizeHint() const
{
    return {2 * metrics::sliderInset + 48, metrics::sliderHeight};
}

QRectF RangeSlider::trackRect() const
{
    const qreal h = metrics::sliderTrack;
    return QRectF(metrics::sliderInset, (height() - h) / 2.0, std::max(0, width() - 2 * metrics::sliderInset), h);
}

double RangeSlider::positionOf(double v) const
{
    return scale().positionOf(v);
}

double RangeSlider::valueAt(double x) const
{
    return scale().valueAt(x);
}

SliderScale RangeSlider::scale() const
{
    return {m_min, m_max, m_divisions, trackRect(), 0.0};
}

void RangeSlider::moveHandle(Handle handle, double v)
{
    // A handle stops at the other one: the ends never swap.
    double s = start(), e = end();
    if (handle == Handle::Start)
        s = std::clamp(v, m_min, e);
    else
        e = std::clamp(v, s, m_max);
    if (s == start() && e == end())
        return;
    m_start = s;
    m_end = e;
    update();
    emit changed(s, e);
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
    const QColor handle = enabled ? Theme::color(Role::primary) : blend(Theme::color(Role::surface), onSurface, 0.38);
    for (Handle h : {Handle::Start, Handle::End}) {
        const QPointF c(h == Handle::Start ? xs : xe, t.center().y());
        // The state layer shows on the handle being dragged or moved by keys.
        const double layer = h == m_active ? stateLayerOpacity(this, m_dragging) : 0.0;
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

bool RangeSlider::event(QEvent* event)
{
    if (m_dragging && endsPressWithoutRelease(event)) {
        m_dragging = false;
        update();
        emit changeEnded(start(), end());
        if (event->type() == QEvent::MouseMove)
            return true;
    }
    return QWidget::event(event);
}

void RangeSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const double x = event->position().x();
    const double ds = std::abs(x - positionOf(start())), de = std::abs(x - positionOf(end()));
    if (ds < de)
        m_active = Handle::Start;
    else if (de < ds)
        m_active = Handle::End;
    else // together: the side of the press decides
        m_active = x > positionOf(end()) ? Handle::End : Handle::Start;
    m_dragging = true;
    // A move with the button up ends the drag (its release went elsewhere);
    // Qt delivers such moves only to a widget that tracks the mouse.
    setMouseTracking(true);
    emit changeStarted(start(), end());
    moveHandle(m_active, valueAt(x));
    update();
}

void RangeSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging)
        moveHandle(m_active, valueAt(event->position().x()));
}

void RangeSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_dragging)
        return QWidget::mouseReleaseEvent(event);
    m_dragging = false;
    update();
    emit changeEnded(start(), end());
}

void RangeSlider::keyPressEvent(QKeyEvent* event)
{
    const double step = m_divisions > 0 ? (m_max - m_min) / m_divisions : (m_max - m_min) / 100.0;
    double to = m_active == Handle::Start ? start() : end();
    switch (event->key()) {
    case Qt::Key_Space:
        m_active = m_active == Handle::Start ? Handle::End : Handle::Start;
        update();
        return;
    case Qt::Key_Left:
    case Qt::Key_Down: to -= step; break;
    case Qt::Key_Right:
    case Qt::Key_Up: to += step; break;
    case Qt::Key_Home: to = m_min; break;
    case Qt::Key_End: to = m_max; break;
    default: return QWidget::keyPressEvent(event);
    }
    emit changeStarted(start(), end());
    moveHandle(m_active, scale().snapped(to));
    emit changeEnded(start(), end());
}

void RangeSlider::wheelEvent(QWheelEvent* event)
{
    // The wheel scrolls the page, never the slider under the pointer.
    event->ignore();
}

} // namespace lumavex::ui
