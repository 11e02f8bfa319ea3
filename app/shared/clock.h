#pragma once
// The clock that pages' and engines' timing runs on: polls, send timers,
// debounces, watchdogs. A seam, so that tests drive seconds and minutes of
// timing without waiting for them (tests/support/manual_clock.h).
//
// `now` is monotonic (it does not follow changes of the wall clock), so a
// clock set back cannot hold the polls for as long as it was set back.
// `localTime` is the wall clock, for what names a calendar day.

#include <QDateTime>

#include <chrono>
#include <functional>
#include <memory>

namespace lumavex {

// A timer started on a Clock; dropping it cancels it. It may be
// dropped from inside its own callback.
class ClockTimer {
public:
    virtual ~ClockTimer() = default;
};

class Clock {
public:
    virtual ~Clock() = default;
    // The current time, on a monotonic scale of its own.
    virtual std::chrono::milliseconds now() const = 0;
    // The wall-clock time in the system's time zone (the system's own by
    // default).
    virtual QDateTime localTime() const;
    // Calls `tick` every `interval` until the timer goes.
    virtual std::unique_ptr<ClockTimer> every(std::chrono::milliseconds interval, std::function<void()> tick) = 0;
    // Calls `done` once after `delay`, unless the timer goes first.
    virtual std::unique_ptr<ClockTimer> after(std::chrono::milliseconds delay, std::function<void()> done) = 0;

    // Qt's timers on the UI thread and the steady clock.
    static Clock& system();
};

} // namespace lumavex
