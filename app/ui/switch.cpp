/*
 * Paints a two-state switch and animates its thumb. Checked state and clicks come from
 * QAbstractButton; m_pos alone says where the thumb is drawn, from 0 (off) to 1 (on). A state set
 * by code puts m_pos at its end at once, while a click runs m_slide, which feeds m_pos step by
 * step. Colours and thumb size follow the checked and pressed state without blending.
 */
#include "app/ui/switch.h"

#include <QPainter>

#include "app/ui/accessible.h"
#include "app/ui/metrics.h"
#include "app/ui/motion.h"
#include "app/ui/paint.h"
#include "app/ui/theme.h"

namespace lumavex::ui {

Switch::Switch(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Makes Qt repaint on enter and leave, which the hover layer in paintEvent relies on.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_slide.setEasingCurve(standardEasing());
    connect(&m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_pos = v.toDouble();
        update();
    });
    followTheme(this);
    installAccessible();
}

QSize Switch::sizeHint() const
{
    // The height is that of an icon button, not of the track, so paintEvent centres the track in
    // it.
    return {metrics::switchTrackWidth, metrics::iconButtonSize};
}

void Switch::checkStateSet()
{
    // Set from the screen's state: jump, no slide.
    m_slide.stop();
    m_pos = isChecked() ? 1 : 0;
    update();
}

void Switch::nextCheckState()
{
    // Read before the state flips, so the slide starts where the thumb was drawn.
    const double from = m_pos;
    QAbstractButton::nextCheckState(); // jumps through checkStateSet
    m_slide.setStartValue(from);
    m_slide.setEndValue(isChecked() ? 1.0 : 0.0);
    m_slide.setDuration(static_cast<int>(timing::stateChange.count()));
    m_slide.start();
}

void Switch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked();
    const bool enabled = isEnabled();
    const QColor onSurface = Theme::color(Role::onSurface);
    const QRectF track(
        QPointF((width() - metrics::switchTrackWidth) / 2.0, (height() - metrics::switchTrackHeight) / 2.0),
        QSizeF(metrics::switchTrackWidth, metrics::switchTrackHeight));
    const qreal radius = track.height() / 2;

    QColor trackColor, thumbColor, border;
    if (on) {
        trackColor = enabled ? Theme::color(Role::primary) : withAlpha(onSurface, metrics::disabledContainer);
        thumbColor = enabled ? Theme::color(Role::onPrimary) : Theme::color(Role::surface);
        if (enabled && isDown())
            thumbColor = Theme::color(Role::primaryContainer);
    } else {
        trackColor = enabled ? Theme::color(Role::surfaceContainerHighest)
                             : withAlpha(Theme::color(Role::surfaceContainerHighest), metrics::disabledContainer);
        thumbColor = enabled ? Theme::color(Role::outline) : withAlpha(onSurface, metrics::disabledContent);
        if (enabled && isDown())
            thumbColor = Theme::color(Role::onSurfaceVariant);
        border = enabled ? Theme::color(Role::outline) : withAlpha(onSurface, metrics::disabledContainer);
    }
    fillRounded(p, track, radius, trackColor);
    // The border stays an invalid colour while the switch is on, so just the off track gets an
    // outline.
    if (border.isValid())
        strokeRounded(p, track, radius, border, 2);

    qreal d = on ? metrics::switchThumbOn : metrics::switchThumbOff;
    if (isDown() && enabled)
        d = metrics::switchThumbPressed;
    // The thumb's centre runs between the two end positions of a 24 thumb.
    const qreal inset = radius;
    // With a 52 x 32 track the inset is 16 and the travel 52 - 32 = 20, so the centre goes from 16
    // to 36 and sits at 26 when m_pos is 0.5.
    const qreal cx = track.left() + inset + (track.width() - 2 * inset) * m_pos;
    const QPointF c(cx, track.center().y());
    const double layer = stateLayerOpacity(this, isDown());
    if (layer > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(on ? Theme::color(Role::primary) : onSurface, layer));
        p.drawEllipse(c, 20, 20);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(thumbColor);
    // d is a diameter, while drawEllipse takes radii.
    p.drawEllipse(c, d / 2, d / 2);
}

} // namespace lumavex::ui
