/*
 * Turns a one-shot Clock timer into an awaitable that suspends even for a zero delay.
 */
#include "app/shared/clock_sleep.h"

#include <QTimer>

#include <coroutine>
#include <memory>

namespace lumavex {

QCoro::Task<> sleepOn(Clock& clock, std::chrono::milliseconds delay)
{
    struct Wait {
        Clock& clock;
        std::chrono::milliseconds delay;
        std::unique_ptr<ClockTimer> timer;
        bool await_ready() const { return false; }
        void await_suspend(std::coroutine_handle<> waiter)
        {
            // Resuming right here would end the Wait, and with it the timer whose callback is
            // still running.
            timer = clock.after(delay, [waiter] { QTimer::singleShot(0, [waiter] { waiter.resume(); }); });
        }
        void await_resume() {}
    };
    co_await Wait{clock, delay, nullptr};
}

} // namespace lumavex
