/*
 * Delivers timed frames to a widget's callback from a clock that tickers share by default.
 * Starting a ticker notes the clock's time, connects to its frame signal and attaches; stopping
 * disconnects and detaches. Those calls must stay paired, because the display clock's timer runs
 * only while its listener count is above zero.
 */
#include "app/ui/frame_ticker.h"

#include <QRegion>
#include <QWidget>

namespace lumavex::ui {

namespace {
// Turns null by itself when the clock it points to is destroyed, and shared() then falls back to
// the display clock.
QPointer<FrameClock> g_override;
} // namespace

FrameClock* FrameClock::shared()
{
    if (g_override)
        return g_override;
    static auto* display = new DisplayFrameClock;
    return display;
}

void FrameClock::setShared(FrameClock* clock)
{
    g_override = clock;
}

DisplayFrameClock::DisplayFrameClock(QObject* parent) : FrameClock(parent)
{
    m_clock.start();
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kFrameMs);
    connect(&m_timer, &QTimer::timeout, this, &FrameClock::frame);
}

std::int64_t DisplayFrameClock::nowUs() const
{
    return m_clock.nsecsElapsed() / 1000;
}

void DisplayFrameClock::attach()
{
    if (m_listeners++ == 0)
        m_timer.start();
}

void DisplayFrameClock::detach()
{
    if (m_listeners > 0 && --m_listeners == 0)
        m_timer.stop();
}

// The clock is picked here once, so a later setShared() does not move an existing ticker.
FrameTicker::FrameTicker(QWidget* view, Tick onTick, FrameClock* clock)
    : QObject(view),
      m_view(view),
      m_onTick(std::move(onTick)),
      m_clock(clock ? clock : FrameClock::shared())
{
}

FrameTicker::~FrameTicker()
{
    stop();
}

void FrameTicker::start()
{
    // Returning early while active keeps the first start time and avoids a second connection and
    // attach.
    if (m_active || !m_clock)
        return;
    m_active = true;
    m_start = m_clock->nowUs();
    connect(m_clock, &FrameClock::frame, this, &FrameTicker::onFrame);
    m_clock->attach();
}

void FrameTicker::stop()
{
    if (!m_active)
        return;
    m_active = false;
    if (m_clock) {
        disconnect(m_clock, &FrameClock::frame, this, &FrameTicker::onFrame);
        m_clock->detach();
    }
}

std::int64_t FrameTicker::elapsedUs() const
{
    return m_active && m_clock ? m_clock->nowUs() - m_start : 0;
}

bool FrameTicker::viewSeen() const
{
    return m_view && m_view->isVisible() && !m_view->visibleRegion().isEmpty();
}

void FrameTicker::onFrame()
{
    if (!m_active || !viewSeen())
        return;
    m_onTick(elapsedUs());
}

} // namespace lumavex::ui
