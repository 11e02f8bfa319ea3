#pragma once
// Durations and easing of the kit. The durations are named values that tests
// may shorten; the app never changes them.

#include <QEasingCurve>

#include <chrono>

namespace lumavex::ui {

namespace timing {
// The blend between the light and dark schemes.
inline std::chrono::milliseconds themeChange{200};
// How long a snack bar without a lasting action stays.
inline std::chrono::milliseconds snackBarShown{4000};
// Small state changes: a switch's thumb, a chip's fill.
inline std::chrono::milliseconds stateChange{200};
// How long a press must be held to count as a long press.
inline std::chrono::milliseconds longPress{500};
} // namespace timing

// Material's standard easing, cubic (0.2, 0, 0, 1).
QEasingCurve standardEasing();

} // namespace lumavex::ui
