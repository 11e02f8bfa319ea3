#include "app/home/after_first_paint.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace lumavex {

void AfterFirstPaint::watch(QWidget* view, std::chrono::milliseconds atLatest)
{
    setParent(view);
    m_view = view;
    // The paint may go to any widget in the view, so the application's
    // events are looked at, until the first paint only.
    qApp->installEventFilter(this);
    m_late.setSingleShot(true);
    connect(&m_late, &QTimer::timeout, this, &AfterFirstPaint::run);
    m_late.start(atLatest);
}

void AfterFirstPaint::add(std::function<void()> work)
{
    if (m_done)
        work();
    else
        m_work.push_back(std::move(work));
}

bool AfterFirstPaint::eventFilter(QObject* watched, QEvent* event)
{
    // A hidden widget is painted only when something renders it into a
    // picture of its own.
    if (event->type() != QEvent::Paint || m_queued || !watched->isWidgetType() || !m_view)
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->isVisible() && (widget == m_view || m_view->isAncestorOf(widget))) {
        m_queued = true;
        qApp->removeEventFilter(this);
        // The whole frame is painted and flushed to the screen before a
        // queued call runs.
        QTimer::singleShot(0, this, &AfterFirstPaint::run);
    }
    return false;
}

void AfterFirstPaint::run()
{
    if (m_done)
        return;
    m_done = true;
    m_late.stop();
    qApp->removeEventFilter(this);
    for (auto& work : std::exchange(m_work, {}))
        work();
}

} // namespace lumavex
