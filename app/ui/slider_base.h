#pragma once
// What the one-handle and the two-handle slider share: the range and its
// divisions, the track's geometry, the drag (a press takes a handle, moves
// follow it, the release or a lost press ends it), the keys (arrows step,
// Home and End go to the ends), the wheel left to the page, and what
// assistive technology reads and sets: the value of the handle the keys
// move, the range, and the value text. Each slider says how its handles
// move and reports its own signals.

#include <QWidget>

#include "app/ui/slider_scale.h"

namespace lumavex::ui {

class SliderBase : public QWidget {
    Q_OBJECT
public:
    void setRange(double minimum, double maximum);
    double minimum() const { return m_min; }
    double maximum() const { return m_max; }
    // Snaps to divisions + 1 positions; 0 for a continuous slider.
    void setDivisions(int divisions);
    int divisions() const { return m_divisions; }
    bool isDragging() const { return m_dragging; }
    // What assistive technology reads as the value (the slider's own text
    // for its values by default).
    void setValueText(const QString& text);
    QString valueText() const;

    // Where the track runs, and the position of a value on it.
    QRectF trackRect() const;
    double positionOf(double value) const;
    double valueAt(double x) const;

    // The value of the handle the keys move, and moving it as the user
    // would (reported as a whole change: started, changed, ended).
    virtual double activeValue() const = 0;
    void moveByUser(double value);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    explicit SliderBase(QWidget* parent);

    SliderScale scale() const;
    // Tells assistive technology that the value changed.
    void announceValue();

    // The track's height and how far in from its ends a handle's centre stops.
    virtual double trackHeight() const = 0;
    virtual double thumbInset() const { return 0.0; }
    // The value text when none is set.
    virtual QString ownValueText() const = 0;
    // A press at x: which handle it takes.
    virtual void grab(double x) { Q_UNUSED(x); }
    // Moves the active handle to a value (clamped by the slider), reporting
    // changed() when it moved.
    virtual void moveActive(double value) = 0;
    virtual void reportStart() = 0;
    virtual void reportEnd() = 0;
    // A key of the slider's own before the shared ones; true when taken.
    virtual bool ownKey(QKeyEvent* event)
    {
        Q_UNUSED(event);
        return false;
    }

    // A lost press (ui/press_loss.h) ends the drag as its release would.
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

    double m_min = 0;
    double m_max = 1;

private:
    int m_divisions = 0;
    bool m_dragging = false;
    QString m_valueText;
};

} // namespace lumavex::ui
