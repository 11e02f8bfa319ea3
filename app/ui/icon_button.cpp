/*
 * Draws a round icon button whose colours follow its kind, its checked state and whether it is
 * enabled. The setters for kind, icon and colour store a value and ask for a repaint, and
 * paintEvent() works out the colours afresh from the theme. It paints from the bottom up:
 * container, outline, state layer, icon.
 */
#include "app/ui/icon_button.h"

#include <QAccessible>
#include <QPainter>

#include "app/ui/accessible.h"

#include "app/ui/icons.h"
#include "app/ui/metrics.h"
#include "app/ui/paint.h"
#include "app/ui/theme.h"

namespace lumavex::ui {

IconButton::IconButton(const QString& iconName, const QString& tooltip, Kind kind, QWidget* parent)
    : QAbstractButton(parent),
      m_kind(kind),
      m_icon(iconName)
{
    setToolTip(tooltip);
    // The button has no text of its own, so the tooltip also serves as its name for assistive
    // technology.
    setAccessibleName(tooltip);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    followTheme(this);
    installAccessible();
}

void IconButton::setOnState(std::optional<bool> on)
{
    // An empty state and false compare as different, so going from no state to off is announced
    // too.
    if (on == m_on)
        return;
    m_on = on;
    if (QAccessible::isActive()) {
        QAccessible::State changed;
        // This flag says which state changed, not its new value, so it is true for a switch to off
        // as well.
        changed.checked = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
}

void IconButton::setKind(Kind kind)
{
    m_kind = kind;
    update();
}

void IconButton::setIconName(const QString& name)
{
    m_icon = name;
    update();
}

void IconButton::setIconColor(const QColor& color)
{
    m_iconColor = color;
    update();
}

QSize IconButton::sizeHint() const
{
    return {metrics::iconButtonSize, metrics::iconButtonSize};
}

void IconButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = metrics::iconButtonSize;
    // Centres the circle in whatever space the widget has; extra room becomes an even border
    // around it.
    const QRectF r(QPointF((width() - s) / 2.0, (height() - s) / 2.0), QSizeF(s, s));
    const bool toggled = isCheckable() && isChecked();
    // Both flags are false for a button that is not checkable, so Filled and Tonal then take the
    // same colours as when checked.
    const bool untoggled = isCheckable() && !isChecked();

    QColor container = Qt::transparent;
    QColor content = Theme::color(Role::onSurfaceVariant);
    bool outline = false;
    switch (m_kind) {
    case Kind::Standard:
        if (toggled)
            content = Theme::color(Role::primary);
        break;
    case Kind::Filled:
        container = untoggled ? Theme::color(Role::surfaceContainerHighest) : Theme::color(Role::primary);
        content = untoggled ? Theme::color(Role::primary) : Theme::color(Role::onPrimary);
        break;
    case Kind::Tonal:
        container = untoggled ? Theme::color(Role::surfaceContainerHighest) : Theme::color(Role::secondaryContainer);
        content = untoggled ? Theme::color(Role::onSurfaceVariant) : Theme::color(Role::onSecondaryContainer);
        break;
    case Kind::Outlined:
        if (toggled) {
            container = Theme::color(Role::inverseSurface);
            content = Theme::color(Role::inverseOnSurface);
        } else {
            outline = true;
        }
        break;
    }
    // Must follow the switch to override the kind's colour, and precede the disabled step, which
    // replaces it in turn.
    if (m_iconColor.isValid())
        content = m_iconColor;
    const bool enabled = isEnabled();
    // A container with alpha 0, as in the Standard kind, stays unfilled when disabled; only
    // visible ones turn grey.
    if (!enabled) {
        const QColor on = Theme::color(Role::onSurface);
        if (container.alpha())
            container = withAlpha(on, metrics::disabledContainer);
        content = withAlpha(on, metrics::disabledContent);
    }
    fillRounded(p, r, s / 2, container);
    if (outline)
        strokeRounded(p, r, s / 2,
                      enabled ? Theme::color(Role::outline)
                              : withAlpha(Theme::color(Role::onSurface), metrics::disabledContainer));
    // Tinted with the content colour and painted before the icon, which therefore stays on top.
    const double layer = stateLayerOpacity(this, isDown());
    if (layer > 0)
        fillRounded(p, r, s / 2, withAlpha(content, layer));
    Icons::draw(p, r, m_icon, content, metrics::iconSize);
}

} // namespace lumavex::ui
