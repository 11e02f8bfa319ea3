#pragma once
// The console of a GUI program: it has none of its own. Started from a
// console it writes to that one; under a debugger it opens one; otherwise its
// diagnostics go where its standard streams were sent, if anywhere.

namespace lumavex::os::win {

// Attaches to the parent process's console; when there is none and a
// debugger is attached, opens a console and reopens the standard output and
// error streams on it. Answers whether the standard error stream leads
// somewhere (a console, a file or a pipe).
bool attachOrOpenConsole();

} // namespace lumavex::os::win
