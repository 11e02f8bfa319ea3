#pragma once
// One row of a card's list (a rule, a schedule, a feature): a leading icon,
// lines of text that wrap, and controls at the end (a switch, a delete
// button). A clickable row reports clicked() for a press elsewhere than on
// its controls, and for Space or Enter with the focus.

#include "app/ui/pressable.h"
#include "app/ui/theme.h"
#include "app/ui/typography.h"

class QHBoxLayout;
class QVBoxLayout;

namespace lumavex {

namespace ui {
class IconView;
class Label;
} // namespace ui

class CardRow : public ui::Pressable {
    Q_OBJECT
public:
    explicit CardRow(const QString& icon, QWidget* parent = nullptr);

    ui::IconView* icon() const { return m_icon; }
    // A line under the others, as plain text; named for tests.
    ui::Label* addLine(const QString& text, ui::TextStyle style, ui::Role role, const char* name);
    // A view under the lines (a text with a button).
    void addView(QWidget* view);
    // A control at the end (takes ownership).
    void addTrailing(QWidget* control);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QHBoxLayout* m_row;
    QVBoxLayout* m_lines;
    ui::IconView* m_icon;
};

} // namespace lumavex
