// The tray icon on Windows: Shell_NotifyIconW on a hidden top-level window
// of its own, which also hears "TaskbarCreated" after an Explorer restart.

#include "host/os/tray_icon.h"

#include "host/os/windows/message_window.h"
#include "host/os/windows/single_instance_mutex.h"
#include "host/os/windows/tray_icon_shell.h"

#include <QImage>
#include <QPixmap>

#include <windows.h>

namespace lumavex::os {

namespace {

// Joins the portable TrayIcon to a shell icon on a hidden window. The window's messages go to
// handle(), which turns clicks, the retry's timer and "TaskbarCreated" into callbacks; the last
// two both end in onTrayHostCreated, where the owner is to call add() again. The shell icon is
// made by the first add() with a valid window, and until then modify() and remove() do nothing.
class ShellTray final : public TrayIcon {
public:
    explicit ShellTray(Callbacks callbacks)
        : m_callbacks(std::move(callbacks)),
          m_window(L"LUMAVEX_TRAY_WINDOW", std::wstring(),
                   [this](unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
                       return handle(message, wParam, lParam);
                   })
    {
    }

    bool add(const QIcon& icon, const QString& tip) override
    {
        if (!m_window.valid())
            return false;
        // The loader keeps a copy of the `icon` given here; later calls reuse it and bring only a
        // new tip.
        if (!m_icon) {
            // The program's icon resource at the small-icon size of the
            // shell's scale at each add; a program built without it draws
            // `icon` at that size.
            m_icon = std::make_unique<win::ShellTrayIcon>(m_window.handle(), [icon](int size) -> void* {
                if (void* loaded = win::loadProgramIcon(size))
                    return loaded;
                // toHICON() makes a new handle that the receiver owns, as ShellTrayIcon expects of
                // its loader.
                return icon.pixmap(size, size).toImage().toHICON();
            });
        }
        return m_icon->add(tip.toStdWString());
    }

    void modify(const QString& tip) override
    {
        if (m_icon)
            m_icon->modify(tip.toStdWString());
    }

    void remove() override
    {
        if (m_icon)
            m_icon->remove();
    }

    void setMenuLabels(const QString& open, const QString& quit) override
    {
        // The menu is built at each showing, so new labels appear the next time it opens.
        m_open = open.toStdWString();
        m_quit = quit.toStdWString();
    }

private:
    bool handle(unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
    {
        if (message == WM_TIMER && m_icon && m_icon->onTimer(wParam)) {
            // The icon the notification area refused is offered again, with
            // the tip of now.
            if (m_callbacks.onTrayHostCreated)
                m_callbacks.onTrayHostCreated();
            return true;
        }
        // An id of 0 means the registration failed. Without the first test it would then match
        // WM_NULL, also 0, which showMenu() posts to this window.
        if (message != 0 && message == win::taskbarCreatedMessage()) {
            if (m_icon)
                m_icon->forget();
            if (m_callbacks.onTrayHostCreated)
                m_callbacks.onTrayHostCreated();
            return true;
        }
        if (message != win::kTrayCallbackMessage)
            return false;
        switch (win::trayAction(lParam)) {
        case win::TrayAction::ShowAndRaise:
            if (m_callbacks.onShowAndRaise)
                m_callbacks.onShowAndRaise();
            break;
        case win::TrayAction::Menu:
            if (m_icon) {
                // This waits until the menu closes, so the callbacks run after it has been
                // destroyed.
                const win::TrayChoice choice = m_icon->showMenu(m_open, m_quit);
                if (choice == win::TrayChoice::Open && m_callbacks.onOpen)
                    m_callbacks.onOpen();
                else if (choice == win::TrayChoice::Quit && m_callbacks.onQuit)
                    m_callbacks.onQuit();
            }
            break;
        case win::TrayAction::None: break;
        }
        return true;
    }

    // The order matters: members go in reverse, so m_icon is destroyed while its window still
    // exists for NIM_DELETE and KillTimer, and the callbacks outlive both.
    Callbacks m_callbacks;
    win::MessageWindow m_window;
    std::unique_ptr<win::ShellTrayIcon> m_icon;
    std::wstring m_open = L"Open LUMAVEX";
    std::wstring m_quit = L"Quit";
};

} // namespace

std::unique_ptr<TrayIcon> TrayIcon::create(QWidget*, Callbacks callbacks)
{
    return std::make_unique<ShellTray>(std::move(callbacks));
}

} // namespace lumavex::os
