/*
 * Builds an easing curve from one Bezier segment: a quick start, a gentle settling.
 */
#include "app/ui/motion.h"

#include <QPointF>

namespace lumavex::ui {

QEasingCurve standardEasing()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.2, 0.0), QPointF(0.0, 1.0), QPointF(1.0, 1.0));
    return curve;
}

} // namespace lumavex::ui
