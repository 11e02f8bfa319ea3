// The single instance on Windows: the named mutex, and the wake-up as a fake
// tray double-click posted to a hidden window of the main window's class and
// title, which the first instance keeps while it runs.

#include "host/os/single_instance.h"

#include "host/os/windows/message_window.h"
#include "host/os/windows/single_instance_mutex.h"

namespace lumavex::os {

namespace {

class MutexInstance final : public InstanceMutex {
public:
    explicit MutexInstance(const QString& name) : m_mutex(name.toStdWString()) {}
    bool alreadyExisted() const override { return m_mutex.alreadyExisted(); }

private:
    win::NamedMutex m_mutex;
};

class WindowWakeReceiver final : public WakeReceiver {
public:
    explicit WindowWakeReceiver(std::function<void()> onWake)
        : m_window(win::kMainWindowClass, win::kMainWindowTitle,
                   [onWake = std::move(onWake)](unsigned message, std::uintptr_t, std::intptr_t lParam) {
                       if (message != win::kTrayCallbackMessage)
                           return false;
                       if (lParam == win::kTrayDoubleClick)
                           onWake();
                       return true;
                   })
    {
    }
    bool valid() const { return m_window.valid(); }

private:
    // Its messages arrive through the UI thread's own message loop (Qt's).
    win::MessageWindow m_window;
};

} // namespace

std::unique_ptr<InstanceMutex> InstanceMutex::create(const QString& name)
{
    return std::make_unique<MutexInstance>(name);
}

bool postWakeToFirstInstance(const QString&)
{
    return win::postWake(win::kMainWindowClass, win::kMainWindowTitle);
}

std::unique_ptr<WakeReceiver> WakeReceiver::listen(const QString&, std::function<void()> onWake)
{
    auto receiver = std::make_unique<WindowWakeReceiver>(std::move(onWake));
    if (!receiver->valid())
        return nullptr;
    return receiver;
}

} // namespace lumavex::os
