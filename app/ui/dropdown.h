#pragma once
// A drop-down choice: a 40-high outlined box showing the chosen item's text
// and an arrow; a click opens the items as a menu. chosen() reports the
// user's choice; setCurrent() shows the screen's state without telling.

#include <QString>
#include <QVector>
#include <QWidget>

namespace lumavex::ui {

class Menu;

class Dropdown : public QWidget {
    Q_OBJECT
public:
    explicit Dropdown(QWidget* parent = nullptr);

    void addItem(const QString& key, const QString& text);
    void clear();
    int count() const { return m_items.size(); }
    void setCurrent(const QString& key);
    QString currentKey() const { return m_current; }
    QString currentText() const;
    // Chooses as a click on the menu item would (keyboard, tests).
    void choose(const QString& key);
    // Opens the items as a menu below it, as a click does.
    void openMenu();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void chosen(const QString& key);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Tells assistive technology that the chosen item changed.
    void announceValue();
    struct Item {
        QString key;
        QString text;
    };
    QVector<Item> m_items;
    QString m_current;
};

} // namespace lumavex::ui
