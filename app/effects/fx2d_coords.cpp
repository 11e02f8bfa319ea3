#include "app/effects/fx2d_coords.h"

#include "app/effects/fx_math.h"

#include <algorithm>

namespace lumavex {

using namespace fxmath;

namespace {

struct Cell {
    std::int64_t x = 0, y = 0;
};

// The n-th cell of a w × h grid (w, h >= 1, n >= 0).
Cell _gridPos(std::int64_t n, std::int64_t w, std::int64_t h, bool cols, bool snake, Corner start)
{
    Cell c;
    if (!cols) {
        c.y = tdiv(n, w);
        c.x = pmod(n, w);
        if (snake && (c.y & 1))
            c.x = w - 1 - c.x;
    } else {
        c.x = tdiv(n, h);
        c.y = pmod(n, h);
        if (snake && (c.x & 1))
            c.y = h - 1 - c.y;
    }
    if (start == Corner::tr || start == Corner::br)
        c.x = w - 1 - c.x;
    if (start == Corner::bl || start == Corner::br)
        c.y = h - 1 - c.y;
    return c;
}

// The j-th wall cell of a matrix or panels layout, as its two bytes. Only the
// low 8 bits are kept, so the sums wrap in unsigned arithmetic, which keeps
// those bits exact even for layouts far beyond the limits.
std::pair<std::uint8_t, std::uint8_t> _cellOf(const WallLayout& l, std::int64_t j)
{
    if (l.type == WallType::matrix) {
        const Cell c = _gridPos(j, l.w, l.h, l.cols, l.snake, l.start);
        return {static_cast<std::uint8_t>(u8(c.x)), static_cast<std::uint8_t>(u8(c.y))};
    }
    const std::int64_t perPanel = satMul(l.w, l.h);
    const std::int64_t p = tdiv(j, perPanel);
    const Cell panel = _gridPos(p, l.pw, l.ph, l.pcols, l.psnake, l.pstart);
    Cell c = _gridPos(pmod(j, perPanel), l.w, l.h, l.cols, l.snake, l.start);
    if (l.pturn && (p & 1)) {
        c.x = l.w - 1 - c.x;
        c.y = l.h - 1 - c.y;
    }
    const auto wrap = [](std::int64_t v) { return static_cast<std::uint64_t>(v); };
    return {static_cast<std::uint8_t>(wrap(panel.x) * wrap(l.w) + wrap(c.x)),
            static_cast<std::uint8_t>(wrap(panel.y) * wrap(l.h) + wrap(c.y))};
}

// Finds the ring of successive cells. A cell passes a ring when its number
// within the remaining rings is at least that ring's count; a later cell
// passes every ring an earlier one passed, so the search can go on from where
// the previous cell stopped instead of starting at the outer ring each time.
class RingCursor {
public:
    explicit RingCursor(const std::vector<std::int64_t>& rings) : m_rings(rings) {}

    // Ring index and number within that ring of the next cell.
    std::pair<std::size_t, std::int64_t> next()
    {
        if (m_started)
            m_j = satAdd(m_j, 1);
        m_started = true;
        while (m_r + 1 < m_rings.size() && m_j >= m_rings[m_r]) {
            m_j = satSub(m_j, m_rings[m_r]);
            ++m_r;
        }
        return {m_r, m_j};
    }

private:
    const std::vector<std::int64_t>& m_rings;
    std::size_t m_r = 0;
    std::int64_t m_j = 0;
    bool m_started = false;
};

// Position of LED j of ring r: LED 0 of every ring at the top, the others
// clockwise, evenly spaced; the outer ring has radius 127.
std::pair<std::uint8_t, std::uint8_t> _ringPos(const std::vector<std::int64_t>& rings, std::size_t r, std::int64_t j)
{
    const std::int64_t count = static_cast<std::int64_t>(rings.size());
    const std::int64_t n = rings[r];
    if (n < 1) // cannot be reached by the walk; kept so that nothing divides by 0
        return {127, 127};
    const std::int64_t radius = n == 1 ? 0 : tdiv((count - static_cast<std::int64_t>(r)) * 127, count);
    const std::int64_t a = u8(tdiv(satMul(j, 256), n));
    const std::int64_t x = 127 + tdiv(radius * (sine(a) - 128), 128);
    const std::int64_t y = 127 - tdiv(radius * (sine(a + 64) - 128), 128);
    return {static_cast<std::uint8_t>(u8(x)), static_cast<std::uint8_t>(u8(y))};
}

std::uint16_t scaleFor(std::int64_t pitch, std::int64_t extent)
{
    return static_cast<std::uint16_t>(u16(tdiv(satAdd(satMul(pitch, 65024), tdiv(extent, 2)), extent)));
}

} // namespace

std::int64_t fx2dIsqrt(std::int64_t n)
{
    std::int64_t b = std::int64_t{1} << 30;
    while (b > n)
        b >>= 2;
    std::int64_t r = 0;
    while (b != 0) {
        if (n >= r + b) {
            n -= r + b;
            r = (r >> 1) + b;
        } else {
            r >>= 1;
        }
        b >>= 2;
    }
    return r;
}

std::int64_t WallMap::dist(std::int64_t x, std::int64_t y) const
{
    const std::int64_t dx = x - centreX, dy = y - centreY;
    return fx2dIsqrt(dx * dx + dy * dy);
}

std::int64_t WallCoords::posX(std::size_t i) const
{
    const std::int64_t x = xy[2 * i];
    return map.isGrid ? (x * map.scaleX + 128) >> 8 : x;
}

std::int64_t WallCoords::posY(std::size_t i) const
{
    const std::int64_t y = xy[2 * i + 1];
    return map.isGrid ? (y * map.scaleY + 128) >> 8 : y;
}

bool fx2dFits(const WallLayout& layout, std::int64_t pixels)
{
    if (pixels < 0 || pixels > kFx2dMaxPixels)
        return false;
    const auto [columns, rows] = layout.size();
    return columns <= kFx2dMaxSide && rows <= kFx2dMaxSide;
}

WallCoords fx2dCoords(const WallLayout& layout, std::int64_t pixels)
{
    WallCoords out;
    WallMap& m = out.map;
    pixels = std::max<std::int64_t>(pixels, 0);
    m.pixels = pixels;
    out.xy.assign(static_cast<std::size_t>(pixels) * 2, 0);

    const auto [W, H] = layout.size();
    std::int64_t C = layout.cells();
    const bool grid = layout.type == WallType::matrix || layout.type == WallType::panels;
    // A grid with a side below 1 has no cells to walk (its product may still
    // come out positive, as for -4 × -4).
    if (grid && (layout.w < 1 || layout.h < 1 || (layout.type == WallType::panels && (layout.pw < 1 || layout.ph < 1))))
        C = 0;

    const std::int64_t EX = W >= 2 ? satMul(W - 1, layout.pitchX) : 0;
    const std::int64_t EY = H >= 2 ? satMul(H - 1, layout.pitchY) : 0;
    const std::int64_t E = std::max(EX, EY);
    m.isGrid = grid;
    if (E != 0) {
        m.scaleX = scaleFor(layout.pitchX, E);
        m.scaleY = scaleFor(layout.pitchY, E);
    }

    std::int64_t minX = 255, minY = 255, maxX = 0, maxY = 0;
    std::int64_t j = 0;
    std::size_t k = 0;
    RingCursor ring(layout.rings);
    const std::vector<WallSkip>& runs = layout.skip;
    for (std::int64_t i = 0; i < pixels; ++i) {
        while (k < runs.size() && i >= satAdd(runs[k].start, runs[k].count))
            ++k;
        const std::size_t at = static_cast<std::size_t>(i) * 2;
        if (k < runs.size() && i >= runs[k].start) {
            out.xy[at] = 255;
            continue;
        }
        if (j >= C || layout.type == WallType::line) {
            out.xy[at] = 255;
            ++j;
            continue;
        }
        std::pair<std::uint8_t, std::uint8_t> b;
        if (layout.type == WallType::ring) {
            const auto [r, n] = ring.next();
            b = _ringPos(layout.rings, r, n);
        } else {
            b = _cellOf(layout, j);
        }
        out.xy[at] = b.first;
        out.xy[at + 1] = b.second;
        ++j;
        ++m.placed;
        const std::int64_t px = out.posX(static_cast<std::size_t>(i));
        const std::int64_t py = out.posY(static_cast<std::size_t>(i));
        minX = std::min(minX, px);
        maxX = std::max(maxX, px);
        minY = std::min(minY, py);
        maxY = std::max(maxY, py);
    }
    if (m.placed == 0)
        minX = minY = 0;
    m.maxX = maxX;
    m.maxY = maxY;
    m.centreX = tdiv(minX + maxX, 2);
    m.centreY = tdiv(minY + maxY, 2);
    if (layout.type == WallType::ring) {
        m.gridW = m.gridH = 24;
    } else {
        m.gridW = W < 1 ? 1 : W;
        m.gridH = H < 1 ? 1 : H;
    }
    return out;
}

} // namespace lumavex
