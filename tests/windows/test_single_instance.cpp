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

void readsWhatCreateMutexAnswered()
{
    struct Case {
        bool created;
        unsigned long error;
        bool existed;
    };
    const Case cases[] = {
        {true, ERROR_SUCCESS, false},
        {true, ERROR_ALREADY_EXISTS, true},
        {false, ERROR_ACCESS_DENIED, true}, // made by a process of more rights
        {false, ERROR_INVALID_HANDLE, false}, // the name is another kind of object's: no guard
        {false, ERROR_NOT_ENOUGH_MEMORY, false},
    };
    for (const Case& c : cases)
        WCHECK_EQ(mutexExisted(c.created, c.error), c.existed, "error " + std::to_string(c.error));
}

// A first instance started as administrator: its mutex is one that a
// normal start may not open, which still means it is there.
void secondStartFindsAMutexItMayNotOpen()
{
    const std::wstring name = mutexName() + L".guarded";
    // A descriptor with an empty access list: nobody may open the mutex.
    SECURITY_DESCRIPTOR descriptor{};
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    ACL acl{};
    InitializeAcl(&acl, sizeof(acl), ACL_REVISION);
    SetSecurityDescriptorDacl(&descriptor, TRUE, &acl, FALSE);
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), &descriptor, FALSE};
    HANDLE guarded = CreateMutexW(&attributes, TRUE, name.c_str());
    WCHECK(guarded != nullptr);
    if (!guarded)
        return;
    if (OpenMutexW(SYNCHRONIZE, FALSE, name.c_str()) != nullptr || GetLastError() != ERROR_ACCESS_DENIED) {
        wincheck::note("this system opens a mutex whose access list is empty: access denied was not exercised");
    } else {
        WCHECK_EQ(wincheck::runSelf(L"--second " + name), 0L, "second instance denied the mutex");
    }
    CloseHandle(guarded);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc > 2 && std::wstring(argv[1]) == L"--second")
        return secondInstance(argv[2]);
    secondStartFindsTheMutex();
    readsWhatCreateMutexAnswered();
    secondStartFindsAMutexItMayNotOpen();
    return wincheck::finish("test_single_instance");
}
