/*
 * Sizes and paints a chip on top of QAbstractButton, whose checked state serves as the selection.
 * The kind decides whether the chip can be checked and whether it reserves room for an icon;
 * leadingIcon() then says what goes into that room. sizeHint and paintEvent must agree on when the
 * room exists, or the text would not fit the width asked for.
 */
#include "app/ui/chip.h"

#include <QPainter>

#include "app/ui/accessible.h"
#include "app/ui/icons.h"
#include "app/ui/metrics.h"
#include "app/ui/paint.h"
#include "app/ui/theme.h"
#include "app/ui/typography.h"

namespace lumavex::ui {

namespace {
constexpr int kSide = 16;
constexpr int kIconSide = 8;
constexpr int kIconGap = 8;
} // namespace

Chip::Chip(const QString& text, Kind kind, QWidget* parent) : QAbstractButton(parent), m_kind(kind)
{
    setText(text);
    // An action chip is not checkable, so setSelected(true) leaves it unselected.
    setCheckable(kind != Kind::Action);
    setFont(ui::font(TextStyle::labelLarge));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    followTheme(this);
    installAccessible();
}

void Chip::setIconName(const QString& name)
{
    m_icon = name;
    updateGeometry();
    update();
}

// The check mark takes the place of a filter chip's own icon while it is ticked; the stored name
// stays and returns when it is unticked.
QString Chip::leadingIcon() const
{
    if (m_kind == Kind::Filter && isChecked())
        return QStringLiteral("check");
    return m_icon;
}

QSize Chip::sizeHint() const
{
    const int textW = fontMetrics().horizontalAdvance(text());
    // Room for an icon always, so a filter chip keeps its width when ticked.
    const bool icon = !m_icon.isEmpty() || m_kind == Kind::Filter;
    // The icon adds exactly its own width: around a text 50 wide, 8 + 8 + 16 and 2 * 16 both come
    // to 32, so the chip is 82 wide plus the icon, if there is one.
    const int w = icon ? kIconSide + metrics::smallIconSize + kIconGap + textW + kSide : 2 * kSide + textW;
    return {w, metrics::chipHeight};
}

void Chip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF r =
        QRectF(rect()).adjusted(0, (height() - metrics::chipHeight) / 2.0, 0, -(height() - metrics::chipHeight) / 2.0);
    const qreal radius = metrics::cornerSmall;
    const bool selected = isChecked() && m_kind != Kind::Action;
    const bool enabled = isEnabled();
    const QColor onSurface = Theme::color(Role::onSurface);

    QColor label = selected ? Theme::color(Role::onSecondaryContainer) : Theme::color(Role::onSurfaceVariant);
    QColor iconColor = selected ? Theme::color(Role::onSecondaryContainer) : Theme::color(Role::primary);
    // Disabled colours replace the selected ones too; selection then shows only by a fill instead
    // of an outline, and by the check mark of a filter chip.
    if (!enabled) {
        label = withAlpha(onSurface, metrics::disabledContent);
        iconColor = label;
    }
    if (selected) {
        fillRounded(p, r, radius,
                    enabled ? Theme::color(Role::secondaryContainer)
                            : withAlpha(onSurface, metrics::disabledContainer));
    } else {
        strokeRounded(p, r, radius,
                      enabled ? Theme::color(Role::outline) : withAlpha(onSurface, metrics::disabledContainer));
    }
    const double layer = stateLayerOpacity(this, isDown());
    if (layer > 0)
        fillRounded(p, r, radius, withAlpha(label, layer));

    const QString icon = leadingIcon();
    qreal x = r.left() + kSide;
    // Tests for the reserved room, as sizeHint does, and not for an icon to draw: an unticked
    // filter chip without an icon leaves the space empty, so its text does not move when it is
    // ticked.
    if (!m_icon.isEmpty() || m_kind == Kind::Filter) {
        x = r.left() + kIconSide;
        if (!icon.isEmpty())
            Icons::draw(p,
                        QRectF(x, r.center().y() - metrics::smallIconSize / 2.0, metrics::smallIconSize,
                               metrics::smallIconSize),
                        icon, iconColor, metrics::smallIconSize);
        x += metrics::smallIconSize + kIconGap;
    }
    p.setPen(label);
    p.setFont(font());
    p.drawText(QRectF(x, r.top(), r.right() - x, r.height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

} // namespace lumavex::ui
