#pragma once
// Waiting in a coroutine on a Clock, so that a test's driven clock moves
// the wait along.

#include "app/shared/clock.h"

#include <qcoro/qcorotask.h>

#include <chrono>

namespace lumavex {

// Completes after `delay` on `clock`, resuming from the event loop (never
// from inside the timer's callback).
QCoro::Task<> sleepOn(Clock& clock, std::chrono::milliseconds delay);

} // namespace lumavex
