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
    ownCommand();
    return wincheck::finish("test_autostart_run_key");
}
