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
        : callbacks_(std::move(callbacks)), icon_(new QSystemTrayIcon(owner)), menu_(new QMenu(owner))
    {
        open_ = menu_->addAction(QString());
        menu_->addSeparator();
        quit_ = menu_->addAction(QString());
        icon_->setContextMenu(menu_);
        QObject::connect(open_, &QAction::triggered, icon_, [this] { call(callbacks_.onOpen); });
        QObject::connect(quit_, &QAction::triggered, icon_, [this] { call(callbacks_.onQuit); });
        QObject::connect(icon_, &QSystemTrayIcon::activated, icon_, [this](QSystemTrayIcon::ActivationReason why) {
            if (why == QSystemTrayIcon::DoubleClick || why == QSystemTrayIcon::Trigger)
                call(callbacks_.onShowAndRaise);
        });

        hostSeen_ = QSystemTrayIcon::isSystemTrayAvailable();
        poll_ = new QTimer(icon_);
        poll_->setInterval(kTrayHostPollMs);
        QObject::connect(poll_, &QTimer::timeout, icon_, [this] { pollTrayHost(); });
        poll_->start();
    }

    ~QtTrayIcon() override
    {
        delete icon_.data();
        delete menu_.data();
    }

    bool add(const QIcon& icon, const QString& tip) override
    {
        if (!icon_)
            return false;
        icon_->setIcon(icon);
        icon_->setToolTip(tip);
        // Without a tray host the add fails, as it would anywhere; the poll
        // adds the icon once a host is there.
        hostSeen_ = QSystemTrayIcon::isSystemTrayAvailable();
        if (!hostSeen_)
            return false;
        icon_->show();
        return icon_->isVisible();
    }

    void modify(const QString& tip) override
    {
        if (icon_)
            icon_->setToolTip(tip);
    }

    void remove() override
    {
        if (icon_)
            icon_->hide();
    }

    void setMenuLabels(const QString& open, const QString& quit) override
    {
        open_->setText(menuText(open));
        quit_->setText(menuText(quit));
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
        const bool appeared = available && !hostSeen_;
        hostSeen_ = available;
        if (appeared)
            call(callbacks_.onTrayHostCreated);
    }

    Callbacks callbacks_;
    QPointer<QSystemTrayIcon> icon_;
    QPointer<QMenu> menu_;
    QAction* open_ = nullptr;
    QAction* quit_ = nullptr;
    QTimer* poll_ = nullptr;
    bool hostSeen_ = false;
};

} // namespace

std::unique_ptr<TrayIcon> TrayIcon::create(QWidget* owner, Callbacks callbacks)
{
    return std::make_unique<QtTrayIcon>(owner, std::move(callbacks));
}

} // namespace lumavex::os
