#include "app/home/after_first_paint.h"

#include <QEvent>
#include <QWidget>

namespace lumavex {

void AfterFirstPaint::watch(QWidget* window)
{
    setParent(window);
    window->installEventFilter(this);
    m_late.setSingleShot(true);
    connect(&m_late, &QTimer::timeout, this, &AfterFirstPaint::run);
    m_late.start(kAtLatest);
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
    if (event->type() == QEvent::Paint && !m_queued && watched->isWidgetType()
        && static_cast<QWidget*>(watched)->isVisible()) {
        m_queued = true;
        watched->removeEventFilter(this);
        // The frame is flushed to the screen before a queued call runs.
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
    for (auto& work : std::exchange(m_work, {}))
        work();
}

} // namespace lumavex
