#pragma once
// LED coordinates of a wall: two bytes for every LED of the strip, telling
// where it sits on the wall (x 255: not on it), and a summary map.
//
// For a matrix or panels layout the bytes are the LED's grid cell (column from
// the left, row from the top), which the map's 8.8 fixed-point scales turn into
// a position in the common 0..254 space; for rings the bytes are that position
// already. All arithmetic is on integers, so every platform gives the same
// bytes.

#include "app/effects/wall_layout.h"

#include <cstdint>
#include <vector>

namespace lumavex {

// Limits of the wall pictures (the 2D preview, the wiring check). A byte can
// name 255 columns or rows (255 itself means "not on the wall"), and a
// controller's strip is far below 65536 LEDs; a layout answer beyond these is
// not drawn at all, so an absurd answer allocates nothing.
inline constexpr std::int64_t kFx2dMaxPixels = 65536;
inline constexpr std::int64_t kFx2dMaxSide = 255;
inline constexpr std::int64_t kFx2dMaxCells = kFx2dMaxSide * kFx2dMaxSide;

// floor(√n) for 0 <= n < 2^32, by the bitwise method (no floating point).
std::int64_t fx2dIsqrt(std::int64_t n);

struct WallMap {
    std::int64_t pixels = 0;
    std::int64_t placed = 0;
    std::int64_t gridW = 1;
    std::int64_t gridH = 1;
    std::uint16_t scaleX = 0;
    std::uint16_t scaleY = 0;
    std::int64_t maxX = 0;
    std::int64_t maxY = 0;
    std::int64_t centreX = 0;
    std::int64_t centreY = 0;
    bool isGrid = false;

    // Distance of a position from the centre, as an integer.
    std::int64_t dist(std::int64_t x, std::int64_t y) const;

    bool operator==(const WallMap&) const = default;
};

struct WallCoords {
    std::vector<std::uint8_t> xy; // x, y of LED 0, then LED 1, ...
    WallMap map;

    // The position of LED i in the 0..254 space (for a grid, its cell
    // scaled); meaningless for an LED whose x byte is 255.
    std::int64_t posX(std::size_t i) const;
    std::int64_t posY(std::size_t i) const;

    bool operator==(const WallCoords&) const = default;
};

// Whether a layout and LED count stay inside the picture limits above.
bool fx2dFits(const WallLayout& layout, std::int64_t pixels);

// The coordinates of every LED of a strip of `pixels` LEDs (a negative count
// counts as 0). Any layout stays inside its buffers; one beyond the limits
// above still allocates 2 bytes per LED, so callers with outside input check
// `fx2dFits` first.
WallCoords fx2dCoords(const WallLayout& layout, std::int64_t pixels);

} // namespace lumavex
