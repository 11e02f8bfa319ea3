#include "app/ui/slider.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "app/ui/accessible_value.h"
#include "app/ui/metrics.h"
#include "app/ui/paint.h"
#include "app/ui/press_loss.h"
#include "app/ui/theme.h"

namespace lumavex::ui {

namespace {

// Assistive technology reads a slider's value (its value text when it has
// one) and range, and may set it.
class SliderAccessible : public AccessibleValue {
public:
    explicit SliderAccessible(QWidget* w) : AccessibleValue(w, QAccessible::Slider) {}

    QVariant currentValue() const override { return slider()->value(); }
    void setCurrentValue(const QVariant& value) override { slider()->setValue(value.toDouble()); }
    QVariant maximumValue() const override { return slider()->maximum(); }
    QVariant minimumValue() const override { return slider()->minimum(); }
    QVariant minimumStepSize() const override { return 1.0; }

protected:
    QString valueText() const override { return slider()->valueText(); }

private:
    Slider* slider() const { return static_cast<Slider*>(widget()); }
};

QAccessibleInterface* sliderAccessible(const QString& className, QObject* object)
{
    Q_UNUSED(className);
    if (!object || !object->isWidgetType() || !qobject_cast<Slider*>(object))
        return nullptr;
    return new SliderAccessible(static_cast<QWidget*>(object));
}

} // namespace

Slider::Slider(Size size, QWidget* parent) : QWidget(parent), m_size(size)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(sliderAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    followTheme(this);
}

void Slider::setRange(double minimum, double maximum)
{
    m_min = minimum;
    m_max = std::max(minimum, maximum);
    update();
}

void Slider::setValue(double value)
{
    m_value = value;
    update();
    announceValue();
}

void Slider::announceValue()
{
    if (!QAccessible::isActive())
        return;
    QAccessibleValueChangeEvent event(this, this->value());
    QAccessible::updateAccessibility(&event);
}

double Slider::value() const
{
    return std::clamp(m_value, m_min, m_max);
}

void Slider::setValueText(const QString& text)
{
    if (text == m_valueText)
        return;
    m_valueText = text;
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, valueText());
        QAccessible::updateAccessibility(&event);
    }
}

QString Slider::valueText() const
{
    return m_valueText.isEmpty() ? QString::number(value(), 'g', 6) : m_valueText;
}

void Slider::setDivisions(int divisions)
{
    m_divisions = std::max(0, divisions);
    update();
}

void Slider::setBackground(const QGradientStops& stops)
{
    m_background = stops;
    update();
}

QSize Slider::sizeHint() const
{
    return {240, metrics::sliderHeight};
}

QSize Slider::minimumSizeHint() const
{
    return {2 * metrics::sliderInset + 48, metrics::sliderHeight};
}

QRectF Slider::trackRect() const
{
    const qreal h = m_size == Size::Big ? metrics::bigSliderTrack : metrics::sliderTrack;
    return QRectF(metrics::sliderInset, (height() - h) / 2.0, std::max(0, width() - 2 * metrics::sliderInset), h);
}

double Slider::thumbTravelInset() const
{
    // The big thumb stays inside the rounded ends of its track.
    return m_size == Size::Big ? metrics::bigSliderThumbRadius : 0.0;
}

double Slider::positionOf(double v) const
{
    return scale().positionOf(v);
}

double Slider::valueAt(double x) const
{
    return scale().valueAt(x);
}

SliderScale Slider::scale() const
{
    return {m_min, m_max, m_divisions, trackRect(), thumbTravelInset()};
}

void Slider::moveTo(double v)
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
    const double layer = stateLayerOpacity(this, m_dragging);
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

bool Slider::event(QEvent* event)
{
    if (m_dragging && endsPressWithoutRelease(event)) {
        m_dragging = false;
        update();
        emit changeEnded(value());
        if (event->type() == QEvent::MouseMove)
            return true;
    }
    return QWidget::event(event);
}

void Slider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_dragging = true;
    // A move with the button up ends the drag (its release went elsewhere);
    // Qt delivers such moves only to a widget that tracks the mouse.
    setMouseTracking(true);
    emit changeStarted(value());
    moveTo(valueAt(event->position().x()));
    update();
}

void Slider::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging)
        moveTo(valueAt(event->position().x()));
}

void Slider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_dragging)
        return QWidget::mouseReleaseEvent(event);
    m_dragging = false;
    update();
    emit changeEnded(value());
}

void Slider::keyPressEvent(QKeyEvent* event)
{
    const double step = m_divisions > 0 ? (m_max - m_min) / m_divisions : (m_max - m_min) / 100.0;
    double to = value();
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down: to -= step; break;
    case Qt::Key_Right:
    case Qt::Key_Up: to += step; break;
    case Qt::Key_Home: to = m_min; break;
    case Qt::Key_End: to = m_max; break;
    default: return QWidget::keyPressEvent(event);
    }
    emit changeStarted(value());
    moveTo(scale().snapped(to));
    emit changeEnded(value());
}

void Slider::wheelEvent(QWheelEvent* event)
{
    // The wheel scrolls the page, never the slider under the pointer.
    event->ignore();
}

} // namespace lumavex::ui
