/*
 * Watches one widget through an event filter and turns a held left button or a context-menu event
 * into a long press. A left press starts a single-shot timer; moving too far, releasing or hiding
 * the widget stops it. Both the timeout and the context menu end in fire(), which emits the signal
 * first and then runs the handler, if there is one.
 */
#include "app/ui/long_press.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QWidget>

#include "app/ui/motion.h"

namespace lumavex::ui {

namespace {
constexpr int kSlop = 8; // pixels the pointer may wander while held
}

LongPress* LongPress::attach(QWidget* widget, std::function<void()> handler)
{
    return new LongPress(widget, std::move(handler));
}

LongPress::LongPress(QWidget* widget, std::function<void()> handler)
    : QObject(widget),
      m_widget(widget),
      m_handler(std::move(handler))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &LongPress::fire);
    widget->installEventFilter(this);
    widget->setContextMenuPolicy(Qt::DefaultContextMenu);
}

void LongPress::fire()
{
    m_fired = true;
    // A button released after a long press must not click as well.
    if (auto* button = qobject_cast<QAbstractButton*>(m_widget))
        button->setDown(false);
    emit longPressed();
    if (m_handler)
        m_handler();
}

bool LongPress::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_widget)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton) {
            m_fired = false;
            m_start = e->position().toPoint();
            m_timer.start(timing::longPress);
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        // The distance is the sum of both axes from the press point: 5 across and 3 down is 8 and
        // still holds, 5 and 4 is 9 and cancels.
        if (m_timer.isActive() && (e->position().toPoint() - m_start).manhattanLength() > kSlop)
            m_timer.stop();
        break;
    }
    case QEvent::MouseButtonRelease: m_timer.stop(); break;
    case QEvent::ContextMenu:
        // Stopped so that a left button still held does not fire a second time.
        m_timer.stop();
        m_fired = false;
        fire();
        // Consumed, so the widget does not handle the context menu itself.
        return true;
    case QEvent::Hide: m_timer.stop(); break;
    default: break;
    }
    return false;
}

} // namespace lumavex::ui
