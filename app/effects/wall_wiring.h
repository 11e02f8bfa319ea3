#pragma once
// The wiring check's logic: the wall lights the letter F through the layout
// being edited; from the drawing of an F that the user says the wall shows,
// find the start corner, direction and snake setting that explain it, or step
// through the other wirings one at a time for a scrambled picture. Only those
// three settings ever change.

#include "app/effects/fx2d_coords.h"
#include "app/effects/wall_layout.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace lumavex {

// One of the eight drawings of an F: w × h cells, row by row, 1 = lit.
// Code bit 0 mirrors left to right, bit 1 top to bottom, bit 2 transposes.
struct WallGlyph {
    int w = 0;
    int h = 0;
    std::vector<std::uint8_t> cells;
    bool lit(int x, int y) const { return cells[static_cast<std::size_t>(y * w + x)] != 0; }
};

WallGlyph wallGlyphF(int code);

// The cells of the assumed layout's grid (gridW × gridH, row by row) as a wall
// wired per `actual` shows them when the controller lights the upright F
// stretched over the assumed layout's grid. Empty when that grid is beyond
// the picture limits.
std::vector<std::uint8_t> wallSeenF(const WallCoords& assumed, const WallCoords& actual);

// The wiring that best explains drawing `code` on a wall laid out as
// `layout` with `pixels` LEDs, or nothing when the layout's own wiring does
// (and for a layout beyond the picture limits).
std::optional<WallLayout> wallFixF(const WallLayout& layout, std::int64_t pixels, int code);

// The 16 wirings of a layout: start tl, tr, bl, br; within each rows, then
// columns; within each snake off, then on. Everything else is copied.
std::vector<WallLayout> _wirings(const WallLayout& layout);

// How many of start, cols and snake differ (0 to 3).
int _changes(const WallLayout& a, const WallLayout& b);

// The 15 wirings that differ from the layout, fewest changes first.
std::vector<WallLayout> wallOtherWirings(const WallLayout& layout);

} // namespace lumavex
