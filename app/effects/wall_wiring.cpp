/*
 * Works out which wiring makes a lit F look like the drawing that was picked. wallGlyphF turns a
 * code into a picture, and wallSeenF predicts what a wall wired one way shows when it is driven
 * through the coordinates of another. wallFixF compares the two for each of the 16 wirings and
 * keeps the closest, while wallOtherWirings puts the rest in order for stepping through. No state
 * is shared: layouts come in by const reference and the results are copies.
 */
#include "app/effects/wall_wiring.h"

#include "app/effects/fx2d_font.h"
#include "app/effects/fx_math.h"

#include <algorithm>

namespace lumavex {

using fxmath::tdiv;

namespace {

constexpr int kGlyphW = 5, kGlyphH = 7;

// The upright F of the font: column bytes, bit 0 the top row.
bool uprightF(std::int64_t column, std::int64_t row)
{
    // Beyond these bounds the lookup would read another character's bytes, so such cells count as
    // dark.
    if (column < 0 || column >= kGlyphW || row < 0 || row >= kGlyphH)
        return false;
    // Each character takes five bytes from code 32 on: 'F' is 70, so its columns are entries 190
    // to 194.
    return (fx2dFont[static_cast<std::size_t>(('F' - 32) * 5 + column)] >> row) & 1;
}

struct GridCell {
    std::int64_t x = 0, y = 0;
};

// An LED's cell on a map's grid: a grid layout's bytes, or a ring position
// spread over the grid.
GridCell cellOn(const WallCoords& c, std::size_t i, std::int64_t W, std::int64_t H, bool isGrid)
{
    const std::int64_t x = c.xy[2 * i], y = c.xy[2 * i + 1];
    if (isGrid)
        return {x, y};
    // Adding half the divisor rounds to the nearest cell. With W = 16, maxX = 255 and x = 128 this
    // is (1920 + 127) / 255 = 8. A map without extent falls on cell 0 instead of dividing by zero.
    const WallMap& m = c.map;
    return {m.maxX == 0 ? 0 : tdiv((W - 1) * x + tdiv(m.maxX, 2), m.maxX),
            m.maxY == 0 ? 0 : tdiv((H - 1) * y + tdiv(m.maxY, 2), m.maxY)};
}

bool gridFits(const WallMap& m)
{
    return m.gridW >= 1 && m.gridH >= 1 && m.gridW <= kFx2dMaxSide && m.gridH <= kFx2dMaxSide;
}

} // namespace

WallGlyph wallGlyphF(int code)
{
    const bool t = code & 4;
    WallGlyph g;
    g.w = t ? kGlyphH : kGlyphW;
    g.h = t ? kGlyphW : kGlyphH;
    g.cells.assign(static_cast<std::size_t>(g.w * g.h), 0);
    for (int i = 0; i < kGlyphW; ++i) {
        for (int j = 0; j < kGlyphH; ++j) {
            if (!uprightF(i, j))
                continue;
            // The transpose comes first and the mirrors use the transposed size. For code 5, font
            // cell (1, 0) becomes (0, 1), then x = 7 - 1 - 0 = 6, which is index 13.
            int x = t ? j : i, y = t ? i : j;
            if (code & 1)
                x = g.w - 1 - x;
            if (code & 2)
                y = g.h - 1 - y;
            g.cells[static_cast<std::size_t>(y * g.w + x)] = 1;
        }
    }
    return g;
}

std::vector<std::uint8_t> wallSeenF(const WallCoords& a, const WallCoords& b)
{
    if (!gridFits(a.map))
        return {};
    const std::int64_t W = a.map.gridW, H = a.map.gridH;
    std::vector<std::uint8_t> seen(static_cast<std::size_t>(W * H), 0);
    const std::size_t n = std::min(a.xy.size(), b.xy.size()) / 2;
    for (std::size_t i = 0; i < n; ++i) {
        if (a.xy[2 * i] == 255 || b.xy[2 * i] == 255)
            continue;
        const GridCell ca = cellOn(a, i, W, H, a.map.isGrid);
        const GridCell cb = cellOn(b, i, b.map.gridW, b.map.gridH, b.map.isGrid);
        // The result has the size of a's grid, but b's may have other sides. An x beyond W would
        // otherwise wrap into the next row.
        if (cb.x < 0 || cb.y < 0 || cb.x >= W || cb.y >= H)
            continue;
        // Where a puts the LED decides whether it is lit, where b puts it decides the cell that
        // shows it.
        seen[static_cast<std::size_t>(cb.y * W + cb.x)] = uprightF(tdiv(ca.x * 5, W), tdiv(ca.y * 7, H)) ? 1 : 0;
    }
    return seen;
}

std::vector<WallLayout> _wirings(const WallLayout& layout)
{
    std::vector<WallLayout> out;
    out.reserve(16);
    for (Corner start : {Corner::tl, Corner::tr, Corner::bl, Corner::br}) {
        for (bool cols : {false, true}) {
            for (bool snake : {false, true}) {
                WallLayout l = layout.copy();
                l.start = start;
                l.cols = cols;
                l.snake = snake;
                out.push_back(std::move(l));
            }
        }
    }
    return out;
}

int _changes(const WallLayout& a, const WallLayout& b)
{
    return (a.start != b.start) + (a.cols != b.cols) + (a.snake != b.snake);
}

std::optional<WallLayout> wallFixF(const WallLayout& layout, std::int64_t pixels, int code)
{
    if (!fx2dFits(layout, pixels))
        return std::nullopt;
    const WallCoords a = fx2dCoords(layout, pixels);
    const std::int64_t W = a.map.gridW, H = a.map.gridH;
    const WallGlyph g = wallGlyphF(code);
    std::vector<std::uint8_t> expected(static_cast<std::size_t>(W * H), 0);
    for (std::int64_t r = 0; r < H; ++r)
        for (std::int64_t c = 0; c < W; ++c)
            expected[static_cast<std::size_t>(r * W + c)] =
                g.lit(static_cast<int>(tdiv(g.w * c, W)), static_cast<int>(tdiv(g.h * r, H))) ? 1 : 0;

    std::int64_t best = std::int64_t{1} << 30;
    std::optional<WallLayout> winner;
    for (WallLayout& wiring : _wirings(layout)) {
        const std::vector<std::uint8_t> seen = wallSeenF(a, fx2dCoords(wiring, pixels));
        std::int64_t differ = 0;
        for (std::size_t i = 0; i < expected.size(); ++i)
            differ += seen[i] != expected[i];
        // Changes add at most 3, so one wrong cell (10) always outweighs them. They only break
        // ties between equal pictures, in favour of the layout's own wiring.
        const std::int64_t score = 10 * differ + _changes(layout, wiring);
        if (score < best) {
            best = score;
            winner = std::move(wiring);
        }
    }
    if (!winner || _changes(layout, *winner) == 0)
        return std::nullopt;
    return winner;
}

std::vector<WallLayout> wallOtherWirings(const WallLayout& layout)
{
    std::vector<WallLayout> all = _wirings(layout);
    std::erase_if(all, [&](const WallLayout& l) { return _changes(layout, l) == 0; });
    // Stable, so equal counts keep the order of _wirings: 5 wirings with one change, then 7 with
    // two, then 3 with three.
    std::stable_sort(all.begin(), all.end(), [&](const WallLayout& x, const WallLayout& y) {
        return _changes(layout, x) < _changes(layout, y);
    });
    return all;
}

} // namespace lumavex
