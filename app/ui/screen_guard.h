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
// the page that holds it has been closed (even before Qt deletes it), and
// once the object itself, or a part of the screen between it and its page,
// has been disposed on its own (see Disposable).

#include <QObject>
#include <QPointer>

namespace lumavex::ui {

class Page;

// A part of a screen with a disposal of its own, such as a state object
// that stops its work when told to, whether or not its page is closed yet.
// A class that is a QObject and a Disposable makes every ScreenGuard of it,
// and of what lies under it, false once isDisposed() answers true.
class Disposable {
public:
    virtual bool isDisposed() const = 0;

protected:
    ~Disposable() = default;
};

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
