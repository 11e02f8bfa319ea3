#pragma once
// Notes the first frame the window paints after it is shown: a debug line of
// lumavex.host ("first frame painted", with the milliseconds since the
// process started), which the start-up benchmark waits for.

class QWidget;

namespace lumavex {

// Watches `window` until it has painted once; the line follows the paint as
// soon as the frame is on its way to the screen.
void noteFirstFrame(QWidget* window);

} // namespace lumavex
