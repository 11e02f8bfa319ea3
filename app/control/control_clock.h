#pragma once
// The clock the control page's timing runs on: its poll, its send timer and
// the time that holds the polls back after a change. A seam, so that tests
// drive 80 ms, 1500 ms and 3 s without waiting for them.
//
// `now` is monotonic (it does not follow changes of the wall clock), so a
// clock set back cannot hold the polls for as long as it was set back.

#include <chrono>
#include <functional>
#include <memory>

namespace lumavex {

// A timer started on a ControlClock; dropping it cancels it. It may be
// dropped from inside its own callback.
class ControlTimer {
public:
    virtual ~ControlTimer() = default;
};

class ControlClock {
public:
    virtual ~ControlClock() = default;
    // The current time, on a monotonic scale of its own.
    virtual std::chrono::milliseconds now() const = 0;
    // Calls `tick` every `interval` until the timer goes.
    virtual std::unique_ptr<ControlTimer> every(std::chrono::milliseconds interval, std::function<void()> tick) = 0;
    // Calls `done` once after `delay`, unless the timer goes first.
    virtual std::unique_ptr<ControlTimer> after(std::chrono::milliseconds delay, std::function<void()> done) = 0;

    // Qt's timers on the UI thread and the steady clock.
    static ControlClock& system();
};

} // namespace lumavex
