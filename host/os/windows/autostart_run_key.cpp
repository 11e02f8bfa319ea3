// The Run value: written, read back and removed.

#include "host/os/windows/autostart_run_key.h"

#include <windows.h>

namespace lumavex::os::win {

namespace {

constexpr DWORD kPathChars = 260;
constexpr DWORD kValueBytes = 2048;
// Windows writes 12 bytes (the switch, then when it was turned off); a longer
// value is not one of its marks.
constexpr DWORD kStartupMarkBytes = 64;

// Removes Windows' disabled mark of `name`; true also when there was none.
bool clearStartupMark(const wchar_t* name)
{
    HKEY key = nullptr;
    const LSTATUS opened = RegOpenKeyExW(HKEY_CURRENT_USER, kStartupApprovedKey, 0, KEY_SET_VALUE, &key);
    if (opened == ERROR_FILE_NOT_FOUND)
        return true;
    if (opened != ERROR_SUCCESS)
        return false;
    const LSTATUS status = RegDeleteValueW(key, name);
    RegCloseKey(key);
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

} // namespace

std::wstring programPath()
{
    wchar_t buffer[kPathChars] = {};
    const DWORD chars = GetModuleFileNameW(nullptr, buffer, kPathChars);
    if (chars == 0 || chars >= kPathChars)
        return {};
    return std::wstring(buffer, chars);
}

std::wstring autostartCommand(const std::wstring& path)
{
    return L"\"" + path + L"\" --tray";
}

std::optional<std::wstring> readRunValue(const wchar_t* name)
{
    wchar_t buffer[kValueBytes / sizeof(wchar_t)] = {};
    DWORD bytes = kValueBytes;
    if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, name, RRF_RT_REG_SZ, nullptr, buffer, &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    // RegGetValueW counts the terminator it guarantees.
    std::size_t chars = bytes / sizeof(wchar_t);
    while (chars > 0 && buffer[chars - 1] == L'\0')
        --chars;
    return std::wstring(buffer, chars);
}

bool startupDisabled(const wchar_t* name)
{
    BYTE mark[kStartupMarkBytes] = {};
    DWORD bytes = sizeof(mark);
    if (RegGetValueW(HKEY_CURRENT_USER, kStartupApprovedKey, name, RRF_RT_REG_BINARY, nullptr, mark, &bytes)
        != ERROR_SUCCESS)
        return false;
    return bytes > 0 && (mark[0] & 1) != 0;
}

bool isAutostartSet(const wchar_t* name, const std::wstring& command)
{
    const std::optional<std::wstring> value = readRunValue(name);
    return value && value->size() == command.size() && *value == command && !startupDisabled(name);
}

bool writeAutostart(const wchar_t* name, bool on, const std::wstring& command)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return false;
    LSTATUS status;
    if (on) {
        const DWORD bytes = static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t));
        status = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()), bytes);
        // The user turns it on here: Windows' own switch follows.
        if (status == ERROR_SUCCESS && !clearStartupMark(name))
            status = ERROR_ACCESS_DENIED;
    } else {
        status = RegDeleteValueW(key, name);
        if (status == ERROR_FILE_NOT_FOUND)
            status = ERROR_SUCCESS;
    }
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

} // namespace lumavex::os::win
