#pragma once
// A card: medium corners (12), 16 inner padding; filled (surface container
// highest, or a role or tint of its own) or outlined (outline variant
// border). A clickable card reports clicked(); LongPress::attach adds the
// long press, after which no click is reported.

#include <QColor>
#include <QVBoxLayout>

#include "app/ui/pressable.h"
#include "app/ui/theme.h"

namespace lumavex::ui {

class Card : public Pressable {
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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind m_kind;
    QVBoxLayout* m_column;
    Role m_role = Role::surfaceContainerHighest;
    QColor m_tint;
};

} // namespace lumavex::ui
