#pragma once
// A page's top bar, 64 high: a back button (shown on pages above the root),
// the title (title large, one line with an ellipsis) or a title widget of
// the screen's own, and icon-button actions at the right.

#include <QWidget>

class QHBoxLayout;

namespace lumavex::ui {

class IconButton;
class Label;

class AppBar : public QWidget {
    Q_OBJECT
public:
    explicit AppBar(QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    Label* titleLabel() const { return m_title; }
    // Replaces the text title (null brings it back); takes ownership.
    void setTitleWidget(QWidget* widget);
    // Adds an icon button at the right end, after the actions added before.
    IconButton* addAction(const QString& iconName, const QString& tooltip);
    // Adds any widget (a menu button, a spinner) at the right end.
    void addActionWidget(QWidget* widget);
    IconButton* backButton() const { return m_back; }
    void setBackVisible(bool visible);
    void setBackTooltip(const QString& tooltip);

    QSize sizeHint() const override;

signals:
    void backClicked();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QHBoxLayout* m_row;
    QHBoxLayout* m_actions;
    IconButton* m_back;
    Label* m_title;
    QWidget* m_titleWidget = nullptr;
};

} // namespace lumavex::ui
