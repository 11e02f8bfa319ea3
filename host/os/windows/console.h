#pragma once
// The console of a GUI program: it has none of its own. Started from a
// console it writes to that one; under a debugger it opens one; otherwise its
// diagnostics go where its standard streams were sent, if anywhere.
//
// A console it is attached to can also end it: Ctrl+C, Ctrl+Break and
// closing the console window. Without a handler of its own the system ends
// the process at once; with handleConsoleEnd the program runs its quit
// sequence first.

#include <functional>

namespace lumavex::os::win {

// Attaches to the parent process's console; when there is none and a
// debugger is attached, opens a console and reopens the standard output and
// error streams on it. Answers whether the standard error stream leads
// somewhere (a console, a file or a pipe).
bool attachOrOpenConsole();

// How long closing the console holds the process for the quit sequence: the
// application's 1500 ms to answer "quitting", then the window's teardown.
// (The system itself ends a process whose handler takes more than 5 s.)
inline constexpr unsigned long kConsoleCloseHoldMs = 2000;

// From now on Ctrl+C, Ctrl+Break and closing the console (and the end of the
// session, where the system tells a console) call `startQuit`, on the
// system's own handler thread: it hands the quit over to the UI thread and
// returns true, or false when there is nothing to quit yet (the system's
// default then ends the process). On a close, after which the system ends the process as soon as
// the handler returns, the handler then waits until consoleQuitFinished() or
// `holdMs`, whichever comes first. Calling it again replaces `startQuit`.
void handleConsoleEnd(std::function<bool()> startQuit, unsigned long holdMs = kConsoleCloseHoldMs);

// The quit sequence has run to its end: a close that holds the process lets
// it go.
void consoleQuitFinished();

// What the handler does with one console event (CTRL_C_EVENT and the
// others): true when it took the event, false when the system's default
// (ending the process) applies.
bool onConsoleEvent(unsigned long event);

} // namespace lumavex::os::win
