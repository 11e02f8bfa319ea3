#include "host/window_base.h"

#include "host/os/title_bar.h"
#include "host/os/window_frame.h"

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
    m_origin = origin;
    m_outerSize = size;
    m_outerSizeAdopted = false;
    // The native window now, hidden, as the system creates it.
    if (!winId())
        return false;
    m_handle = true;
    ApplyTitleBarTheme(this);
    return OnCreated();
}

bool Win32Window::ShowNormal()
{
    if (!m_handle)
        return false;
    const bool wasVisible = isVisible();
    showNormal();
    adoptOuterSize();
    return wasVisible;
}

void Win32Window::Teardown()
{
    OnDestroying();
    if (!m_handle)
        return;
    m_handle = false;
    // The native window itself goes with this object; from here on the window
    // counts as destroyed and is never shown again.
    hide();
    emit windowDestroyed();
    if (m_closeQuits)
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

QWidget* Win32Window::WindowHandle() const
{
    return m_handle ? const_cast<Win32Window*>(this) : nullptr;
}

void Win32Window::EmbedContent(QWidget* child)
{
    m_content = child;
    if (!child)
        return;
    child->setParent(this);
    child->setGeometry(ClientRect());
    child->show();
    child->setFocus();
}

void Win32Window::ApplyTitleBarTheme(QWidget* window)
{
    if (!window)
        return;
    static const char* const kAsk = "lumavex.titleBarAsk";
    const int ask = window->property(kAsk).toInt() + 1;
    window->setProperty(kAsk, ask);
    // The look of the last answer until the desktop answers again.
    if (const std::optional<bool> last = os::lastDesktopPrefersDark())
        os::setDarkTitleBar(window, *last);
    // Never called once the window is gone.
    os::readDesktopPrefersDark(window, [window, ask](std::optional<bool> dark) {
        if (window->property(kAsk).toInt() != ask)
            return;
        if (dark)
            os::setDarkTitleBar(window, *dark);
        if (auto* base = qobject_cast<Win32Window*>(window))
            emit base->titleBarThemeRead();
    });
}

void Win32Window::adoptOuterSize()
{
    // The size asked for is the outer size; once the window manager has put
    // its frame around the window, the client area gives up the frame's room.
    if (m_outerSizeAdopted || !m_handle)
        return;
    // Where the system takes the outer rectangle itself (Windows), that is
    // the whole work, once the window is shown.
    switch (os::setOuterGeometry(this, m_origin, m_outerSize)) {
    case os::OuterGeometry::Set: m_outerSizeAdopted = true; return;
    case os::OuterGeometry::Later: return;
    case os::OuterGeometry::ByFrame: break;
    }
    const QSize frame = frameGeometry().size() - geometry().size();
    if (frame.width() <= 0 && frame.height() <= 0)
        return;
    m_outerSizeAdopted = true;
    resize(m_outerSize - frame);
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
        if (m_content)
            m_content->setGeometry(ClientRect());
        break;
    case QEvent::WindowActivate:
        if (m_content)
            m_content->setFocus();
        break;
    case QEvent::ThemeChange: ApplyTitleBarTheme(this); break;
    // Shown by whatever way (also from the tray, never shown before; the
    // show event comes before the window is on the screen), or moved into
    // its frame: the outer size is the size asked for.
    case QEvent::Show: QMetaObject::invokeMethod(this, &Win32Window::adoptOuterSize, Qt::QueuedConnection); break;
    case QEvent::Move: adoptOuterSize(); break;
    default: break;
    }
    return QWidget::event(event);
}

bool Win32Window::event(QEvent* event)
{
    return ProcessMessage(event);
}

} // namespace lumavex
