#include "app/control/color_wheel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QConicalGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "app/ui/haptics.h"
#include "app/ui/press_loss.h"
#include "app/ui/theme.h"

namespace lumavex {

namespace {

// A mouse is precise: a press that moves further than this is a drag, not a tap.
constexpr qreal kDragSlop = 2.0;
// The thumb's shadow: black at 38 %, 2 down, blurred by 6 (as a standard
// deviation of 6 × 0.57735 + 0.5, the usual reading of a blur radius).
constexpr double kShadowOpacity = 0.38;
constexpr qreal kShadowDown = 2.0;
constexpr double kShadowSigma = 6 * 0.57735 + 0.5;

// Halves away from zero.
int roundInt(double v)
{
    return static_cast<int>(std::round(v));
}

double fraction254(int v)
{
    return std::clamp(v / 254.0, 0.0, 1.0);
}

// A black disc of the thumb's size, blurred, in an image with room for the blur.
QImage makeShadow(qreal dpr)
{
    const int reach = static_cast<int>(std::ceil(3 * kShadowSigma * dpr));
    const int d = static_cast<int>(std::ceil(ColorWheel::kThumb * dpr));
    const int side = d + 2 * reach;
    QImage disc(side, side, QImage::Format_Alpha8);
    disc.fill(0);
    {
        QPainter p(&disc);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(QRectF(reach, reach, d, d));
    }
    // A separable Gaussian over the coverage.
    const double sigma = kShadowSigma * dpr;
    std::vector<double> kernel(2 * reach + 1);
    double sum = 0;
    for (int i = -reach; i <= reach; ++i)
        sum += kernel[i + reach] = std::exp(-(i * i) / (2 * sigma * sigma));
    for (double& k : kernel)
        k /= sum;
    std::vector<double> a(side * side), b(side * side, 0.0);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            a[y * side + x] = disc.constScanLine(y)[x] / 255.0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            double s = 0;
            for (int i = -reach; i <= reach; ++i)
                if (x + i >= 0 && x + i < side)
                    s += kernel[i + reach] * a[y * side + x + i];
            b[y * side + x] = s;
        }
    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < side; ++x) {
            double s = 0;
            for (int i = -reach; i <= reach; ++i)
                if (y + i >= 0 && y + i < side)
                    s += kernel[i + reach] * b[(y + i) * side + x];
            line[x] = qRgba(0, 0, 0, std::clamp(roundInt(s * kShadowOpacity * 255), 0, 255));
        }
    }
    out.setDevicePixelRatio(dpr);
    return out;
}

const QImage& thumbShadow(qreal dpr)
{
    static QImage cached;
    if (cached.isNull() || cached.devicePixelRatio() != dpr)
        cached = makeShadow(dpr);
    return cached;
}

// Assistive technology reads the wheel as "Color" with its position as value.
class WheelAccessible : public QAccessibleWidget {
public:
    explicit WheelAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Slider) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return static_cast<const ColorWheel*>(widget())->accessibleValue();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* wheelAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String(ColorWheel::staticMetaObject.className()) && object && object->isWidgetType())
        return new WheelAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

void ColorWheel::WheelPainter::paint(QPainter& canvas, const QSizeF& size) const
{
    const qreal r = std::min(size.width(), size.height()) / 2;
    const QPointF c(size.width() / 2, size.height() / 2);
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    canvas.setPen(Qt::NoPen);

    // Hues 0°, 30°, … 360° clockwise from 3 o'clock. Qt's conical gradient
    // runs counter-clockwise on screen, so its stops go the other way round:
    // as it comes, the drawn colours would be mirrored against the picking.
    QConicalGradient sweep(c, 0);
    for (int i = 0; i <= 12; ++i)
        sweep.setColorAt(i / 12.0, QColor::fromHsvF(static_cast<float>(((12 - i) % 12) / 12.0), 1.0f, 1.0f));
    canvas.setBrush(sweep);
    canvas.drawEllipse(c, r, r);

    QRadialGradient white(c, r);
    white.setColorAt(0, QColor(255, 255, 255, 255));
    white.setColorAt(1, QColor(255, 255, 255, 0));
    canvas.setBrush(white);
    canvas.drawEllipse(c, r, r);

    canvas.setBrush(Qt::NoBrush);
    canvas.setPen(QPen(m_ring, 2));
    canvas.drawEllipse(c, r, r);
    canvas.restore();
}

ColorWheel::ColorWheel(int hue, int sat, OnChanged onChanged, OnChangeEnd onChangeEnd, qreal size, QWidget* parent)
    : QWidget(parent),
      m_hue(hue),
      m_sat(sat),
      m_onChanged(std::move(onChanged)),
      m_onChangeEnd(std::move(onChangeEnd)),
      m_size(std::max<qreal>(0, size)),
      m_painter(ui::Theme::color(ui::Role::surface))
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(wheelAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    // Fixed English, as the light pages have always named it.
    setAccessibleName(QStringLiteral("Color"));
    setCursor(Qt::PointingHandCursor);
    // Only the disc and the thumb are drawn; the margin shows what is behind.
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
    connect(&ui::Theme::instance(), &ui::Theme::changed, this, &ColorWheel::followRing);
}

void ColorWheel::followRing()
{
    const WheelPainter next(ui::Theme::color(ui::Role::surface));
    if (!next.shouldRepaint(m_painter))
        return;
    m_painter = next;
    m_disc = QImage();
    update();
}

void ColorWheel::setColor(int hue, int sat)
{
    if (hue == m_hue && sat == m_sat)
        return;
    m_hue = hue;
    m_sat = sat;
    update();
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, accessibleValue());
        QAccessible::updateAccessibility(&event);
    }
}

void ColorWheel::setWheelSize(qreal size)
{
    size = std::max<qreal>(0, size);
    if (size == m_size)
        return;
    m_size = size;
    m_disc = QImage();
    setFixedSize(sizeHint());
    update();
}

QSize ColorWheel::sizeHint() const
{
    const int side = static_cast<int>(std::ceil(m_size)) + 2 * kMargin;
    return {side, side};
}

QRectF ColorWheel::discRect() const
{
    return QRectF(kMargin, kMargin, m_size, m_size);
}

QPointF ColorWheel::toDisc(const QPointF& widgetPosition) const
{
    return widgetPosition - QPointF(kMargin, kMargin);
}

void ColorWheel::_at(const QPointF& position)
{
    const qreal radius = m_size / 2;
    const QPointF v = position - QPointF(radius, radius);
    double angle = std::atan2(v.y(), v.x()) * 180.0 / std::numbers::pi;
    if (angle < 0)
        angle += 360;
    const double d = radius > 0 ? std::clamp(std::hypot(v.x(), v.y()) / radius, 0.0, 1.0) : 0.0;
    const int hue = roundInt(angle / 360 * 254);
    const int sat = roundInt(d * 254);
    if (m_onChanged)
        m_onChanged(hue, sat);
}

QPointF ColorWheel::thumbCenter() const
{
    const qreal radius = m_size / 2;
    const double theta = m_hue / 254.0 * 2 * std::numbers::pi;
    // A saturation beyond the scale stays on the edge, where the thumb still shows.
    const double reach = fraction254(m_sat) * radius;
    return QPointF(radius + std::cos(theta) * reach, radius + std::sin(theta) * reach);
}

QColor ColorWheel::thumbColor() const
{
    const double degrees = m_hue / 254.0 * 360.0;
    const double h = std::fmod(std::fmod(degrees, 360.0) + 360.0, 360.0) / 360.0;
    return QColor::fromHsvF(static_cast<float>(h), static_cast<float>(fraction254(m_sat)), 1.0f).toRgb();
}

QString ColorWheel::accessibleValue() const
{
    return QString::number(roundInt(m_hue / 254.0 * 360)) + QStringLiteral("°, ")
        + QString::number(roundInt(m_sat * 100 / 254.0)) + QLatin1Char('%');
}

void ColorWheel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const qreal dpr = devicePixelRatioF();
    const QSize pixels(static_cast<int>(std::ceil(m_size * dpr)), static_cast<int>(std::ceil(m_size * dpr)));
    if (m_disc.isNull() || m_disc.size() != pixels || m_disc.devicePixelRatio() != dpr) {
        m_disc = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_disc.setDevicePixelRatio(dpr);
        m_disc.fill(Qt::transparent);
        QPainter dp(&m_disc);
        m_painter.paint(dp, QSizeF(m_size, m_size));
    }
    p.drawImage(QPointF(kMargin, kMargin), m_disc);

    const QPointF c = thumbCenter() + QPointF(kMargin, kMargin);
    const QImage& shadow = thumbShadow(dpr);
    const QSizeF shadowSize = QSizeF(shadow.size()) / dpr;
    p.drawImage(QPointF(c.x() - shadowSize.width() / 2, c.y() + kShadowDown - shadowSize.height() / 2), shadow);

    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const qreal outer = kThumb / 2.0;
    p.setBrush(Qt::white);
    p.drawEllipse(c, outer, outer);
    p.setBrush(thumbColor());
    p.drawEllipse(c, outer - kThumbBorder, outer - kThumbBorder);
}

bool ColorWheel::event(QEvent* event)
{
    if (m_pressed && ui::endsPressWithoutRelease(event)) {
        m_pressed = false;
        if (std::exchange(m_dragging, false) && m_onChangeEnd) {
            const OnChangeEnd end = m_onChangeEnd;
            end();
        }
        if (event->type() == QEvent::MouseMove)
            return true;
    }
    return QWidget::event(event);
}

void ColorWheel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressed = true;
    m_dragging = false;
    m_pressAt = event->position();
    // A move with the button up ends the press (its release went elsewhere);
    // Qt delivers such moves only to a widget that tracks the mouse.
    setMouseTracking(true);
    event->accept();
}

void ColorWheel::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed)
        return QWidget::mouseMoveEvent(event);
    const QPointF delta = event->position() - m_pressAt;
    // The drag starts where the pointer is once it has left the slop.
    if (!m_dragging && std::hypot(delta.x(), delta.y()) <= kDragSlop)
        return;
    m_dragging = true;
    _at(toDisc(event->position()));
}

void ColorWheel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return QWidget::mouseReleaseEvent(event);
    m_pressed = false;
    const bool tap = !std::exchange(m_dragging, false);
    // The owner may rebuild its view in a callback; this wheel may not outlive it.
    QPointer<ColorWheel> self(this);
    const OnChangeEnd end = m_onChangeEnd;
    if (tap) {
        ui::haptics::selectionClick();
        _at(toDisc(event->position()));
    }
    if (self && end)
        end();
}

} // namespace lumavex
