#pragma once
// Small painting helpers the kit's widgets share: colours with opacity,
// Material state layers, rounded shapes.

#include <QColor>
#include <QPainter>
#include <QRectF>

class QWidget;

namespace lumavex::ui {

QColor withAlpha(QColor color, double opacity);
// The overlay at the given opacity laid over an opaque base.
QColor blend(const QColor& base, const QColor& overlay, double opacity);

// The opacity of the state layer for a widget's present state: pressed,
// focused by keyboard, hovered, or none.
double stateLayerOpacity(const QWidget* widget, bool pressed);
// Focused, and the focus came by Tab (so a focus ring or layer may show).
bool hasKeyboardFocus(const QWidget* widget);

void fillRounded(QPainter& p, const QRectF& rect, qreal radius, const QColor& color);
// A border drawn inside the rectangle.
void strokeRounded(QPainter& p, const QRectF& rect, qreal radius, const QColor& color, qreal width = 1.0);

} // namespace lumavex::ui
