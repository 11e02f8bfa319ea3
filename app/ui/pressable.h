#pragma once
// The press behaviour that cards and list rows share: when made clickable,
// a left press and release inside reports clicked(), and so do Space and
// Enter with the focus; a long press (LongPress::attach) that fired swallows
// the click. `pressed()` feeds the state layer while the press lasts.

#include <QWidget>

namespace lumavex::ui {

class Pressable : public QWidget {
    Q_OBJECT
public:
    explicit Pressable(QWidget* parent = nullptr);

    void setClickable(bool clickable);
    bool isClickable() const { return m_clickable; }
    bool pressed() const { return m_pressed; }

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool m_clickable = false;
    bool m_pressed = false;
};

} // namespace lumavex::ui
