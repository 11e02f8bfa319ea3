#pragma once
// The icon in the desktop's notification area ("tray") with its two-item menu.

#include <QIcon>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace lumavex::os {

class TrayIcon {
public:
    struct Callbacks {
        // The icon was double-clicked or selected.
        std::function<void()> onShowAndRaise;
        // Menu item 1 and menu item 2.
        std::function<void()> onOpen;
        std::function<void()> onQuit;
        // A tray host appeared (again) after the icon was added: the icon has
        // to be added anew to be seen.
        std::function<void()> onTrayHostCreated;
    };

    // `owner` is the main window; the icon and its menu live no longer than it.
    static std::unique_ptr<TrayIcon> create(QWidget* owner, Callbacks callbacks);
    virtual ~TrayIcon() = default;

    // Adds the icon with `tip`; true when the tray shows it now.
    virtual bool add(const QIcon& icon, const QString& tip) = 0;
    // Replaces the tip of an added icon.
    virtual void modify(const QString& tip) = 0;
    // Removes the icon (nothing when it is not there).
    virtual void remove() = 0;
    // The texts of menu items 1 and 2.
    virtual void setMenuLabels(const QString& open, const QString& quit) = 0;
};

} // namespace lumavex::os
