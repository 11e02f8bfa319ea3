#pragma once
// One instance per user: a named lock that the first instance holds for its
// whole life, and a wake-up that a second start sends to the first instance's
// window before it exits.

#include <QString>

#include <functional>
#include <memory>

namespace lumavex::os {

class InstanceMutex {
public:
    // Creates the lock named `name`, taking it when nobody holds it. Never
    // null; when the lock cannot be made at all, the result reports that no
    // other instance holds it (the program then runs without the guard).
    static std::unique_ptr<InstanceMutex> create(const QString& name);
    virtual ~InstanceMutex() = default;

    // True when another process already holds the lock: this is a second
    // instance.
    virtual bool alreadyExisted() const = 0;
};

// Second instance: asks the first instance's window to show and raise itself.
// False when no window listens (the first instance has not created it yet);
// then nothing happens.
bool postWakeToFirstInstance(const QString& name);

// First instance: receives the wake-ups once the window exists. `onWake` runs
// on the UI thread once per wake-up; the receiver stops when destroyed.
class WakeReceiver {
public:
    // Null when the receiver cannot listen; the program runs on without it.
    static std::unique_ptr<WakeReceiver> listen(const QString& name, std::function<void()> onWake);
    virtual ~WakeReceiver() = default;
};

} // namespace lumavex::os
