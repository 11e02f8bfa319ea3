#pragma once
// A press can end without its release: a window or dialog takes the pointer
// while the button is down, the widget is hidden (its page left), or the
// system cancels a touch. A widget that follows a drag treats these as the
// release, so that it never stays in a drag that no event will end.

#include <QEvent>
#include <QMouseEvent>

namespace lumavex::ui {

// Whether `event`, reaching a widget that holds a press of the left button,
// means that no release of that press will come to it.
inline bool endsPressWithoutRelease(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::UngrabMouse:
    case QEvent::Hide:
    case QEvent::TouchCancel:
    case QEvent::WindowDeactivate: return true;
    // The release went elsewhere: the pointer moves with the button up.
    case QEvent::MouseMove: return !(static_cast<const QMouseEvent*>(event)->buttons() & Qt::LeftButton);
    default: return false;
    }
}

} // namespace lumavex::ui
