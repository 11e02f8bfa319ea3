#pragma once
// The 5 × 7 font of the 2D text effect and the wiring check's letter F: 95
// glyphs for the character codes 32 to 126, the glyph of code c at index
// (c - 32) · 5, one byte per column from the left, bit r the pixel in row r
// counted from the top.

#include <array>
#include <cstdint>

namespace lumavex {

extern const std::array<std::uint8_t, 95 * 5> fx2dFont;

} // namespace lumavex
