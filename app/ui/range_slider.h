#pragma once
// A two-ended slider: a standard 4-high track with two 20 handles holding a
// start and an end value; the part between them is in the primary colour.
// A press takes the nearer handle (the end handle when they sit together and
// the press is right of them); the handles never cross. changed() reports
// every move of the user, changeEnded() the release. Setting the values from
// the screen's state reports nothing. From the keyboard, Tab-focus picks the
// start handle first; Space switches to the other, the arrows move it.

#include <QWidget>

#include "app/ui/slider_scale.h"

namespace lumavex::ui {

class RangeSlider : public QWidget {
    Q_OBJECT
public:
    enum class Handle { Start, End };

    explicit RangeSlider(QWidget* parent = nullptr);

    void setRange(double minimum, double maximum);
    double minimum() const { return m_min; }
    double maximum() const { return m_max; }
    // Clamped into the range and put in order for showing.
    void setValues(double start, double end);
    double start() const;
    double end() const;
    // Snaps to divisions + 1 positions; 0 for a continuous slider.
    void setDivisions(int divisions);
    int divisions() const { return m_divisions; }
    bool isDragging() const { return m_dragging; }
    // The handle the keyboard moves.
    Handle activeHandle() const { return m_active; }
    // What assistive technology reads as the value ("20 – 80" by default).
    void setValueText(const QString& text);
    QString valueText() const;

    QRectF trackRect() const;
    double positionOf(double value) const;
    double valueAt(double x) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void changeStarted(double start, double end);
    void changed(double start, double end);
    void changeEnded(double start, double end);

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
    void moveHandle(Handle handle, double v);

    double m_min = 0;
    double m_max = 1;
    double m_start = 0;
    double m_end = 1;
    int m_divisions = 0;
    bool m_dragging = false;
    Handle m_active = Handle::Start;
    QString m_valueText;
};

} // namespace lumavex::ui
