#pragma once
// One instance per logged-on desktop: a named mutex that the first instance
// holds until it ends, and the wake-up a second start posts to the first
// instance's window.

#include <string>

namespace lumavex::os::win {

// The mutex's name and the main window's class and title, shared by the
// first instance (which creates them) and a second one (which looks them up).
inline constexpr wchar_t kInstanceMutexName[] = L"com.lumavex.led.single";
inline constexpr wchar_t kMainWindowClass[] = L"LUMAVEX_HOST_WINDOW";
inline constexpr wchar_t kMainWindowTitle[] = L"LUMAVEX";

// The tray icon's callback message and the double-click it carries: the wake
// is a fake double-click on the icon.
inline constexpr unsigned kTrayCallbackMessage = 0x8000 + 1; // WM_APP + 1
inline constexpr long kTrayDoubleClick = 0x203; // WM_LBUTTONDBLCLK

// Whether CreateMutexW found the mutex there: `created` tells whether it
// answered a handle, `error` is GetLastError() right after it.
bool mutexExisted(bool created, unsigned long error);

class NamedMutex {
public:
    // Creates the mutex `name` already owned (CreateMutexW). A failure to
    // create it is no second instance (the program runs without the guard),
    // except access denied: a mutex of that name exists, made by a process
    // of more rights.
    explicit NamedMutex(const std::wstring& name);
    // Closes the handle; the system releases the mutex when the process ends
    // anyway, so the program keeps its one object for its whole life.
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // True when the mutex existed before (ERROR_ALREADY_EXISTS, or
    // ERROR_ACCESS_DENIED).
    bool alreadyExisted() const { return m_existed; }

private:
    void* m_handle = nullptr;
    bool m_existed = false;
};

// Finds the first instance's window by class and title, allows its process
// to take the foreground, and posts it the wake (WM_APP + 1, wParam 0,
// lParam WM_LBUTTONDBLCLK). False when no such
// window exists yet; then nothing is posted.
bool postWake(const wchar_t* windowClass, const wchar_t* title);

} // namespace lumavex::os::win
