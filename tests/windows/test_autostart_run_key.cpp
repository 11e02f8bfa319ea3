// The Run value in the current user's registry (the private wine prefix's):
// written, read back exactly, recognised and removed.

#include "host/os/windows/autostart_run_key.h"

#include "tests/windows/win_check.h"

#include <windows.h>

#include <string>

using namespace lumavex::os::win;

namespace {

constexpr wchar_t kValue[] = L"LUMAVEX.test";

void writesReadsAndRemoves()
{
    const std::wstring command = autostartCommand(L"C:\\Program Files\\L\u00FCmavex \u03A9 \u65E5\u672C\\LUMAVEX.exe");
    WCHECK(command == L"\"C:\\Program Files\\L\u00FCmavex \u03A9 \u65E5\u672C\\LUMAVEX.exe\" --tray");

    WCHECK(writeAutostart(kValue, false, command)); // removing nothing is no failure
    WCHECK(!isAutostartSet(kValue, command));
    WCHECK(writeAutostart(kValue, true, command));
    WCHECK(readRunValue(kValue) == command);
    WCHECK(isAutostartSet(kValue, command));

    // Another program path, or the same in other capitals, is not this entry.
    std::wstring other = command;
    other[1] = L'c';
    WCHECK(!isAutostartSet(kValue, other));
    WCHECK(!isAutostartSet(kValue, command + L" "));

    WCHECK(writeAutostart(kValue, false, command));
    WCHECK(!readRunValue(kValue));
    WCHECK(!isAutostartSet(kValue, command));
}

void refusesWhatIsNotItsValue()
{
    HKEY key = nullptr;
    WCHECK(RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr)
           == ERROR_SUCCESS);
    const DWORD number = 1;
    RegSetValueExW(key, kValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof(number));
    WCHECK(!readRunValue(kValue)); // another type
    // Longer than the 2048-byte buffer.
    const std::wstring huge(1500, L'x');
    RegSetValueExW(key, kValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(huge.c_str()),
                   static_cast<DWORD>((huge.size() + 1) * sizeof(wchar_t)));
    WCHECK(!readRunValue(kValue));
    WCHECK(!isAutostartSet(kValue, huge));
    RegDeleteValueW(key, kValue);
    RegCloseKey(key);
}

// Windows' own switch (Task Manager's Startup page) keeps the Run value and
// marks it disabled: the entry then is not set, and turning it on here
// clears the mark.
void followsWindowsStartupSwitch()
{
    const std::wstring command = autostartCommand(L"C:\\Program Files\\LUMAVEX\\LUMAVEX.exe");
    WCHECK(writeAutostart(kValue, true, command));
    HKEY key = nullptr;
    WCHECK(RegCreateKeyExW(HKEY_CURRENT_USER, kStartupApprovedKey, 0, nullptr, 0, KEY_SET_VALUE | KEY_QUERY_VALUE,
                           nullptr, &key, nullptr)
           == ERROR_SUCCESS);
    struct Case {
        const char* name;
        BYTE first;
        DWORD type;
        bool set;
    };
    const Case cases[] = {
        {"disabled", 0x03, REG_BINARY, false},
        {"disabled (another Windows)", 0x07, REG_BINARY, false},
        {"enabled", 0x02, REG_BINARY, true},
        {"enabled (another Windows)", 0x06, REG_BINARY, true},
        {"not a mark of Windows'", 0x03, REG_DWORD, true},
    };
    for (const Case& c : cases) {
        const BYTE mark[12] = {c.first, 0, 0, 0, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x01};
        RegSetValueExW(key, kValue, 0, c.type, mark, c.type == REG_DWORD ? 4 : sizeof(mark));
        WCHECK_EQ(startupDisabled(kValue), !c.set, c.name);
        WCHECK_EQ(isAutostartSet(kValue, command), c.set, c.name);
        WCHECK(readRunValue(kValue) == command); // the Run value itself stays
    }

    const BYTE disabled[12] = {0x03};
    RegSetValueExW(key, kValue, 0, REG_BINARY, disabled, sizeof(disabled));
    WCHECK(!isAutostartSet(kValue, command));
    WCHECK(writeAutostart(kValue, true, command));
    WCHECK(RegQueryValueExW(key, kValue, nullptr, nullptr, nullptr, nullptr) == ERROR_FILE_NOT_FOUND);
    WCHECK(isAutostartSet(kValue, command));
    RegCloseKey(key);
    WCHECK(writeAutostart(kValue, false, command));
}

void ownCommand()
{
    const std::wstring path = programPath();
    WCHECK(path.size() > 4 && path.substr(path.size() - 4) == L".exe");
    WCHECK(autostartCommand(path) == L"\"" + path + L"\" --tray");
}

} // namespace

int wmain()
{
    writesReadsAndRemoves();
    refusesWhatIsNotItsValue();
    followsWindowsStartupSwitch();
    ownCommand();
    return wincheck::finish("test_autostart_run_key");
}
