#include "app/ui/card.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "app/ui/long_press.h"
#include "app/ui/metrics.h"
#include "app/ui/paint.h"

namespace lumavex::ui {

Card::Card(Kind kind, QWidget* parent) : QWidget(parent), m_kind(kind), m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(metrics::cardPadding, metrics::cardPadding, metrics::cardPadding,
                                 metrics::cardPadding);
    m_column->setSpacing(metrics::gapSmall);
    setAttribute(Qt::WA_Hover);
    followTheme(this);
}

void Card::setPadding(int padding)
{
    m_column->setContentsMargins(padding, padding, padding, padding);
}

void Card::setRole(Role role)
{
    m_role = role;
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
    if (m_kind == Kind::Outlined && !m_tint.isValid())
        return Theme::color(Role::surface);
    return m_tint.isValid() ? m_tint : Theme::color(m_role);
}

void Card::setClickable(bool clickable)
{
    m_clickable = clickable;
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(clickable ? Qt::StrongFocus : Qt::NoFocus);
    update();
}

void Card::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRectF r = rect();
    fillRounded(p, r, metrics::cornerMedium, fill());
    if (m_kind == Kind::Outlined)
        strokeRounded(p, r, metrics::cornerMedium, Theme::color(Role::outlineVariant));
    if (m_clickable) {
        const double layer = stateLayerOpacity(this, m_pressed);
        if (layer > 0)
            fillRounded(p, r, metrics::cornerMedium, withAlpha(Theme::color(Role::onSurface), layer));
    }
}

void Card::mousePressEvent(QMouseEvent* event)
{
    if (!m_clickable || event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressed = true;
    update();
}

void Card::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_clickable || event->button() != Qt::LeftButton || !m_pressed)
        return QWidget::mouseReleaseEvent(event);
    m_pressed = false;
    update();
    const auto* lp = findChild<LongPress*>(QString(), Qt::FindDirectChildrenOnly);
    if (rect().contains(event->position().toPoint()) && !(lp && lp->fired()))
        emit clicked();
}

void Card::keyPressEvent(QKeyEvent* event)
{
    if (m_clickable
        && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        emit clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Card::enterEvent(QEnterEvent* event)
{
    update();
    QWidget::enterEvent(event);
}

void Card::leaveEvent(QEvent* event)
{
    m_pressed = false;
    update();
    QWidget::leaveEvent(event);
}

} // namespace lumavex::ui
