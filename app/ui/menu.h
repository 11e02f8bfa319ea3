#pragma once
// A pop-up menu in the theme's colours (surface container, 48-high items
// with an optional Material icon), opened below the widget that asked.

#include <QMenu>

#include <functional>

namespace lumavex::ui {

class Menu : public QMenu {
    Q_OBJECT
public:
    explicit Menu(QWidget* parent = nullptr);

    // An item; the function runs when it is chosen.
    QAction* addItem(const QString& iconName, const QString& text, std::function<void()> onChosen);
    // Opens below the anchor (an app bar button), aligned to its right edge
    // when it would not fit to the right.
    void popupBelow(QWidget* anchor);

private:
    void restyle();
    QList<QPair<QAction*, QString>> m_icons;
};

} // namespace lumavex::ui
