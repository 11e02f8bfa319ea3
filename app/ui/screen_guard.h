#pragma once
// "Is the screen still shown?" after an awaited call. Take a guard before
// the first co_await and test it after every one:
//
//     auto shown = ui::ScreenGuard(this);
//     auto state = co_await Api::state(host);
//     if (!shown)
//         co_return;          // the page was closed meanwhile
//
// The guard holds the object weakly: it is false once the object is gone or
// the page that holds it has been closed (even before Qt deletes it).

#include <QObject>
#include <QPointer>

namespace lumavex::ui {

class Page;

class ScreenGuard {
public:
    // A page, or any widget or state object that belongs to one.
    explicit ScreenGuard(QObject* screenPart) : m_object(screenPart) {}

    bool shown() const;
    explicit operator bool() const { return shown(); }

private:
    QPointer<QObject> m_object;
};

} // namespace lumavex::ui
