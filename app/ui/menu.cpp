/*
 * Builds a pop-up menu whose colours come from the theme through a style sheet. The constructor
 * and every theme change run restyle(), which writes the sheet anew and tints the icons again. For
 * that, addItem() remembers each action that has an icon together with the icon's name, since a
 * finished icon keeps its old colour.
 */
#include "app/ui/menu.h"

#include <QEvent>
#include <QScreen>

#include "app/ui/icons.h"
#include "app/ui/paint.h"
#include "app/ui/theme.h"
#include "app/ui/typography.h"

namespace lumavex::ui {

namespace {

QString css(const QColor& c)
{
    // The alpha is written as a fraction from 0 to 1, not as 0 to 255.
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

} // namespace

Menu::Menu(QWidget* parent) : QMenu(parent)
{
    setFont(ui::font(TextStyle::labelLarge));
    connect(&Theme::instance(), &Theme::changed, this, &Menu::restyle);
    restyle();
}

QAction* Menu::addItem(const QString& iconName, const QString& text, std::function<void()> onChosen)
{
    // The text is shown as it is: an "&" in a name from a controller ("Rock &
    // Roll") is no shortcut marker.
    QAction* a = addAction(QString(text).replace(QLatin1Char('&'), QLatin1String("&&")));
    if (!iconName.isEmpty()) {
        a->setIcon(Icons::icon(iconName, Theme::color(Role::onSurfaceVariant)));
        m_icons.push_back({a, iconName});
    }
    // A choice closes the menu. A click has closed it already; a screen
    // reader's press triggers the item with the menu still open.
    connect(a, &QAction::triggered, this, [this, f = std::move(onChosen)] {
        if (isVisible())
            close();
        if (f)
            f();
    });
    return a;
}

void Menu::popupBelow(QWidget* anchor)
{
    QPoint at = anchor->mapToGlobal(QPoint(0, anchor->height()));
    const QSize size = sizeHint();
    if (const QScreen* screen = anchor->screen()) {
        // Near the right edge the menu's right side lines up with the anchor's. With an anchor at
        // 1860, 40 wide, a menu 200 wide and a screen ending at 1919, 2060 is too far, so x
        // becomes 1900 - 200 = 1700.
        if (at.x() + size.width() > screen->availableGeometry().right())
            at.setX(anchor->mapToGlobal(QPoint(anchor->width(), 0)).x() - size.width());
    }
    popup(at);
}

void Menu::restyle()
{
    const QColor on = Theme::color(Role::onSurface);
    setStyleSheet(QStringLiteral("QMenu { background: %1; color: %2; border: none; padding: 8px 0; }"
                                 "QMenu::item { padding: 14px 24px 14px 12px; background: transparent; }"
                                 "QMenu::item:selected { background: %3; }"
                                 "QMenu::item:disabled { color: %4; }"
                                 "QMenu::icon { padding-left: 12px; }"
                                 "QMenu::separator { height: 1px; background: %5; margin: 8px 0; }")
                      .arg(css(Theme::color(Role::surfaceContainer)), css(on), css(withAlpha(on, 0.08)),
                           css(withAlpha(on, 0.38)), css(Theme::color(Role::outlineVariant))));
    for (const auto& [action, name] : m_icons)
        action->setIcon(Icons::icon(name, Theme::color(Role::onSurfaceVariant)));
}

} // namespace lumavex::ui
