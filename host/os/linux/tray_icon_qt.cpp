// The tray icon on Linux: Qt's system tray icon, which speaks the desktop's
// tray protocol. A tray host that starts after the icon was added (or starts
// again) is noticed by polling, and the icon is then added anew.

#include "host/os/tray_icon.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

namespace lumavex::os {

namespace {

// How often the program looks whether a tray host came up.
constexpr int kTrayHostPollMs = 2000;

// Menu texts are shown as given: "&" is no mnemonic marker here.
QString menuText(const QString& label)
{
    QString text = label;
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

class QtTrayIcon final : public TrayIcon {
public:
    QtTrayIcon(QWidget* owner, Callbacks callbacks)
        : m_callbacks(std::move(callbacks)),
          m_icon(new QSystemTrayIcon(owner)),
          m_menu(new QMenu(owner))
    {
        m_open = m_menu->addAction(QString());
        m_menu->addSeparator();
        m_quit = m_menu->addAction(QString());
        m_icon->setContextMenu(m_menu);
        QObject::connect(m_open, &QAction::triggered, m_icon, [this] { call(m_callbacks.onOpen); });
        QObject::connect(m_quit, &QAction::triggered, m_icon, [this] { call(m_callbacks.onQuit); });
        QObject::connect(m_icon, &QSystemTrayIcon::activated, m_icon, [this](QSystemTrayIcon::ActivationReason why) {
            if (why == QSystemTrayIcon::DoubleClick || why == QSystemTrayIcon::Trigger)
                call(m_callbacks.onShowAndRaise);
        });

        m_hostSeen = QSystemTrayIcon::isSystemTrayAvailable();
        m_poll = new QTimer(m_icon);
        m_poll->setInterval(kTrayHostPollMs);
        QObject::connect(m_poll, &QTimer::timeout, m_icon, [this] { pollTrayHost(); });
        m_poll->start();
    }

    ~QtTrayIcon() override
    {
        delete m_icon.data();
        delete m_menu.data();
    }

    bool add(const QIcon& icon, const QString& tip) override
    {
        if (!m_icon)
            return false;
        m_icon->setIcon(icon);
        m_icon->setToolTip(tip);
        // Without a tray host the add fails, as it would anywhere; the poll
        // adds the icon once a host is there.
        m_hostSeen = QSystemTrayIcon::isSystemTrayAvailable();
        if (!m_hostSeen)
            return false;
        m_icon->show();
        return m_icon->isVisible();
    }

    void modify(const QString& tip) override
    {
        if (m_icon)
            m_icon->setToolTip(tip);
    }

    void remove() override
    {
        if (m_icon)
            m_icon->hide();
    }

    void setMenuLabels(const QString& open, const QString& quit) override
    {
        m_open->setText(menuText(open));
        m_quit->setText(menuText(quit));
    }

private:
    static void call(const std::function<void()>& fn)
    {
        if (fn)
            fn();
    }

    void pollTrayHost()
    {
        const bool available = QSystemTrayIcon::isSystemTrayAvailable();
        const bool appeared = available && !m_hostSeen;
        m_hostSeen = available;
        if (appeared)
            call(m_callbacks.onTrayHostCreated);
    }

    Callbacks m_callbacks;
    QPointer<QSystemTrayIcon> m_icon;
    QPointer<QMenu> m_menu;
    QAction* m_open = nullptr;
    QAction* m_quit = nullptr;
    QTimer* m_poll = nullptr;
    bool m_hostSeen = false;
};

} // namespace

std::unique_ptr<TrayIcon> TrayIcon::create(QWidget* owner, Callbacks callbacks)
{
    return std::make_unique<QtTrayIcon>(owner, std::move(callbacks));
}

} // namespace lumavex::os
