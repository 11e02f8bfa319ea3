#pragma once
// The camera picture of the camera pane with the TV screen's quad over it.
// The corners follow the mouse, and each corner is also a focusable handle
// that the arrow keys move (with an accessible name and its position as
// description), so the quad can be placed without a mouse.

#include <QColor>
#include <QRectF>
#include <QWidget>

#include <array>

namespace lumavex {

class CameraPaneState;

class CameraView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kDotRadius = 9;
    static constexpr double kOutline = 2;
    // One arrow key press moves a corner this far across the picture shown; with Shift, five times as far.
    static constexpr double kKeyStep = 0.01;
    static const QColor kAmber;
    static const QColor kGreen;

    CameraView(CameraPaneState& state, int maxHeight, QWidget* parent = nullptr);

    // Width / height of the picture as shown (after the turn); 0 without a thumbnail.
    double aspect() const;
    // Where the picture is drawn: centred, at most maxHeight high.
    QRectF pictureRect() const;
    QWidget* corner(int i) const { return m_corners[std::size_t(i)]; }
    // Follows the state: the corners' places, names and positions; repaints.
    void refresh();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CameraPaneState& m_state;
    int m_maxHeight;
    double m_shownAspect = 0;
    std::array<QWidget*, 4> m_corners{};
};

} // namespace lumavex
