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

#include "app/ui/slider_base.h"

namespace lumavex::ui {

class Slider : public SliderBase {
    Q_OBJECT
public:
    enum class Size { Standard, Big };

    explicit Slider(Size size = Size::Standard, QWidget* parent = nullptr);

    Size size() const { return m_size; }
    void setValue(double value);
    double value() const;
    // A band behind the track, left to right; empty stops remove it.
    void setBackground(const QGradientStops& stops);

    double activeValue() const override { return value(); }

signals:
    void changeStarted(double value);
    void changed(double value);
    void changeEnded(double value);

protected:
    void paintEvent(QPaintEvent* event) override;
    double trackHeight() const override;
    double thumbInset() const override;
    QString ownValueText() const override;
    void moveActive(double value) override;
    void reportStart() override { emit changeStarted(value()); }
    void reportEnd() override { emit changeEnded(value()); }

private:
    Size m_size;
    double m_value = 0;
    QGradientStops m_background;
};

// The big slider of the light pages: a Slider of the big size.
class BigSlider : public Slider {
    Q_OBJECT
public:
    explicit BigSlider(QWidget* parent = nullptr) : Slider(Size::Big, parent) {}
};

} // namespace lumavex::ui
