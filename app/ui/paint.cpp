/*
 * Mixes colours, draws rounded shapes and works out how strong a widget's state layer should be.
 * An application-wide event filter records the reason of the latest focus-in; hasKeyboardFocus()
 * reads it, and stateLayerOpacity() builds on that answer. The two drawing helpers save and
 * restore the painter, so a caller's pen, brush and render hints survive the call.
 */
#include "app/ui/paint.h"

#include <QApplication>
#include <QFocusEvent>
#include <QWidget>

#include "app/ui/metrics.h"

namespace lumavex::ui {

QColor withAlpha(QColor color, double opacity)
{
    // Scales the alpha the colour already has: 0.5 at opacity 0.5 gives 0.25.
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

QColor blend(const QColor& base, const QColor& overlay, double opacity)
{
    const double a = overlay.alphaF() * opacity;
    // Linear mix per channel: base 0.2, overlay 1.0 and a = 0.1 give 0.28. The result keeps the
    // base's alpha.
    auto ch = [a](double b, double o) { return b + (o - b) * a; };
    return QColor::fromRgbF(static_cast<float>(ch(base.redF(), overlay.redF())),
                            static_cast<float>(ch(base.greenF(), overlay.greenF())),
                            static_cast<float>(ch(base.blueF(), overlay.blueF())), base.alphaF());
}

namespace {

// Remembers how the focus last moved: the focus layer shows only when it
// came by keyboard, as on the web, not after every click.
class FocusReasons : public QObject {
public:
    static FocusReasons& instance()
    {
        static auto* f = new FocusReasons;
        return *f;
    }
    Qt::FocusReason last = Qt::OtherFocusReason;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn)
            last = static_cast<QFocusEvent*>(event)->reason();
        return QObject::eventFilter(watched, event);
    }

private:
    FocusReasons()
    {
        if (qApp)
            qApp->installEventFilter(this);
    }
};

} // namespace

bool hasKeyboardFocus(const QWidget* widget)
{
    const auto reason = FocusReasons::instance().last;
    // The recorded reason belongs to the whole application, so it counts only together with this
    // widget's own focus.
    return widget->hasFocus() && (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason);
}

double stateLayerOpacity(const QWidget* widget, bool pressed)
{
    // The first match wins and layers never add up: a pressed widget under the mouse gets the
    // press opacity alone.
    if (!widget->isEnabled())
        return 0.0;
    if (pressed)
        return metrics::pressOpacity;
    if (hasKeyboardFocus(widget))
        return metrics::focusOpacity;
    if (widget->underMouse())
        return metrics::hoverOpacity;
    return 0.0;
}

void fillRounded(QPainter& p, const QRectF& rect, qreal radius, const QColor& color)
{
    if (color.alpha() == 0)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(rect, radius, radius);
    p.restore();
}

void strokeRounded(QPainter& p, const QRectF& rect, qreal radius, const QColor& color, qreal width)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, width));
    p.setBrush(Qt::NoBrush);
    // The pen straddles its path, so the path moves in by half the width: width 2 and radius 8
    // draw at radius 7, and the outer edge still has radius 8.
    const qreal h = width / 2;
    const QRectF r = rect.adjusted(h, h, -h, -h);
    p.drawRoundedRect(r, std::max<qreal>(0, radius - h), std::max<qreal>(0, radius - h));
    p.restore();
}

} // namespace lumavex::ui
