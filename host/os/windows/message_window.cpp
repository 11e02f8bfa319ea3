// The hidden message window: its object lives in GWLP_USERDATA, set while
// the window is created.

#include "host/os/windows/message_window.h"

#include <windows.h>

namespace lumavex::os::win {

// Creates a hidden window and routes its messages to a handler. The constructor passes `this`
// through CreateWindowExW; procedure() stores it in the window at WM_NCCREATE and finds the object
// there for each later message. Messages arrive only while the creating thread dispatches them,
// through pumpPending() or a loop of its own.
MessageWindow::MessageWindow(const std::wstring& windowClass, const std::wstring& title, Handler handler)
    : m_handler(std::move(handler))
{
    HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSW cls{};
    // Windows of one class share its registration and procedure; the stored pointer tells their
    // objects apart.
    if (!GetClassInfoW(module, windowClass.c_str(), &cls)) {
        cls = WNDCLASSW{};
        cls.lpfnWndProc = reinterpret_cast<WNDPROC>(reinterpret_cast<void*>(&MessageWindow::procedure));
        cls.hInstance = module;
        cls.lpszClassName = windowClass.c_str();
        RegisterClassW(&cls);
    }
    m_window = CreateWindowExW(WS_EX_TOOLWINDOW, windowClass.c_str(), title.c_str(), WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                               nullptr, module, this);
}

MessageWindow::~MessageWindow()
{
    if (m_window) {
        // Destroying the window sends further messages; with the pointer cleared they get default
        // handling and the handler no longer runs.
        SetWindowLongPtrW(static_cast<HWND>(m_window), GWLP_USERDATA, 0);
        DestroyWindow(static_cast<HWND>(m_window));
    }
}

int MessageWindow::pumpPending()
{
    int count = 0;
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        ++count;
    }
    return count;
}

std::intptr_t __stdcall MessageWindow::procedure(void* window, unsigned message, std::uintptr_t wParam,
                                                 std::intptr_t lParam)
{
    HWND hwnd = static_cast<HWND>(window);
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    } else if (auto* self = reinterpret_cast<MessageWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))) {
        // A handled message always answers 0 and skips the default handling.
        if (self->m_handler && self->m_handler(message, wParam, lParam))
            return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace lumavex::os::win
