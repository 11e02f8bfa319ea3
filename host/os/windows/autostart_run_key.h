#pragma once
// The autostart entry: a REG_SZ value under the current user's
// "Software\Microsoft\Windows\CurrentVersion\Run" key.

#include <optional>
#include <string>

namespace lumavex::os::win {

inline constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr wchar_t kRunValueName[] = L"LUMAVEX";

// This program's full path (GetModuleFileNameW, at most 260 characters); ""
// when it cannot be told.
std::wstring programPath();

// The autostart command for `path`: the path in double quotes, then " --tray".
std::wstring autostartCommand(const std::wstring& path);

// The value `name` under the Run key; nothing when it is missing, is not
// REG_SZ or is longer than 2048 bytes.
std::optional<std::wstring> readRunValue(const wchar_t* name);

// True exactly when the value `name` holds `command` (case-sensitive).
bool isAutostartSet(const wchar_t* name, const std::wstring& command);

// on: writes `command` as the value `name`; off: removes the value (also
// when it was not there). False when the key cannot be opened for writing or
// the change fails.
bool writeAutostart(const wchar_t* name, bool on, const std::wstring& command);

} // namespace lumavex::os::win
