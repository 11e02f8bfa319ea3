#pragma once
// Where the program looks for a library it loads by name: its own folder and
// the system folder only, never the current folder or the folders of PATH,
// which another user or a downloaded file may have put a library of the
// same name in.

namespace lumavex::os::win {

// Restricts the search of every later LoadLibrary call of the process
// (SetDefaultDllDirectories with LOAD_LIBRARY_SEARCH_DEFAULT_DIRS). The
// libraries the program was linked against are loaded before its entry
// runs; Qt's plugins are loaded by their full paths. False when the system
// refused.
bool restrictDllSearch();

} // namespace lumavex::os::win
