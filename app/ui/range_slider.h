#pragma once
// A two-ended slider: a standard 4-high track with two 20 handles holding a
// start and an end value; the part between them is in the primary colour.
// A press takes the nearer handle (the end handle when they sit together and
// the press is right of them); the handles never cross. changed() reports
// every move of the user, changeEnded() the release. Setting the values from
// the screen's state reports nothing. From the keyboard, Tab-focus picks the
// start handle first; Space switches to the other, the arrows move it.

#include <QWidget>

#include "app/ui/slider_base.h"

namespace lumavex::ui {

class RangeSlider : public SliderBase {
    Q_OBJECT
public:
    enum class Handle { Start, End };

    explicit RangeSlider(QWidget* parent = nullptr);

    // Clamped into the range and put in order for showing.
    void setValues(double start, double end);
    double start() const;
    double end() const;
    // The handle the keyboard moves.
    Handle activeHandle() const { return m_active; }
    double activeValue() const override { return m_active == Handle::Start ? start() : end(); }

signals:
    void changeStarted(double start, double end);
    void changed(double start, double end);
    void changeEnded(double start, double end);

protected:
    void paintEvent(QPaintEvent* event) override;
    double trackHeight() const override;
    // "20 – 80".
    QString ownValueText() const override;
    void grab(double x) override;
    void moveActive(double value) override;
    void reportStart() override { emit changeStarted(start(), end()); }
    void reportEnd() override { emit changeEnded(start(), end()); }
    // Space switches to the other handle.
    bool ownKey(QKeyEvent* event) override;

private:
    double m_start = 0;
    double m_end = 1;
    Handle m_active = Handle::Start;
};

} // namespace lumavex::ui
