#pragma once
// The press behaviour that cards and list rows share: when made clickable,
// a left press and release inside reports clicked(), and so do Space and
// Enter with the focus; a long press (LongPress::attach) that fired swallows
// the click. `pressed()` feeds the state layer while the press lasts.

#include <QWidget>

#include <optional>

namespace lumavex::ui {

class Pressable : public QWidget {
    Q_OBJECT
public:
    explicit Pressable(QWidget* parent = nullptr);

    void setClickable(bool clickable);
    bool isClickable() const { return m_clickable; }
    bool pressed() const { return m_pressed; }
    // Reports clicked() as a click would (assistive technology's press).
    void press();
    // Whether it shows as the chosen one of several (a running scene, the
    // place shown), for assistive technology: set here, or by the
    // properties "selected" or "current"; nothing when it is no choice.
    void setSelected(bool selected);
    std::optional<bool> chosenState() const;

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
