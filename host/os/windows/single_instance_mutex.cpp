// The named mutex and the wake-up of the first instance's window.

#include "host/os/windows/single_instance_mutex.h"

#include <windows.h>

namespace lumavex::os::win {

NamedMutex::NamedMutex(const std::wstring& name)
{
    m_handle = CreateMutexW(nullptr, TRUE, name.c_str());
    m_existed = m_handle && GetLastError() == ERROR_ALREADY_EXISTS;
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
    return PostMessageW(window, kTrayCallbackMessage, 0, kTrayDoubleClick) != 0;
}

} // namespace lumavex::os::win
