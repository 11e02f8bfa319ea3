#pragma once
// The colour dialog that the effect editor and the zones card pick colours
// with: a colour wheel over eight preset colours, Cancel and OK.

#include <qcoro/qcorotask.h>

#include <QColor>

#include <array>
#include <optional>

class QWidget;

namespace lumavex {

// The presets under the wheel, in their order: red, orange, yellow, green,
// cyan, blue, purple, white.
inline constexpr std::array<QRgb, 8> kPresetColors = {0xFFF44336, 0xFFFF9800, 0xFFFFEB3B, 0xFF4CAF50,
                                                      0xFF00BCD4, 0xFF2196F3, 0xFF9C27B0, 0xFFFFFFFF};

// The wheel's (hue, sat) on the 0..254 scales for a colour: its HSV hue and
// saturation (a grey, for which Qt has no hue, counts as hue 0); its
// brightness is dropped.
struct WheelPosition {
    int hue = 0;
    int sat = 0;
    bool operator==(const WheelPosition&) const = default;
};
WheelPosition wheelPositionOf(const QColor& colour);

// Shows the dialog over the context's navigator, the wheel starting at the
// initial colour. Answers a tapped preset's exact colour, on OK the wheel's
// hue and saturation at full brightness, and nothing on Cancel or when the
// dialog is dismissed.
QCoro::Task<std::optional<QColor>> pickColor(QWidget* context, QColor initial);

} // namespace lumavex
