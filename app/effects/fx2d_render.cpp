/*
 * Turns time, speed and a wall's coordinates into three colour bytes per LED for one of ten
 * effects. Each render advances the clock, runs any fixed simulation steps that are due, then
 * colours the LEDs. The first five modes are pure functions of time and position; the others look
 * up a grid cell, which holds simulated state or, for text, is worked out from the scroll. The
 * renderer keeps a pointer to the coordinates, so they must outlive it unchanged. Random draws
 * come from one generator, so their order is part of the picture.
 */
#include "app/effects/fx2d_render.h"

#include "app/effects/fx2d_font.h"
#include "app/effects/fx_math.h"

#include <QString>

#include <algorithm>

namespace lumavex {

using namespace fxmath;
using Col = FxEngine::Col;

namespace {

// The order matters: modes up to kRadar are computed from the position, and kFire to kStars are
// the stepped ones, both tested by range.
enum Mode { kRainbow, kRipple, kPlasma, kLava, kRadar, kFire, kRain, kFireworks, kStars, kText };

// arctan(i / 32) in 256ths of a turn, to the nearest integer.
constexpr std::array<std::int64_t, 33> kAtan = {0,  1,  3,  4,  5,  6,  8,  9,  10, 11, 12, 13, 15, 16, 17, 18, 19,
                                                20, 21, 22, 23, 24, 25, 25, 26, 27, 28, 29, 29, 30, 31, 31, 32};

const std::vector<FxRgb> kRainbowPal = {{255, 0, 0},   {255, 255, 0}, {0, 255, 0},
                                        {0, 255, 255}, {0, 0, 255},   {255, 0, 255}};
const std::vector<FxRgb> kLavaPal = {{20, 0, 0}, {180, 10, 0}, {255, 90, 0}, {255, 200, 40}};
// This palette and the rain's begin with black, so a state byte of 0 shows as an unlit LED.
const std::vector<FxRgb> kFirePal = {{0, 0, 0}, {160, 0, 0}, {255, 80, 0}, {255, 200, 0}, {255, 255, 180}};
const std::vector<FxRgb> kRainPal = {{0, 0, 0}, {0, 90, 10}, {0, 255, 60}, {200, 255, 200}};

bool stepped(int mode)
{
    return mode >= kFire && mode <= kStars;
}

// One less than the brightness it had, and an eighth (or a quarter, a
// sixteenth) less again.
std::uint8_t fade(std::uint8_t b, int shift)
{
    // The extra 1 lets small values reach 0, where the shift alone would take nothing off: with
    // shift 3, 255 becomes 223 and 5 becomes 4. At 0 it is left out, so the byte cannot wrap.
    return static_cast<std::uint8_t>(b - (b >> shift) - (b > 0 ? 1 : 0));
}

Col scaled(const Col& c, std::int64_t k)
{
    // A factor of 256 leaves the colour unchanged, which is why callers add 1 to a brightness of
    // at most 255.
    return {(c.r * k) >> 8, (c.g * k) >> 8, (c.b * k) >> 8};
}

} // namespace

int fx2dMode(std::string_view name)
{
    for (int i = 0; i < kFx2dModeCount; ++i)
        if (kFx2dModes[i] == name)
            return i;
    return -1;
}

// Angles are 256ths of a turn, clockwise from the top as y grows downwards: right is 64, down 128,
// left 192. For dx 10 and dy 5 the table index is 32 · 5 / 10 = 16, so t = 64 - 19 = 45 and the
// result is 128 - 45 = 83.
std::int64_t fx2dAtan8(std::int64_t dx, std::int64_t dy)
{
    const std::int64_t ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
    if (ax == 0 && ay == 0)
        return 0;
    // Dividing the smaller side by the larger keeps the index within 0 to 32; past the diagonal
    // the angle is taken from the other axis.
    const std::int64_t t = ay >= ax ? kAtan[static_cast<std::size_t>(tdiv(32 * ax, ay))]
                                    : 64 - kAtan[static_cast<std::size_t>(tdiv(32 * ay, ax))];
    if (dx >= 0)
        return dy > 0 ? 128 - t : t;
    // The mask turns 256 into 0 when a direction slightly left of the top rounds to t = 0.
    return dy > 0 ? 128 + t : (256 - t) & 255;
}

std::vector<FxRgb> fx2dOwnPalette(int mode, FxRgb colour)
{
    switch (mode) {
    case kLava: return kLavaPal;
    case kFire: return kFirePal;
    case kRain: return kRainPal;
    case kStars:
    // With a single entry, _palAt returns it for every value, so stars and text appear in the
    // given colour.
    case kText: return {colour};
    default: return kRainbowPal;
    }
}

Fx2d::Fx2d(int mode, const WallCoords& coords) : m_mode(mode), m_coords(&coords)
{
    const WallMap& m = coords.map;
    m_out.assign(coords.xy.size() / 2 * 3, 0);
    // A grid outside these limits gets no state: no steps run and _gridPx answers black, while the
    // output buffer keeps its full size.
    m_hasState = m.gridW >= 1 && m.gridH >= 1 && m.gridW <= kFx2dMaxSide && m.gridH <= kFx2dMaxSide;
    if (!m_hasState)
        return;
    m_w = m.gridW;
    m_h = m.gridH;
    m_g = m_w * m_h;
    const auto g = static_cast<std::size_t>(m_g), w = static_cast<std::size_t>(m_w);
    // The layout of the state depends on the mode. Fire has one heat byte per cell. Rain has one
    // brightness byte per cell, then three bytes per column: a 16-bit position and a speed.
    // Fireworks have three colour bytes per cell, and stars all brightness bytes followed by all
    // hues.
    switch (mode) {
    case kFire: m_state.assign(g, 0); break;
    case kRain:
        m_state.assign(g + 3 * w, 0);
        for (std::int64_t i = 0; i < m_w; ++i)
            _rainRestart(i);
        break;
    case kFireworks: m_state.assign(3 * g, 0); break;
    case kStars: m_state.assign(2 * g, 0); break;
    default: break;
    }
}

// Each draw advances the seed, so adding, dropping or reordering a draw changes all the random
// choices after it.
std::uint32_t Fx2d::_rnd()
{
    m_seed = xorshift32(m_seed);
    return m_seed;
}

Col Fx2d::_palAt(const std::vector<FxRgb>& pal, std::int64_t v, bool wrap)
{
    const std::int64_t n = static_cast<std::int64_t>(pal.size());
    if (n == 0)
        return {};
    if (n == 1)
        return {pal[0].r, pal[0].g, pal[0].b};
    // The byte is spread over n segments when wrapping, the last leading back to the first colour,
    // and over n - 1 otherwise. In the six-colour rainbow 128 gives 768, which is entry 3 with
    // fraction 0, pure cyan.
    const std::int64_t s = (v & 255) * (wrap ? n : n - 1);
    const std::int64_t i = s >> 8, f = s & 255;
    const FxRgb& a = pal[static_cast<std::size_t>(pmod(i, n))];
    const FxRgb& b = pal[static_cast<std::size_t>(pmod(i + 1, n))];
    return {lerp(a.r, b.r, f) & 255, lerp(a.g, b.g, f) & 255, lerp(a.b, b.b, f) & 255};
}

std::int64_t Fx2d::_noise2(std::uint32_t x, std::uint32_t y)
{
    // Coordinates are 8.8 fixed point: the high bits pick a lattice cell and the low 8 bits the
    // place within it.
    const std::uint32_t xi = x >> 8, yi = y >> 8;
    const std::int64_t fx = x & 255, fy = y & 255;
    // This is the smoothstep 3t² - 2t³ scaled to 0..255, which flattens the blend at the cell's
    // edges: 64 becomes 40, and 255 stays 255.
    const std::int64_t sx = tdiv(fx * fx * (765 - 2 * fx), 255 * 255);
    const std::int64_t sy = tdiv(fy * fy * (765 - 2 * fy), 255 * 255);
    // A corner's value depends on its lattice coordinates alone, so neighbouring cells agree on
    // the corners they share. The products wrap in unsigned arithmetic.
    const auto h = [](std::uint32_t a, std::uint32_t b) -> std::int64_t {
        return lowbias32((a * 73856093u) ^ (b * 19349663u)) & 255;
    };
    const std::int64_t nw = h(xi, yi), ne = h(xi + 1, yi), sw = h(xi, yi + 1), se = h(xi + 1, yi + 1);
    const std::int64_t top = lerp(nw, ne, sx) & 255, bottom = lerp(sw, se, sx) & 255;
    return lerp(top, bottom, sy) & 255;
}

Col Fx2d::_posPx(std::int64_t X, std::int64_t Y) const
{
    const WallMap& m = m_coords->map;
    const std::int64_t T = m_time;
    const std::int64_t d = m.dist(X, Y);
    const std::int64_t cX = m.centreX, cY = m.centreY;
    switch (m_mode) {
    case kRainbow: {
        const std::int64_t a = (T >> 14) & 255;
        // The position is projected on a slowly turning direction. The 65536 becomes 512 after the
        // shift, two whole turns of the palette, so it lifts the sum without changing the colour.
        const std::int64_t p = ((X - cX) * (sine(a + 64) - 128) + (Y - cY) * (sine(a) - 128) + 65536) >> 7;
        return _palAt((p + (T >> 10)) & 255, true);
    }
    case kRipple: {
        // Time is subtracted from the distance, so the waves run outwards.
        const std::int64_t w = sine(4 * d - (T >> 8));
        // Squaring deepens the dark parts between crests: 128 gives 65 of 256, and 255 gives 255.
        const std::int64_t k = ((w * w) >> 8) + 1;
        return scaled(_palAt((d + (T >> 11)) & 255, true), k);
    }
    case kPlasma: {
        const std::int64_t v =
            (sine(2 * X + (T >> 9)) + sine(3 * Y - (T >> 10)) + sine(X + Y + (T >> 11)) + sine(2 * d + (T >> 9))) >> 2;
        return _palAt((v + (T >> 10)) & 255, true);
    }
    case kLava: {
        // One noise cell spans 48 position units, so X = 24 lies half a cell in, at 128. The time
        // terms make the field drift.
        const std::uint32_t nx = u32(tdiv(X * 256, 48) + (T >> 8));
        const std::uint32_t ny = u32(tdiv(Y * 256, 48) + (T >> 9));
        const std::int64_t na = _noise2(nx, ny);
        // The second layer has twice the detail, and its offsets keep it from lining up with the
        // first.
        const std::int64_t nb = _noise2(u32(2 * std::int64_t{nx} + 5000 - (T >> 8)), u32(2 * std::int64_t{ny} + 9000));
        // The coarse layer counts double, then the range 40..215 is stretched to 0..255, with
        // values outside it clamped; an average of 128 stays 128.
        const std::int64_t v = clampI(tdiv((tdiv(2 * na + nb, 3) - 40) * 255, 175), 0, 255);
        return _palAt(v, false);
    }
    case kRadar: {
        const std::int64_t a = fx2dAtan8(X - cX, Y - cY);
        // How far the sweep has moved on since it passed this angle. The tail covers 96 of 256
        // steps; halfway, at 48, m8 is 128 and the squared brightness 65.
        const std::int64_t l = ((T >> 9) - a) & 255;
        const std::int64_t m8 = l < 96 ? 255 - tdiv(l * 255, 96) : 0;
        const std::int64_t k = ((m8 * m8) >> 8) + 1;
        return scaled(_palAt((2 * d + (T >> 11)) & 255, true), k);
    }
    default: return {};
    }
}

Col Fx2d::_gridPx(std::int64_t cx, std::int64_t cy) const
{
    if (!m_hasState || cx < 0 || cy < 0 || cx >= m_w || cy >= m_h)
        return {};
    const std::size_t off = static_cast<std::size_t>(cy * m_w + cx);
    const std::size_t g = static_cast<std::size_t>(m_g);
    switch (m_mode) {
    case kFire:
    case kRain: return _palAt(m_state[off], false);
    case kFireworks: return {m_state[3 * off], m_state[3 * off + 1], m_state[3 * off + 2]};
    case kStars: return scaled(_palAt(m_state[g + off], true), m_state[off] + 1);
    case kText: {
        const std::int64_t len = static_cast<std::int64_t>(m_text.size());
        const std::int64_t wide = 6 * len;
        // A character takes five columns and a blank one. One cycle is the text's width plus the
        // wall's, so the text starts just beyond the right edge and leaves completely on the left.
        // With 7 characters on 16 columns it lasts 42 + 16 = 58 steps, and at s = 0 the rightmost
        // cell has col -1.
        const std::int64_t s = pmod(tdiv(std::int64_t{m_time}, 6250), wide + m_w);
        const std::int64_t col = cx + s - m_w;
        // Centres the seven rows: 16 rows leave 4 above the text, while on 5 rows the offset is -1
        // and the glyph loses its top and bottom row.
        const std::int64_t row = cy - tdiv(m_h - 7, 2);
        if (col < 0 || col >= wide || pmod(col, 6) >= 5 || row < 0 || row > 6)
            return {};
        const std::int64_t c = m_text[static_cast<std::size_t>(tdiv(col, 6))];
        // Characters without a glyph still take up their six columns, as a blank.
        if (c < 32 || c > 126)
            return {};
        if (!((fx2dFont[static_cast<std::size_t>((c - 32) * 5 + pmod(col, 6))] >> row) & 1))
            return {};
        return _palAt((4 * col) & 255, true);
    }
    default: return {};
    }
}

void Fx2d::_put(std::size_t i, const Col& c)
{
    m_out[3 * i] = static_cast<std::uint8_t>(u8(c.r));
    m_out[3 * i + 1] = static_cast<std::uint8_t>(u8(c.g));
    m_out[3 * i + 2] = static_cast<std::uint8_t>(u8(c.b));
}

void Fx2d::setText(std::string_view text)
{
    // The flag tells a first call with an empty text, which must still load the default word, from
    // a repeated one.
    if (m_textSet && text == m_textSource)
        return;
    m_textSet = true;
    m_textSource.assign(text);
    const QString t =
        text.empty() ? QStringLiteral("LUMAVEX") : QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // The limit counts UTF-16 units, which is also how the text is stored.
    const qsizetype n = std::min<qsizetype>(t.size(), kMaxTextLength);
    m_text.assign(t.utf16(), t.utf16() + n);
}

void Fx2d::render(FxRgb colour, std::int64_t speed, std::string_view text)
{
    m_pal = fx2dOwnPalette(m_mode, colour);
    // (speed · 33) mod 2^32, for any speed: unsigned arithmetic wraps.
    const std::uint32_t advance = u32(speed) * 33u;
    m_time += advance;
    if (stepped(m_mode) && m_hasState) {
        m_stepAcc += advance;
        int steps = 0;
        // Elapsed time is turned into steps of fixed size, so the simulation's pace follows the
        // speed and a remainder carries over to the next frame.
        while (steps < kMaxSteps && m_stepAcc >= kStep) {
            m_stepAcc -= kStep;
            ++steps;
            switch (m_mode) {
            case kFire: _fireStep(); break;
            case kRain: _rainStep(); break;
            case kFireworks: _fireworksStep(); break;
            default: _starsStep(); break;
            }
        }
        // At the cap the backlog is dropped, so a high speed cannot pile up steps for later
        // frames.
        if (steps == kMaxSteps)
            m_stepAcc = 0;
    }
    if (m_mode == kText)
        setText(text);

    const WallCoords& wc = *m_coords;
    const WallMap& m = wc.map;
    const std::size_t leds = m_out.size() / 3;
    for (std::size_t i = 0; i < leds; ++i) {
        const std::int64_t x = wc.xy[2 * i];
        if (x == 255 || m_mode < 0 || m_mode >= kFx2dModeCount) {
            _put(i, {});
        } else if (m_mode <= kRadar) {
            _put(i, _posPx(wc.posX(i), wc.posY(i)));
        } else if (m.isGrid) {
            // On a grid the two bytes are already the cell, so the scaled position is not needed.
            _put(i, _gridPx(x, wc.xy[2 * i + 1]));
        } else {
            const std::int64_t y = wc.xy[2 * i + 1];
            // Ring positions are spread over the map's grid, rounded to the nearest cell: with
            // maxX 254 and gridW 24, x = 127 gives (2921 + 127) / 254 = 12. If every position is
            // 0, cell 0 is used instead of dividing by 0.
            const std::int64_t cx = m.maxX == 0 ? 0 : tdiv(x * (m.gridW - 1) + tdiv(m.maxX, 2), m.maxX);
            const std::int64_t cy = m.maxY == 0 ? 0 : tdiv(y * (m.gridH - 1) + tdiv(m.maxY, 2), m.maxY);
            _put(i, _gridPx(cx, cy));
        }
    }
}

// Heat rows from the top; sparks are born in the bottom row and rise.
void Fx2d::_fireStep()
{
    std::uint8_t* heat = m_state.data();
    const std::int64_t W = m_w, H = m_h;
    // Low walls cool faster, as heat has fewer rows to rise through: 16 rows lose 0 to 47 per
    // step, 60 rows 0 to 20. The 11 also keeps the divisor above 0.
    const std::uint32_t cool = static_cast<std::uint32_t>(tdiv(600, H) + 11);
    for (std::int64_t i = 0; i < m_g; ++i) {
        const std::uint32_t d = _rnd() % cool;
        heat[i] = heat[i] > d ? static_cast<std::uint8_t>(heat[i] - d) : 0;
    }
    const auto at = [&](std::int64_t row, std::int64_t col) -> std::int64_t { return heat[row * W + col]; };
    // Rows are rebuilt from the top down, so each one reads rows below it that have not moved yet
    // in this step. The row above the bottom has no second row below and counts the bottom one
    // twice.
    for (std::int64_t i = 0; i + 1 < H; ++i) {
        const std::int64_t below2 = i + 2 >= H ? i + 1 : i + 2;
        for (std::int64_t j = 0; j < W; ++j) {
            const std::int64_t left = j == 0 ? j : j - 1, right = j == W - 1 ? j : j + 1;
            heat[i * W + j] =
                static_cast<std::uint8_t>(tdiv(at(i + 1, left) + at(i + 1, j) + at(i + 1, right) + at(below2, j), 4));
        }
    }
    for (std::int64_t j = 0; j < W; ++j)
        if ((_rnd() & 255) < 80)
            heat[(H - 1) * W + j] = static_cast<std::uint8_t>(180 + _rnd() % 76);
}

std::int64_t Fx2d::_rainPos(std::int64_t column) const
{
    const std::size_t at = static_cast<std::size_t>(m_g + 3 * column);
    // Positions are in sixteenths of a row, low byte first. The cast brings back the sign: -20 is
    // stored as 236 and 255 and reads as -20 again.
    return _s16(m_state[at] | (m_state[at + 1] << 8));
}

void Fx2d::_rainSet(std::int64_t column, std::int64_t p)
{
    const std::size_t at = static_cast<std::size_t>(m_g + 3 * column);
    m_state[at] = static_cast<std::uint8_t>(p & 255);
    m_state[at + 1] = static_cast<std::uint8_t>((p >> 8) & 255);
}

void Fx2d::_rainRestart(std::int64_t column)
{
    // A drop waits up to about one wall height above the top, which staggers the columns. Its
    // speed is 4 to 12 sixteenths per step, less than a whole row, so the head skips no cell.
    _rainSet(column, -static_cast<std::int64_t>(_rnd() % static_cast<std::uint32_t>(16 * m_h + 16)));
    m_state[static_cast<std::size_t>(m_g + 3 * column + 2)] = static_cast<std::uint8_t>(4 + _rnd() % 9);
}

void Fx2d::_rainStep()
{
    // The loop stops at the brightness bytes; fading further would damage the drops' positions and
    // speeds.
    for (std::int64_t i = 0; i < m_g; ++i)
        m_state[static_cast<std::size_t>(i)] = fade(m_state[static_cast<std::size_t>(i)], 3);
    for (std::int64_t i = 0; i < m_w; ++i) {
        const std::int64_t p = _rainPos(i) + m_state[static_cast<std::size_t>(m_g + 3 * i + 2)];
        // A drop runs four rows past the bottom before it starts again.
        if ((p >> 4) < m_h + 4) {
            _rainSet(i, p);
            if (p >= 0 && (p >> 4) < m_h)
                m_state[static_cast<std::size_t>((p >> 4) * m_w + i)] = 255;
        } else {
            _rainRestart(i);
        }
    }
}

void Fx2d::_starsStep()
{
    // The hues behind the brightness bytes are left alone, so a star keeps its hue while it fades.
    for (std::int64_t i = 0; i < m_g; ++i)
        m_state[static_cast<std::size_t>(i)] = fade(m_state[static_cast<std::size_t>(i)], 4);
    // There is one try per 64 cells plus one, each succeeding one time in four: 256 cells get 5
    // tries, on average 1.25 stars per step.
    for (std::int64_t n = tdiv(m_g, 64) + 1; n > 0; --n) {
        if ((_rnd() & 255) < 64) {
            const std::size_t p = _rnd() % static_cast<std::uint32_t>(m_g);
            m_state[p] = 255;
            m_state[static_cast<std::size_t>(m_g) + p] = static_cast<std::uint8_t>(_rnd() & 255);
        }
    }
}

void Fx2d::_fireworksStep()
{
    const std::int64_t W = m_w, H = m_h;
    for (std::uint8_t& b : m_state)
        b = fade(b, 2);

    // Hue 255 marks a rocket. While one climbs no other starts, and the launch chance is not even
    // drawn.
    const bool climbing = std::any_of(m_particles.begin(), m_particles.end(),
                                      [](const _Particle& p) { return p.life != 0 && p.hue == 255; });
    if (!climbing && (_rnd() & 255) < 8) {
        // The rocket's climb and column are drawn only when a slot is free to
        // take it, so a full set of sparks costs the generator no draws.
        auto slot =
            std::find_if(m_particles.begin(), m_particles.end(), [](const _Particle& p) { return p.life == 0; });
        if (slot != m_particles.end()) {
            // Lengths are in 64ths of a cell, and the climb is 40 to 74 percent of the wall's
            // height. Gravity adds 2 per step, so a climb of h needs a starting speed of √(4h):
            // for h = 512 that is 45, which rises about 45² / 4 = 506.
            const std::int64_t h = tdiv(64 * H * (40 + _rnd() % 35), 100);
            const std::int64_t c = _rnd() % static_cast<std::uint32_t>(W);
            *slot = {_s16(c * 64 + 32), _s16((H - 1) * 64 + 32), 0, _s16(-fx2dIsqrt(4 * h)), 255, 255};
        }
    }

    for (std::size_t s = 0; s < m_particles.size(); ++s) {
        _Particle& p = m_particles[s];
        if (p.life == 0)
            continue;
        p.x = _s16(p.x + p.vx);
        p.y = _s16(p.y + p.vy);
        p.vy = _s16(p.vy + 2);
        const bool rocket = p.hue == 255;
        if (rocket && p.vy >= 0) {
            const std::int64_t m = 24 + _rnd() % 24;
            const std::int64_t t = _rnd() & 255;
            // Freeing the rocket first lets a spark take over its slot, which is why the position
            // is copied before the loop overwrites it.
            p.life = 0;
            const std::int64_t bx = p.x, by = p.y;
            int made = 0;
            for (_Particle& q : m_particles) {
                // A burst has up to 20 sparks, fewer when slots run short. They are spaced evenly
                // around the circle, so spark 5 starts at angle 64.
                if (made == 20)
                    break;
                if (q.life != 0)
                    continue;
                const std::int64_t l = made++;
                const std::int64_t a = tdiv(l * 256, 20) & 255;
                q.x = bx;
                q.y = by;
                q.vx = _s16(tdiv(m * (sine(a) - 128), 128));
                q.vy = _s16(tdiv(m * (sine(a + 64) - 128), 128));
                q.life = 30 + _rnd() % 20;
                // The hue is capped at 254, because 255 would turn the spark into a rocket.
                q.hue = std::min<std::int64_t>(t + 3 * l, 254);
            }
            continue;
        }
        if (!rocket) {
            p.vx = _s16(p.vx - tdiv(p.vx, 16));
            p.life -= 1;
        }
        const std::int64_t cx = p.x >> 6, cy = p.y >> 6;
        // Particles die past the sides or the bottom. One above the top is merely not drawn, since
        // gravity can bring it back into view.
        if (p.x < 0 || cx >= W || cy >= H) {
            p.life = 0;
            continue;
        }
        if (cy < 0)
            continue;
        Col c;
        if (rocket) {
            c = {255, 200, 120};
        } else {
            // A spark is at full brightness until its life falls below 40, then dims evenly: at 20
            // it is scaled by 128 of 256.
            c = scaled(_palAt(p.hue, true), std::min<std::int64_t>(tdiv(p.life * 255, 40), 255) + 1);
        }
        std::uint8_t* cell = &m_state[static_cast<std::size_t>(3 * (cy * W + cx))];
        // Taking the larger value keeps a faint spark from darkening a brighter trail or another
        // spark in the same cell.
        cell[0] = static_cast<std::uint8_t>(std::max<std::int64_t>(cell[0], c.r));
        cell[1] = static_cast<std::uint8_t>(std::max<std::int64_t>(cell[1], c.g));
        cell[2] = static_cast<std::uint8_t>(std::max<std::int64_t>(cell[2], c.b));
    }
}

} // namespace lumavex
