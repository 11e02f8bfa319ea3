#pragma once
// Chips, 32 high with small corners and a label-large text.
// - Choice: one of several; selected shows the secondary container.
// - Filter: on or off; selected also shows a check mark.
// - Action: a command ("New room"), never selected.
// Choice and filter chips flip on a click (toggled(bool)); screens set the
// selection again from their state when they redraw.

#include <QAbstractButton>

namespace lumavex::ui {

class Chip : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { Choice, Filter, Action };

    explicit Chip(const QString& text = {}, Kind kind = Kind::Choice, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    // A leading Material icon ("" for none); a selected filter chip shows
    // its check mark instead.
    void setIconName(const QString& name);
    QString iconName() const { return m_icon; }
    void setSelected(bool selected) { setChecked(selected); }
    bool isSelected() const { return isChecked(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString leadingIcon() const;

    Kind m_kind;
    QString m_icon;
};

} // namespace lumavex::ui
