/*
 * Turns mouse, keyboard and assistive input into one sequence for the subclass: reportStart(),
 * moveActive(), reportEnd(). A drag spreads it over the press, the moves and the release or loss
 * of the press, while moveByUser() runs it in one go. The subclass holds the value and does the
 * painting; the range, the divisions and the drag flag are kept here. Conversions between pixels
 * and values go through a SliderScale.
 */
#include "app/ui/slider_base.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

#include "app/ui/accessible_value.h"
#include "app/ui/metrics.h"
#include "app/ui/press_loss.h"
#include "app/ui/theme.h"

namespace lumavex::ui {

namespace {

// Assistive technology reads a slider's value text and the value of the
// handle its keys move, with the range; setting the value moves that handle
// as the user would, so the screen hears of it as of a drag.
class SliderAccessible : public AccessibleValue {
public:
    explicit SliderAccessible(QWidget* w) : AccessibleValue(w, QAccessible::Slider) {}

    QVariant currentValue() const override { return slider()->activeValue(); }
    void setCurrentValue(const QVariant& value) override
    {
        if (slider()->isEnabled())
            slider()->moveByUser(value.toDouble());
    }
    QVariant maximumValue() const override { return slider()->maximum(); }
    QVariant minimumValue() const override { return slider()->minimum(); }
    // A range of 0 to 10 in 5 divisions reports a step of 2; without divisions the step is given
    // as 1.
    QVariant minimumStepSize() const override
    {
        const SliderBase* s = slider();
        return s->divisions() > 0 ? (s->maximum() - s->minimum()) / s->divisions() : 1.0;
    }

protected:
    QString valueText() const override { return slider()->valueText(); }

private:
    SliderBase* slider() const { return static_cast<SliderBase*>(widget()); }
};

// Qt offers a factory objects of other kinds too, and null leaves those to other factories. The
// cast in slider() relies on this check.
QAccessibleInterface* sliderAccessible(const QString&, QObject* object)
{
    if (!object || !object->isWidgetType() || !qobject_cast<SliderBase*>(object))
        return nullptr;
    return new SliderAccessible(static_cast<QWidget*>(object));
}

} // namespace

SliderBase::SliderBase(QWidget* parent) : QWidget(parent)
{
    // The static initialiser runs once, with the first slider built, so the factory is not
    // registered again for each one.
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

void SliderBase::setRange(double minimum, double maximum)
{
    m_min = minimum;
    // A maximum below the minimum collapses the range onto the minimum: 5 and 3 give 5 to 5.
    m_max = std::max(minimum, maximum);
    update();
}

void SliderBase::setDivisions(int divisions)
{
    m_divisions = std::max(0, divisions);
    update();
}

// An empty text brings back the subclass's own wording of the value.
void SliderBase::setValueText(const QString& text)
{
    if (text == m_valueText)
        return;
    m_valueText = text;
    announceValue();
}

QString SliderBase::valueText() const
{
    return m_valueText.isEmpty() ? ownValueText() : m_valueText;
}

void SliderBase::announceValue()
{
    if (!QAccessible::isActive())
        return;
    QAccessibleValueChangeEvent event(this, activeValue());
    QAccessible::updateAccessibility(&event);
}

QSize SliderBase::sizeHint() const
{
    return {240, metrics::sliderHeight};
}

QSize SliderBase::minimumSizeHint() const
{
    return {2 * metrics::sliderInset + 48, metrics::sliderHeight};
}

QRectF SliderBase::trackRect() const
{
    const qreal h = trackHeight();
    return QRectF(metrics::sliderInset, (height() - h) / 2.0, std::max(0, width() - 2 * metrics::sliderInset), h);
}

double SliderBase::positionOf(double v) const
{
    return scale().positionOf(v);
}

double SliderBase::valueAt(double x) const
{
    return scale().valueAt(x);
}

// Built anew for each conversion, so a change of width, range or divisions needs no cache to be
// refreshed.
SliderScale SliderBase::scale() const
{
    return {m_min, m_max, m_divisions, trackRect(), thumbInset()};
}

// The start and end are reported even when the value stays put. A key press at an end passes a
// value beyond the range, which Slider::moveActive() clamps.
void SliderBase::moveByUser(double value)
{
    reportStart();
    moveActive(scale().snapped(value));
    reportEnd();
}

bool SliderBase::event(QEvent* event)
{
    // Ends a drag whose release will not arrive. The flag is cleared before the report, so the end
    // is reported once, and a mouse move that ended the drag is consumed here.
    if (m_dragging && endsPressWithoutRelease(event)) {
        m_dragging = false;
        update();
        reportEnd();
        if (event->type() == QEvent::MouseMove)
            return true;
    }
    return QWidget::event(event);
}

void SliderBase::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const double x = event->position().x();
    grab(x);
    m_dragging = true;
    // A move with the button up ends the drag (its release went elsewhere);
    // Qt delivers such moves only to a widget that tracks the mouse.
    setMouseTracking(true);
    reportStart();
    // The press itself moves the value to the pointer, so a click without any drag is already a
    // complete change.
    moveActive(valueAt(x));
    update();
}

void SliderBase::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging)
        moveActive(valueAt(event->position().x()));
}

void SliderBase::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_dragging)
        return QWidget::mouseReleaseEvent(event);
    m_dragging = false;
    update();
    reportEnd();
}

// The subclass gets the key first through ownKey(). Otherwise a step is one division, or a
// hundredth of the range without divisions: 0.5 for 0 to 50.
void SliderBase::keyPressEvent(QKeyEvent* event)
{
    if (ownKey(event))
        return;
    const double step = m_divisions > 0 ? (m_max - m_min) / m_divisions : (m_max - m_min) / 100.0;
    double to = activeValue();
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down: to -= step; break;
    case Qt::Key_Right:
    case Qt::Key_Up: to += step; break;
    case Qt::Key_Home: to = m_min; break;
    case Qt::Key_End: to = m_max; break;
    default: return QWidget::keyPressEvent(event);
    }
    moveByUser(to);
}

void SliderBase::wheelEvent(QWheelEvent* event)
{
    // The wheel scrolls the page, never the slider under the pointer.
    event->ignore();
}

} // namespace lumavex::ui
