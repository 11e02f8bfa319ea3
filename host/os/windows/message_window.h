#pragma once
// A hidden top-level window that only receives messages: the first
// instance's wake-up target (found by its class and title) and the tray
// icon's callback window (which must be top-level to hear "TaskbarCreated").

#include <cstdint>
#include <functional>
#include <string>

namespace lumavex::os::win {

class MessageWindow {
public:
    // Answers true when it handled the message.
    using Handler = std::function<bool(unsigned message, std::uintptr_t wParam, std::intptr_t lParam)>;

    // Registers `windowClass` (once per process) and creates the hidden
    // window titled `title`; valid() tells whether that worked.
    MessageWindow(const std::wstring& windowClass, const std::wstring& title, Handler handler);
    ~MessageWindow();
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    bool valid() const { return m_window != nullptr; }
    // The HWND.
    void* handle() const { return m_window; }
    // Dispatches what is waiting for the calling thread's windows (for a
    // thread without a message loop of its own); the number dispatched.
    static int pumpPending();

private:
    static std::intptr_t __stdcall procedure(void* window, unsigned message, std::uintptr_t wParam,
                                             std::intptr_t lParam);
    void* m_window = nullptr;
    Handler m_handler;
};

} // namespace lumavex::os::win
