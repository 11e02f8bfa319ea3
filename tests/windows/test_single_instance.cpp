// One instance per desktop: a second process finds the named mutex and wakes
// the first instance's window with a fake double-click on the tray icon.

#include "host/os/windows/message_window.h"
#include "host/os/windows/single_instance_mutex.h"

#include "tests/windows/win_check.h"

#include <windows.h>

#include <string>

using namespace lumavex::os::win;

namespace {

// A name of this run's own, so that two runs never meet.
std::wstring mutexName()
{
    return std::wstring(kInstanceMutexName) + L".test." + std::to_wstring(GetCurrentProcessId());
}

// Second instance: exit 0 when the mutex already existed; 2 when it did not.
int secondInstance(const std::wstring& name)
{
    NamedMutex mutex(name);
    if (!mutex.alreadyExisted())
        return 2;
    postWake(kMainWindowClass, kMainWindowTitle);
    return 0;
}

void secondStartFindsTheMutex()
{
    const std::wstring name = mutexName();
    {
        NamedMutex first(name);
        WCHECK(!first.alreadyExisted());
        // Before the first instance has a window: the second still exits 0
        // and nothing is posted.
        WCHECK(!postWake(kMainWindowClass, kMainWindowTitle));
        WCHECK_EQ(wincheck::runSelf(L"--second " + name), 0L, "second instance without a window");

        // The first instance's wake target, as the program makes it.
        int wakes = 0;
        MessageWindow window(kMainWindowClass, kMainWindowTitle,
                             [&](unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
                                 if (message != kTrayCallbackMessage)
                                     return false;
                                 wakes += wParam == 0 && lParam == kTrayDoubleClick;
                                 return true;
                             });
        if (!window.valid()) {
            wincheck::note("no window could be made here: the wake-up was not exercised");
        } else {
            WCHECK_EQ(wincheck::runSelf(L"--second " + name), 0L, "second instance with a window");
            MessageWindow::pumpPending();
            WCHECK_EQ(wakes, 1, "woken once");
        }
    }
    // The first instance has ended: the next start is a first one again.
    WCHECK_EQ(wincheck::runSelf(L"--second " + name), 2L, "after the first instance ended");
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc > 2 && std::wstring(argv[1]) == L"--second")
        return secondInstance(argv[2]);
    secondStartFindsTheMutex();
    return wincheck::finish("test_single_instance");
}
