#pragma once
// The wiring check's question: which of the eight drawings of an F the wall
// shows, or that it shows a scramble.

#include "app/effects/wall_wiring.h"

#include <qcoro/qcorotask.h>

#include <QAbstractButton>

#include <optional>

class QWidget;

namespace lumavex {

// The dialog's answer for "Scrambled: try another wiring".
inline constexpr int kWallScrambled = -1;

// A drawing's code (0..7), kWallScrambled, or nothing (cancelled or
// dismissed).
QCoro::Task<std::optional<int>> wallPickF(QWidget* context);

// One drawing on a black tile: its lit cells as white squares from the
// tile's top left corner. A click picks it.
class WallGlyphTile : public QAbstractButton {
    Q_OBJECT
public:
    explicit WallGlyphTile(int code, QWidget* parent = nullptr);

    int code() const { return m_code; }
    const WallGlyph& glyph() const { return m_glyph; }
    void setGlyph(WallGlyph glyph);
    // The side of one cell for a tile of this size.
    static double cellSide(const WallGlyph& glyph, QSizeF tile);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_code;
    WallGlyph m_glyph;
};

} // namespace lumavex
