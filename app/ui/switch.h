#pragma once
// A Material switch: track 52 x 32; off: outlined track, 16 thumb; on:
// primary track, 24 thumb in on-primary; 28 while pressed. A click flips it
// (toggled(bool)) and the thumb slides over the state-change time.

#include <QAbstractButton>
#include <QVariantAnimation>

namespace lumavex::ui {

class Switch : public QAbstractButton {
    Q_OBJECT
public:
    explicit Switch(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void checkStateSet() override;
    void nextCheckState() override;

private:
    QVariantAnimation m_slide; // 0 = off position, 1 = on position
    double m_pos = 0;
};

} // namespace lumavex::ui
