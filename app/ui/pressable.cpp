/*
 * Turns mouse, keyboard and programmatic presses into clicked(). A left press sets m_pressed, and
 * a release inside the widget emits the signal; the keys and press() emit it without that flag.
 * All of these paths require m_clickable, which starts false.
 */
#include "app/ui/pressable.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "app/ui/accessible.h"
#include "app/ui/long_press.h"

#include <QAccessible>

namespace lumavex::ui {

Pressable::Pressable(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_Hover);
    installAccessible();
}

void Pressable::press()
{
    if (m_clickable && isEnabled())
        emit clicked();
}

void Pressable::setSelected(bool selected)
{
    // The dynamic property is the only store for this state; an unchanged value sends no
    // accessibility event.
    if (property("selected") == QVariant(selected))
        return;
    setProperty("selected", selected);
    if (QAccessible::isActive()) {
        QAccessible::State changed;
        // These flags name which states changed, not their new values.
        changed.checked = changed.selected = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
}

std::optional<bool> Pressable::chosenState() const
{
    for (const char* name : {"selected", "current"}) {
        const QVariant v = property(name);
        // A property set to false is still valid and answers false; only an unset one passes to
        // the next name.
        if (v.isValid())
            return v.toBool();
    }
    return std::nullopt;
}

void Pressable::setClickable(bool clickable)
{
    m_clickable = clickable;
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(clickable ? Qt::StrongFocus : Qt::NoFocus);
    update();
}

void Pressable::mousePressEvent(QMouseEvent* event)
{
    if (!m_clickable || event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressed = true;
    update();
}

void Pressable::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_clickable || event->button() != Qt::LeftButton || !m_pressed)
        return QWidget::mouseReleaseEvent(event);
    m_pressed = false;
    update();
    // Direct children only, so a long press attached to a nested widget does not swallow this
    // one's click.
    const auto* lp = findChild<LongPress*>(QString(), Qt::FindDirectChildrenOnly);
    if (rect().contains(event->position().toPoint()) && !(lp && lp->fired()))
        emit clicked();
}

void Pressable::keyPressEvent(QKeyEvent* event)
{
    if (m_clickable
        && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        emit clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Pressable::enterEvent(QEnterEvent* event)
{
    update();
    QWidget::enterEvent(event);
}

void Pressable::leaveEvent(QEvent* event)
{
    // Leaving cancels the press: a later release finds m_pressed false and emits nothing.
    m_pressed = false;
    update();
    QWidget::leaveEvent(event);
}

} // namespace lumavex::ui
