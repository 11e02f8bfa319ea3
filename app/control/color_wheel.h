#pragma once
// The round hue and saturation picker of the light pages and the colour
// dialog. It works on the light scales: hue and saturation are integers
// 0..254 (hue 0 red at 3 o'clock, growing clockwise on screen; saturation 0 at
// the centre, 254 on the edge). It keeps no colour of its own choosing: the
// owner passes hue and saturation in, hears every touch point through
// onChanged, shows the new values with setColor, and is told through
// onChangeEnd when the user lets go.
//
// The widget is the disc's square plus a margin on every side, so that the
// thumb and its shadow show whole where they hang over the edge; positions
// of the disc (as _at takes them) are measured from the square's top left.

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QSizeF>
#include <QWidget>

#include <functional>

class QPainter;

namespace lumavex {

class ColorWheel : public QWidget {
    Q_OBJECT
public:
    using OnChanged = std::function<void(int hue, int sat)>;
    using OnChangeEnd = std::function<void()>;

    // The disc: the sweep of hues, white towards the centre, a thin ring in
    // the page's surface colour.
    class WheelPainter {
    public:
        explicit WheelPainter(const QColor& ring) : m_ring(ring) {}
        QColor ring() const { return m_ring; }
        void paint(QPainter& canvas, const QSizeF& size) const;
        // The disc depends on nothing but the ring colour (and its size,
        // which the wheel watches itself).
        bool shouldRepaint(const WheelPainter& previous) const { return previous.m_ring != m_ring; }

    private:
        QColor m_ring;
    };

    // The thumb's diameter, its border and the room it needs beyond the disc.
    static constexpr int kThumb = 32;
    static constexpr int kThumbBorder = 3;
    static constexpr int kMargin = kThumb / 2 + 8;

    // onChangeEnd may be empty (the colour dialog has none); size is the
    // side of the disc's square in logical pixels.
    ColorWheel(int hue, int sat, OnChanged onChanged, OnChangeEnd onChangeEnd, qreal size, QWidget* parent = nullptr);

    int hue() const { return m_hue; }
    int sat() const { return m_sat; }
    qreal wheelSize() const { return m_size; }
    // What the owner does after each change: show these values.
    void setColor(int hue, int sat);
    void setWheelSize(qreal size);

    // Turns a point of the disc's square into (hue, sat) and reports it.
    void _at(const QPointF& position);

    // The thumb's centre in the disc's square, and its colour.
    QPointF thumbCenter() const;
    QColor thumbColor() const;
    // The disc's square within the widget.
    QRectF discRect() const;
    const WheelPainter& painter() const { return m_painter; }

    // "h°, s%", what assistive technology reads as the wheel's value.
    QString accessibleValue() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // A lost press (ui/press_loss.h) ends a drag as its release would; a
    // tap that lost its release picks nothing.
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void followRing();
    QPointF toDisc(const QPointF& widgetPosition) const;

    int m_hue;
    int m_sat;
    OnChanged m_onChanged;
    OnChangeEnd m_onChangeEnd;
    qreal m_size;
    WheelPainter m_painter;
    // The disc drawn once for its size, pixel ratio and painter.
    QImage m_disc;
    bool m_pressed = false;
    bool m_dragging = false;
    QPointF m_pressAt;
};

} // namespace lumavex
