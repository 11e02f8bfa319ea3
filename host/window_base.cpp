#include "host/window_base.h"

#include "host/os/title_bar.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>

namespace lumavex {

Win32Window::Win32Window()
{
    // Closing decides itself whether the program ends (SetCloseQuits); Qt
    // must not quit because its last visible window went away.
    setAttribute(Qt::WA_QuitOnClose, false);
}

Win32Window::~Win32Window()
{
    Teardown();
}

bool Win32Window::CreateAt(const QString& title, QPoint origin, QSize size)
{
    Teardown();
    setWindowTitle(title);
    // Qt's coordinates are logical pixels: it scales them by the DPI of the
    // screen that holds them, which is the monitor under the origin.
    move(origin);
    resize(size);
    outerSize_ = size;
    outerSizeAdopted_ = false;
    // The native window now, hidden, as the system creates it.
    if (!winId())
        return false;
    handle_ = true;
    ApplyTitleBarTheme(this);
    return OnCreated();
}

bool Win32Window::ShowNormal()
{
    if (!handle_)
        return false;
    const bool wasVisible = isVisible();
    showNormal();
    adoptOuterSize();
    return wasVisible;
}

void Win32Window::Teardown()
{
    OnDestroying();
    if (!handle_)
        return;
    handle_ = false;
    // The native window itself goes with this object; from here on the window
    // counts as destroyed and is never shown again.
    hide();
    emit windowDestroyed();
    if (closeQuits_)
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

QWidget* Win32Window::WindowHandle() const
{
    return handle_ ? const_cast<Win32Window*>(this) : nullptr;
}

void Win32Window::EmbedContent(QWidget* child)
{
    content_ = child;
    if (!child)
        return;
    child->setParent(this);
    child->setGeometry(ClientRect());
    child->show();
    child->setFocus();
}

void Win32Window::ApplyTitleBarTheme(QWidget* window)
{
    if (const std::optional<bool> dark = os::desktopPrefersDark())
        os::setDarkTitleBar(window, *dark);
}

void Win32Window::adoptOuterSize()
{
    // The size asked for is the outer size; once the window manager has put
    // its frame around the window, the client area gives up the frame's room.
    if (outerSizeAdopted_ || !handle_)
        return;
    const QSize frame = frameGeometry().size() - geometry().size();
    if (frame.width() <= 0 && frame.height() <= 0)
        return;
    outerSizeAdopted_ = true;
    resize(outerSize_ - frame);
}

bool Win32Window::ProcessMessage(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Close:
        // Closing destroys the window, and with it ends the event loop when
        // the window was told so.
        event->accept();
        Teardown();
        return true;
    case QEvent::Resize:
        if (content_)
            content_->setGeometry(ClientRect());
        break;
    case QEvent::WindowActivate:
        if (content_)
            content_->setFocus();
        break;
    case QEvent::ThemeChange:
        ApplyTitleBarTheme(this);
        break;
    case QEvent::Move:
        adoptOuterSize();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool Win32Window::event(QEvent* event)
{
    return ProcessMessage(event);
}

} // namespace lumavex
