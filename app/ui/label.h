#pragma once
// Text in a style of the type scale and a colour role. Plain text unless
// setTextFormat asks for markup, so no outside name is read as rich text.

#include <QLabel>
#include <QList>
#include <QMargins>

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
    // Wrapped text is laid out anew for each width asked, and a layout asks
    // for the same few widths again and again: the heights are kept until
    // anything they depend on changes.
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // What the height for a width depends on.
    struct Measure {
        QString text;
        QFont font;
        QMargins contents;
        int margin = 0;
        int indent = 0;
        int frame = 0;
        bool wrap = false;
        Qt::TextFormat format = Qt::PlainText;
        Qt::Alignment alignment;
        qreal pixelRatio = 1;
        bool operator==(const Measure&) const = default;
    };
    Measure measure() const;
    void applyColor();

    mutable Measure m_measured;
    mutable QList<QPair<int, int>> m_heights;

    TextStyle m_style;
    Role m_role;
    QColor m_color;
    bool m_bold = false;
    bool m_elided = false;
};

} // namespace lumavex::ui
