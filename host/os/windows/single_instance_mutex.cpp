// The named mutex and the wake-up of the first instance's window.

#include "host/os/windows/single_instance_mutex.h"

#include <windows.h>

namespace lumavex::os::win {

bool mutexExisted(bool created, unsigned long error)
{
    // A first instance of more rights (run as administrator) holds a mutex
    // that this one may not open: it exists all the same.
    return created ? error == ERROR_ALREADY_EXISTS : error == ERROR_ACCESS_DENIED;
}

NamedMutex::NamedMutex(const std::wstring& name)
{
    m_handle = CreateMutexW(nullptr, TRUE, name.c_str());
    m_existed = mutexExisted(m_handle != nullptr, GetLastError());
}

NamedMutex::~NamedMutex()
{
    if (m_handle)
        CloseHandle(static_cast<HANDLE>(m_handle));
}

bool postWake(const wchar_t* windowClass, const wchar_t* title)
{
    HWND window = FindWindowW(windowClass, title);
    if (!window)
        return false;
    // The process the user just started may give the foreground away; the
    // first instance may then bring its window to the front instead of
    // flashing its taskbar button.
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != 0)
        AllowSetForegroundWindow(process);
    return PostMessageW(window, kTrayCallbackMessage, 0, kTrayDoubleClick) != 0;
}

} // namespace lumavex::os::win
