#pragma once
// A Material check box (18 box, 2 border; ticked: primary with a check in
// on-primary) with its label after it; the whole row takes the click.

#include <QAbstractButton>

namespace lumavex::ui {

class CheckBox : public QAbstractButton {
    Q_OBJECT
public:
    explicit CheckBox(const QString& text = {}, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace lumavex::ui
