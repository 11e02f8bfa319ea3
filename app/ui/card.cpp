/*
 * Paints a rounded surface behind a column layout that holds the card's content. fill() chooses
 * the colour from the kind, role and tint, and paintEvent draws that fill, then the outline, then
 * the state layer of a clickable card.
 */
#include "app/ui/card.h"

#include <QPainter>

#include "app/ui/metrics.h"
#include "app/ui/paint.h"

namespace lumavex::ui {

Card::Card(Kind kind, QWidget* parent) : Pressable(parent), m_kind(kind), m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(metrics::cardPadding, metrics::cardPadding, metrics::cardPadding,
                                 metrics::cardPadding);
    m_column->setSpacing(metrics::gapSmall);
    followTheme(this);
}

void Card::setPadding(int padding)
{
    m_column->setContentsMargins(padding, padding, padding, padding);
}

void Card::setRole(Role role)
{
    m_role = role;
    // fill() prefers a valid tint to the role, so the new role would not show while an old tint
    // remained.
    m_tint = QColor();
    update();
}

void Card::setTint(const QColor& color)
{
    m_tint = color;
    update();
}

QColor Card::fill() const
{
    // An outlined card ignores its role, but a valid tint still fills it.
    if (m_kind == Kind::Outlined && !m_tint.isValid())
        return Theme::color(Role::surface);
    return m_tint.isValid() ? m_tint : Theme::color(m_role);
}

void Card::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRectF r = rect();
    fillRounded(p, r, metrics::cornerMedium, fill());
    if (m_kind == Kind::Outlined)
        strokeRounded(p, r, metrics::cornerMedium, Theme::color(Role::outlineVariant));
    if (isClickable()) {
        const double layer = stateLayerOpacity(this, pressed());
        if (layer > 0)
            fillRounded(p, r, metrics::cornerMedium, withAlpha(Theme::color(Role::onSurface), layer));
    }
}

} // namespace lumavex::ui
