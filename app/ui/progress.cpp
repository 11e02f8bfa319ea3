/*
 * Paints a ring and a bar that show either a fixed fraction or an endless motion, and exposes both
 * to assistive technology. In each widget setValue() and the show event lead to sync(), which runs
 * the repaint timer only while the widget is visible and has no value. The timer merely asks for
 * repaints; the position of the motion comes from a clock started in the constructor, so late
 * ticks do not slow it down.
 */
#include "app/ui/progress.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "app/ui/paint.h"
#include "app/ui/theme.h"

namespace lumavex::ui {

namespace {
constexpr int kFrameMs = 16;
constexpr double kTurnMs = 1400.0; // one cycle of the indeterminate motion

// Assistive technology reads a determinate indicator as a progress bar with
// its value in percent (0..100); a running one has no value.
template<typename Indicator>
class ProgressAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ProgressAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        // Qt finds the value interface through this cast; without it the percentage methods below
        // would not be reached.
        if (t == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value) {
            const QVariant v = currentValue();
            return v.isValid() ? QString::number(v.toInt()) + QLatin1Char('%') : QString();
        }
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override
    {
        // The cast holds because the factory below picks the template argument that matches the
        // object's class.
        const std::optional<double> v = static_cast<const Indicator*>(widget())->value();
        // A value of 0.456 reads as 46; values outside 0..1 are clamped first, and no value gives
        // an invalid QVariant.
        return v ? QVariant(int(std::lround(std::clamp(*v, 0.0, 1.0) * 100))) : QVariant();
    }
    // Left empty because the indicator is read-only for assistive technology.
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }
};

QAccessibleInterface* progressAccessible(const QString& className, QObject* object)
{
    Q_UNUSED(className);
    if (!object || !object->isWidgetType())
        return nullptr;
    if (qobject_cast<LinearProgress*>(object))
        return new ProgressAccessible<LinearProgress>(static_cast<QWidget*>(object));
    if (qobject_cast<Spinner*>(object))
        return new ProgressAccessible<Spinner>(static_cast<QWidget*>(object));
    // Null tells Qt that this factory does not handle the object, so others can be tried.
    return nullptr;
}

void installProgressAccessible()
{
    // The static's initialiser runs once, so the factory is registered a single time however many
    // indicators are built.
    static const bool installed = [] {
        QAccessible::installFactory(progressAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

Spinner::Spinner(int diameter, QWidget* parent) : QWidget(parent), m_diameter(diameter)
{
    installProgressAccessible();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_tick.setInterval(kFrameMs);
    connect(&m_tick, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    m_clock.start();
    followTheme(this);
}

void Spinner::setValue(std::optional<double> value)
{
    m_value = value;
    sync();
    update();
}

void Spinner::setDiameter(int diameter)
{
    m_diameter = diameter;
    // sizeHint() follows m_diameter, so the layout has to be told to ask for it again.
    updateGeometry();
    update();
}

void Spinner::sync()
{
    if (isVisible() && !m_value)
        m_tick.start();
    else
        m_tick.stop();
}

void Spinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Starts the timer for a spinner that got no value while hidden, when sync() had kept it
    // stopped.
    sync();
}

void Spinner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_tick.stop();
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal d = std::min<qreal>({qreal(m_diameter), qreal(width()), qreal(height())});
    // The stroke is a twelfth of the diameter but at least 2. The rectangle shrinks by half a
    // stroke on each side to keep the line inside: 48 gives stroke 4 and a 44 wide ring inset by
    // 2.
    const qreal stroke = std::max<qreal>(2.0, d / 12.0);
    const QRectF r(QPointF((width() - d) / 2 + stroke / 2, (height() - d) / 2 + stroke / 2),
                   QSizeF(d - stroke, d - stroke));
    const QColor primary = Theme::color(Role::primary);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock, so
    // this is the top and a negative span runs clockwise. A value of 0.25 gives a span of -1440, a
    // quarter turn.
    int start = 90 * 16;
    int span = 0;
    if (m_value) {
        p.setPen(QPen(Theme::color(Role::secondaryContainer), stroke, Qt::SolidLine, Qt::RoundCap));
        p.drawEllipse(r);
        span = -static_cast<int>(std::clamp(*m_value, 0.0, 1.0) * 360 * 16);
    } else {
        // The arc grows and shrinks while the whole ring turns.
        const double t = std::fmod(m_clock.elapsed(), kTurnMs) / kTurnMs;
        // Goes smoothly from 0 to 1 and back within a cycle, so the arc spans 20 degrees at t = 0,
        // 270 at t = 0.5 and 20 again at the end.
        const double grow = 0.5 - 0.5 * std::cos(t * 2 * M_PI);
        span = -static_cast<int>((20 + 250 * grow) * 16);
        // The start makes two whole turns per cycle and the growth term returns to 0, so the end
        // of one cycle meets the start of the next without a jump.
        start = static_cast<int>((90 - 360 * t * 2 - 120 * grow) * 16);
    }
    p.setPen(QPen(primary, stroke, Qt::SolidLine, Qt::RoundCap));
    if (span != 0)
        p.drawArc(r, start, span);
}

LinearProgress::LinearProgress(QWidget* parent) : QWidget(parent)
{
    installProgressAccessible();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(4);
    m_tick.setInterval(kFrameMs);
    connect(&m_tick, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    m_clock.start();
    followTheme(this);
}

void LinearProgress::setValue(std::optional<double> value)
{
    m_value = value;
    sync();
    update();
}

void LinearProgress::sync()
{
    if (isVisible() && !m_value)
        m_tick.start();
    else
        m_tick.stop();
}

void LinearProgress::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    sync();
}

void LinearProgress::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_tick.stop();
}

void LinearProgress::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRectF r = rect();
    fillRounded(p, r, r.height() / 2, Theme::color(Role::secondaryContainer));
    QRectF bar;
    if (m_value) {
        bar = QRectF(r.left(), r.top(), r.width() * std::clamp(*m_value, 0.0, 1.0), r.height());
    } else {
        const double t = std::fmod(m_clock.elapsed(), kTurnMs) / kTurnMs;
        // The tail follows the head by 0.5 of the width, both clamped to the track: t = 0.5 fills
        // 0.3 to 0.8. The bar is empty at t = 0 and again from t = 0.9375, which hides the
        // restart.
        const double from = std::clamp(t * 1.6 - 0.5, 0.0, 1.0), to = std::clamp(t * 1.6, 0.0, 1.0);
        bar = QRectF(r.left() + r.width() * from, r.top(), r.width() * (to - from), r.height());
    }
    if (bar.width() > 0)
        fillRounded(p, bar, r.height() / 2, Theme::color(Role::primary));
}

} // namespace lumavex::ui
