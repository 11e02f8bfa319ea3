#pragma once
// Text in a style of the type scale and a colour role. Plain text unless
// setTextFormat asks for markup, so no outside name is read as rich text.

#include <QLabel>

#include "app/ui/theme.h"
#include "app/ui/typography.h"

namespace lumavex::ui {

class Label : public QLabel {
    Q_OBJECT
public:
    explicit Label(const QString& text = {}, TextStyle style = TextStyle::bodyMedium, Role role = Role::onSurface,
                   QWidget* parent = nullptr);

    void setTextStyle(TextStyle style);
    TextStyle textStyle() const { return m_style; }
    void setRole(Role role);
    Role role() const { return m_role; }
    // A colour outside the scheme; invalid returns to the role.
    void setColor(const QColor& color);
    void setBold(bool bold);
    // One line, cut with an ellipsis where it does not fit.
    void setElided(bool elided);

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyColor();

    TextStyle m_style;
    Role m_role;
    QColor m_color;
    bool m_bold = false;
    bool m_elided = false;
};

} // namespace lumavex::ui
