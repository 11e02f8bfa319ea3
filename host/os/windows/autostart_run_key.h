#pragma once
// The autostart entry: a REG_SZ value under the current user's
// "Software\Microsoft\Windows\CurrentVersion\Run" key.

#include <optional>
#include <string>

namespace lumavex::os::win {

inline constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr wchar_t kRunValueName[] = L"LUMAVEX";
// Where Windows keeps the user's own switch for each Run value (Task
// Manager's Startup page, Settings' Startup apps): a REG_BINARY value of the
// same name whose first byte is odd while the user has it disabled. The Run
// value stays in place meanwhile, and Windows does not start the program.
inline constexpr wchar_t kStartupApprovedKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

// This program's full path (GetModuleFileNameW, at most 260 characters); ""
// when it cannot be told.
std::wstring programPath();

// The autostart command for `path`: the path in double quotes, then " --tray".
std::wstring autostartCommand(const std::wstring& path);

// The value `name` under the Run key; nothing when it is missing, is not
// REG_SZ or is longer than 2048 bytes.
std::optional<std::wstring> readRunValue(const wchar_t* name);

// True when Windows has the Run value `name` disabled (its mark under
// kStartupApprovedKey).
bool startupDisabled(const wchar_t* name);

// True exactly when the value `name` holds `command` (the same length, every
// character equal) and Windows has it not disabled.
bool isAutostartSet(const wchar_t* name, const std::wstring& command);

// on: writes `command` as the value `name` and clears Windows' disabled mark
// of it, so that Windows starts it again; off: removes the value (also when
// it was not there). False when the key cannot be opened for writing or the
// change fails.
bool writeAutostart(const wchar_t* name, bool on, const std::wstring& command);

} // namespace lumavex::os::win
