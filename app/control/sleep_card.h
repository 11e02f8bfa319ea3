#pragma once
// The sleep timer card of a controller that offers scenes: switches the
// light off after 15, 30, 60 or 120 minutes with a 60 s fade, and shows and
// cancels a running timer. Each press posts to the controller and then calls
// the page's reload, whose fresh "sleep_left" shows the new state; a failed
// post is not reported, the reload shows what the controller holds.
//
// The card itself is `sleepCard` (control_page_cards.h).

#include <QString>

#include <array>

namespace lumavex {

// The choices, in minutes, in their order.
inline constexpr std::array<int, 4> kSleepMinutes = {15, 30, 60, 120};
// The fade the timer ends with, in seconds.
inline constexpr int kSleepFade = 60;

// The minutes shown for the seconds left on a running timer: rounded up.
int sleepMinutesLeft(int secondsLeft);

// The request paths: start with a choice, and cancel.
QString sleepStartPath(int minutes);
QString sleepCancelPath();

} // namespace lumavex
