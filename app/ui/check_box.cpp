/*
 * Paints a check box and its optional label on a checkable QAbstractButton, which keeps the ticked
 * state that paintEvent reads. Size and painting share one layout: a square target at the left
 * edge with the box centred in it, and the label in the width that remains.
 */
#include "app/ui/check_box.h"

#include <QKeySequence>
#include <QPainter>

#include "app/ui/accessible.h"
#include "app/ui/icons.h"
#include "app/ui/metrics.h"
#include "app/ui/paint.h"
#include "app/ui/theme.h"
#include "app/ui/typography.h"

namespace lumavex::ui {

namespace {
// The box sits (40 - 18) / 2 = 11 in from the edges of its target.
constexpr int kBox = 18;
constexpr int kTarget = 40;
} // namespace

CheckBox::CheckBox(const QString& text, QWidget* parent) : QAbstractButton(parent)
{
    // setText derives a shortcut from an "&" in the text, so it has to run before the shortcut is
    // cleared.
    setText(text);
    // The text is a name shown as it is (a controller's "R&B", a device's
    // label): an "&" in it makes no keyboard shortcut.
    setShortcut(QKeySequence());
    setCheckable(true);
    setFont(ui::font(TextStyle::bodyLarge));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    followTheme(this);
    installAccessible();
}

QSize CheckBox::sizeHint() const
{
    // The 8 covers the gap of 4 before the label and 4 to spare: a text 50 wide asks for 98 in
    // all, and painting leaves it 98 - 44 = 54.
    const int textW = text().isEmpty() ? 0 : fontMetrics().horizontalAdvance(text()) + 8;
    return {kTarget + textW, kTarget};
}

void CheckBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const bool on = isChecked();
    const bool enabled = isEnabled();
    const QColor onSurface = Theme::color(Role::onSurface);
    const QRectF target(0, (height() - kTarget) / 2.0, kTarget, kTarget);
    const QRectF box(target.center().x() - kBox / 2.0, target.center().y() - kBox / 2.0, kBox, kBox);

    // The layer is a circle as wide as the target, drawn before the box so that it lies behind it.
    const double layer = stateLayerOpacity(this, isDown());
    if (layer > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(on ? Theme::color(Role::primary) : onSurface, layer));
        p.drawEllipse(target);
    }
    if (on) {
        const QColor fill = enabled ? Theme::color(Role::primary) : withAlpha(onSurface, metrics::disabledContent);
        fillRounded(p, box, 2, fill);
        Icons::draw(p, box, QStringLiteral("check"),
                    enabled ? Theme::color(Role::onPrimary) : Theme::color(Role::surface), 16);
    } else {
        strokeRounded(p, box, 2,
                      enabled ? Theme::color(Role::onSurfaceVariant) : withAlpha(onSurface, metrics::disabledContent),
                      2);
    }
    if (!text().isEmpty()) {
        p.setPen(enabled ? onSurface : withAlpha(onSurface, metrics::disabledContent));
        p.setFont(font());
        // In a widget narrower than its hint the label ends in an ellipsis instead of being cut
        // off.
        p.drawText(QRectF(kTarget + 4, 0, width() - kTarget - 4, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   fontMetrics().elidedText(text(), Qt::ElideRight, width() - kTarget - 4));
    }
}

} // namespace lumavex::ui
