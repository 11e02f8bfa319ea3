#pragma once
// Sliders over a range of real values.
// - Standard: a 4-high track and a 20 handle in the primary colour.
// - Big: a 28-high track with rounded ends and a white thumb of radius 14;
//   the active part is primary, the rest a muted surface colour. With a
//   background (a colour band) the track is invisible and the band is drawn
//   in its place.
// The shown value is always clamped into the range; changed() reports every
// move of the user, changeEnded() the release. Setting the value from the
// screen's state reports nothing.

#include <QGradientStops>
#include <QWidget>

#include "app/ui/slider_scale.h"

namespace lumavex::ui {

class Slider : public QWidget {
    Q_OBJECT
public:
    enum class Size { Standard, Big };

    explicit Slider(Size size = Size::Standard, QWidget* parent = nullptr);

    Size size() const { return m_size; }
    void setRange(double minimum, double maximum);
    double minimum() const { return m_min; }
    double maximum() const { return m_max; }
    void setValue(double value);
    double value() const;
    // Snaps to divisions + 1 positions; 0 for a continuous slider.
    void setDivisions(int divisions);
    int divisions() const { return m_divisions; }
    // A band behind the track, left to right; empty stops remove it.
    void setBackground(const QGradientStops& stops);
    bool isDragging() const { return m_dragging; }
    // What assistive technology reads as the value (the number by default).
    void setValueText(const QString& text);
    QString valueText() const;

    // Where the track runs, and the position of a value on it.
    QRectF trackRect() const;
    double positionOf(double value) const;
    double valueAt(double x) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void changeStarted(double value);
    void changed(double value);
    void changeEnded(double value);

protected:
    // A lost press (ui/press_loss.h) ends the drag as its release would.
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    SliderScale scale() const;
    void announceValue();
    void moveTo(double v);
    double thumbTravelInset() const;

    Size m_size;
    double m_min = 0;
    double m_max = 1;
    double m_value = 0;
    int m_divisions = 0;
    QGradientStops m_background;
    bool m_dragging = false;
    QString m_valueText;
};

// The big slider of the light pages: a Slider of the big size.
class BigSlider : public Slider {
    Q_OBJECT
public:
    explicit BigSlider(QWidget* parent = nullptr) : Slider(Size::Big, parent) {}
};

} // namespace lumavex::ui
