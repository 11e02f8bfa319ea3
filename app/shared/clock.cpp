/*
 * Puts Qt and the steady clock behind the Clock interface. every() and after() build the same
 * handle around a heap-allocated QTimer and differ only in the single-shot flag. Destroying the
 * handle stops the timer, so a caller has to keep the returned pointer for as long as it wants
 * calls.
 */
#include "app/shared/clock.h"

#include <QPointer>
#include <QTimer>

namespace lumavex {

namespace {

class QtClockTimer : public ClockTimer {
public:
    QtClockTimer(std::chrono::milliseconds interval, bool once, std::function<void()> fire) : m_timer(new QTimer)
    {
        m_timer->setSingleShot(once);
        m_timer->setTimerType(Qt::PreciseTimer);
        // The connection owns the callback, so a handle dropped from inside it does not destroy
        // the running function; that goes with the timer, on its deferred deletion.
        QObject::connect(m_timer, &QTimer::timeout, [fire = std::move(fire)] { fire(); });
        m_timer->start(interval);
    }
    ~QtClockTimer() override
    {
        // Deleted later: the handle may go from inside the timer's own signal.
        if (m_timer) {
            m_timer->stop();
            m_timer->deleteLater();
        }
    }

private:
    QPointer<QTimer> m_timer;
};

class SystemClock : public Clock {
public:
    std::chrono::milliseconds now() const override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    }
    std::unique_ptr<ClockTimer> every(std::chrono::milliseconds interval, std::function<void()> tick) override
    {
        return std::make_unique<QtClockTimer>(interval, false, std::move(tick));
    }
    std::unique_ptr<ClockTimer> after(std::chrono::milliseconds delay, std::function<void()> done) override
    {
        return std::make_unique<QtClockTimer>(delay, true, std::move(done));
    }
};

} // namespace

QDateTime Clock::localTime() const
{
    return QDateTime::currentDateTime();
}

Clock& Clock::system()
{
    static SystemClock clock;
    return clock;
}

} // namespace lumavex
