#pragma once
// A list row: one line (56 high) or two (72), 16 side padding; an optional
// leading icon or widget, the title (body large) with an optional subtitle
// (body medium), an optional trailing widget (a switch, a button). A
// clickable row reports clicked(); LongPress::attach adds the long press.

#include "app/ui/pressable.h"
#include "app/ui/theme.h"

class QHBoxLayout;

namespace lumavex::ui {

class IconView;
class Label;

class ListRow : public Pressable {
    Q_OBJECT
public:
    explicit ListRow(const QString& title = {}, const QString& subtitle = {}, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    // "" makes it a one-line row.
    void setSubtitle(const QString& subtitle);
    QString subtitle() const;
    // A leading Material icon; "" removes it.
    void setLeadingIcon(const QString& name, Role role = Role::onSurfaceVariant);
    IconView* leadingIcon() const { return m_icon; }
    // Any leading widget instead of an icon (takes ownership; null removes it).
    void setLeading(QWidget* widget);
    // The trailing widget (takes ownership; null removes it).
    void setTrailing(QWidget* widget);
    QWidget* trailing() const { return m_trailing; }
    Label* titleLabel() const { return m_title; }
    Label* subtitleLabel() const { return m_subtitle; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int rowHeight() const;

    QHBoxLayout* m_row;
    IconView* m_icon;
    QWidget* m_leading = nullptr;
    QWidget* m_trailing = nullptr;
    Label* m_title;
    Label* m_subtitle;
};

} // namespace lumavex::ui
