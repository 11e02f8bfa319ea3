#pragma once
// The mapping between a slider's values and the pixels of its track, shared
// by the one-handle and the two-handle slider: the range, the snapping to
// divisions + 1 positions (0: continuous) and the part of the track the
// handle's centre travels (the track less `inset` at each end).

#include <QRectF>

#include <algorithm>
#include <cmath>

namespace lumavex::ui {

struct SliderScale {
    double min = 0;
    double max = 1;
    int divisions = 0;
    QRectF track;
    double inset = 0;

    double snapped(double v) const
    {
        if (divisions <= 0 || max <= min)
            return v;
        const double step = (max - min) / divisions;
        return min + std::round((v - min) / step) * step;
    }
    double positionOf(double v) const
    {
        const double span = max - min;
        const double f = span > 0 ? (std::clamp(v, min, max) - min) / span : 0.0;
        return track.left() + inset + f * (track.width() - 2 * inset);
    }
    double valueAt(double x) const
    {
        const double room = track.width() - 2 * inset;
        const double f = room > 0 ? std::clamp((x - track.left() - inset) / room, 0.0, 1.0) : 0.0;
        return snapped(min + f * (max - min));
    }
};

} // namespace lumavex::ui
