#pragma once
// A card: medium corners (12), 16 inner padding; filled (surface container
// highest, or a role or tint of its own) or outlined (outline variant
// border). A clickable card reports clicked(); LongPress::attach adds the
// long press, after which no click is reported.

#include <QColor>
#include <QVBoxLayout>
#include <QWidget>

#include "app/ui/theme.h"

namespace lumavex::ui {

class Card : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Filled, Outlined };

    explicit Card(Kind kind = Kind::Filled, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    // The card's own column, with the card's padding; add the content here.
    QVBoxLayout* column() const { return m_column; }
    void setPadding(int padding);
    // The fill of a filled card.
    void setRole(Role role);
    // A fill outside the scheme (a light's colour over the surface);
    // invalid returns to the role.
    void setTint(const QColor& color);
    QColor fill() const;
    void setClickable(bool clickable);
    bool isClickable() const { return m_clickable; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Kind m_kind;
    QVBoxLayout* m_column;
    Role m_role = Role::surfaceContainerHighest;
    QColor m_tint;
    bool m_clickable = false;
    bool m_pressed = false;
};

} // namespace lumavex::ui
