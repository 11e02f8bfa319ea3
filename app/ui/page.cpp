#include "app/ui/page.h"

#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "app/ui/app_bar.h"
#include "app/ui/navigator.h"
#include "app/ui/theme.h"

namespace lumavex::ui {

Page::Page(QWidget* parent) : QWidget(parent), m_appBar(new AppBar(this)), m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_column->addWidget(m_appBar);
    setFocusPolicy(Qt::ClickFocus);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
}

Page::~Page()
{
    // Whoever waits for this page learns that it answered nothing.
    m_answer.give();
}

void Page::setTitle(const QString& title)
{
    m_appBar->setTitle(title);
}

void Page::setBody(QWidget* body, Scroll scroll)
{
    if (m_scroll) {
        delete m_scroll; // deletes the old body with it
        m_scroll = nullptr;
    } else {
        delete m_body;
    }
    m_body = body;
    if (!body)
        return;
    if (scroll == Scroll::Vertical) {
        m_scroll = new QScrollArea(this);
        // No focus stop of its own: the page holds the focus and scrolls
        // it by its keys (keyPressEvent), its controls are reached by Tab.
        m_scroll->setFocusPolicy(Qt::NoFocus);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setWidgetResizable(true);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->viewport()->setAutoFillBackground(false);
        m_scroll->setWidget(body);
        body->setAutoFillBackground(false);
        m_column->addWidget(m_scroll, 1);
    } else {
        m_column->addWidget(body, 1);
    }
}

Navigator* Page::navigator() const
{
    return Navigator::of(this);
}

void Page::pop(const QVariant& answer)
{
    if (auto* nav = navigator()) {
        nav->pop(this, answer);
        return;
    }
    // Not in a navigator (a test's page): close it all the same.
    dispose();
    m_answer.give(answer);
    deleteLater();
}

void Page::keyPressEvent(QKeyEvent* event)
{
    // The page's own scrolling body, or the first one of a body that
    // scrolls by itself.
    QScrollArea* area = m_scroll;
    if (!area && m_body)
        area =
            qobject_cast<QScrollArea*>(m_body) ? static_cast<QScrollArea*>(m_body) : m_body->findChild<QScrollArea*>();
    QScrollBar* bar = area ? area->verticalScrollBar() : nullptr;
    if (bar) {
        switch (event->key()) {
        case Qt::Key_PageUp: bar->triggerAction(QAbstractSlider::SliderPageStepSub); return;
        case Qt::Key_PageDown: bar->triggerAction(QAbstractSlider::SliderPageStepAdd); return;
        case Qt::Key_Up: bar->triggerAction(QAbstractSlider::SliderSingleStepSub); return;
        case Qt::Key_Down: bar->triggerAction(QAbstractSlider::SliderSingleStepAdd); return;
        case Qt::Key_Home: bar->triggerAction(QAbstractSlider::SliderToMinimum); return;
        case Qt::Key_End: bar->triggerAction(QAbstractSlider::SliderToMaximum); return;
        default: break;
        }
    }
    QWidget::keyPressEvent(event);
}

QCoro::Task<bool> Page::mayLeave()
{
    co_return true;
}

void Page::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    onDispose();
    for (auto* timer : findChildren<QTimer*>())
        timer->stop();
    emit disposed();
}

} // namespace lumavex::ui
