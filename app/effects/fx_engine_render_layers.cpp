// The strip renderer's layer types: what a layer draws at one LED, one
// function per type. Each gives the LED's colour o and its coverage a
// (0..255), which the layer's blend then mixes into the frame.
//
// The arithmetic is the renderer's fixed integer arithmetic: the golden
// tests compare bytes, so a change to the order of operations is a change
// of output.

#include "app/effects/fx_engine_render.h"

#include "app/effects/fx_engine_render_common.h"
#include "app/effects/fx_math.h"

#include <algorithm>

namespace lumavex {

using namespace fxmath;
using namespace fxrender;
using i64 = std::int64_t;

namespace {

// Positions and phases: one turn (the whole layer, or one cycle) is kTurn
// steps, so a position runs 0..kPosMax and wraps by masking with kPosMax.
constexpr i64 kTurn = 65536;
constexpr i64 kPosMax = 65535;
constexpr i64 kHalfTurn = 32768;
// A position has 16 bits: a 32-bit phase shifted down by them is a
// position, and so is the whole part of a value with a position as fraction.
constexpr int kPosBits = 16;
// Full brightness, coverage or mix on the 0..255 scale; kByteMask keeps a
// value to that scale.
constexpr i64 kFull = 255;
constexpr i64 kByteMask = 255;
// Shifting by a byte's bits turns a position into a byte (an index of the
// 256-entry sine table) and back, or drops 8 fractional bits.
constexpr int kByteBits = 8;
// A byte times this is a position: 255 · 257 = 65535.
constexpr i64 kByteToPos = 257;
// Size, amount and fade are percentages.
constexpr i64 kPercent = 100;

// Rainbow: one more rainbow across the layer per this much amount.
constexpr i64 kAmountPerRainbow = 20;
// Blocks: the number of blocks that rainbow and single-colour modes cycle
// through (the colour and black).
constexpr i64 kHueBlocks = 6;
constexpr i64 kColorBlocks = 2;
// Comet: one more head per this much amount.
constexpr i64 kAmountPerHead = 20;
// Noise: the field's cells across grow by one per this much less size,
// from at least this many; rows of the field down, for the coarse octave.
constexpr i64 kSizePerNoiseCell = 5;
constexpr i64 kMinNoiseCells = 2;
constexpr i64 kNoiseRows = 4;
// The fine octave has this many times the coarse one's frequency both ways,
// and counts this many times less in the mix.
constexpr i64 kFineScale = 2;
constexpr i64 kCoarseWeight = 2;
constexpr i64 kFineRows = kFineScale * kNoiseRows;
// Per cycle of its phase the field drifts one period across and its rows
// down: the phase times the cells across, shifted this far, is the drift
// in cells with 8 fractional bits; the phase shifted this far is the rows.
constexpr int kNoiseAcrossShift = 24;
constexpr int kNoiseDownShift = 22;
// The layer's index times this prime seeds its field; the fine octave's
// seed is offset by this much from the coarse one's.
constexpr i64 kNoiseLayerSeed = 1000003;
constexpr i64 kNoiseFineSeed = 77777;
// The middle of a noise value, around which the amount sets the contrast:
// (amount + kNoiseContrast) / kNoiseContrast times (1 at amount 0).
constexpr i64 kNoiseMid = 128;
constexpr i64 kNoiseContrast = 25;

} // namespace

void FxEngine::_draw(std::size_t i, i64 t, i64 u, const Col& cur, Col& o, i64& a) const
{
    const Layer& l = m_layers[i];
    const i64 p = m_phase[i];
    const i64 p16 = p >> kPosBits;
    switch (l.type) {
    case Fill: return _drawFill(l, t, p16, cur, o, a);
    case Rainbow: return _drawRainbow(l, t, p16, o, a);
    case Blocks: return _drawBlocks(l, t, p16, cur, o, a);
    case Comet: return _drawComet(l, t, p16, cur, o, a);
    case Wave: return _drawWave(l, t, p16, cur, o, a);
    case Sparkle: return _drawSparkle(l, m_state[i].data(), t, u, cur, o, a);
    case Fire: return _drawFire(l, m_state[i].data(), t, cur, o, a);
    case Breathe: return _drawBreathe(l, p16, cur, o, a);
    case Noise: return _drawNoise(l, i, t, p, cur, o, a);
    default:
        o = kBlack;
        a = 0;
        return;
    }
}

void FxEngine::_drawFill(const Layer& l, i64 t, i64 p16, const Col& cur, Col& o, i64& a) const
{
    const i64 pos = (l.mode == Palette || l.mode == Hues) ? ((t + p16) & kPosMax) : t;
    o = _colorAt(l, pos, cur);
    a = kFull;
}

void FxEngine::_drawRainbow(const Layer& l, i64 t, i64 p16, Col& o, i64& a)
{
    const i64 k = tdiv(l.amount, kAmountPerRainbow) + 1;
    o = _hueRgb((t * k + p16) & kPosMax);
    a = kFull;
}

void FxEngine::_drawBlocks(const Layer& l, i64 t, i64 p16, const Col& cur, Col& o, i64& a) const
{
    const i64 paletteSize = std::max<i64>(static_cast<i64>(m_palette.size()), 1);
    const i64 K = l.mode == Palette ? paletteSize : (l.mode == Hues ? kHueBlocks : kColorBlocks);
    const i64 q = std::max<i64>(tdiv(kPercent, l.size), 1);
    const i64 D = tdiv(K + q - 1, K);
    const i64 g = u32(((t + p16) & kPosMax) * K * D);
    const i64 b = g >> kPosBits;
    const i64 f = g & kPosMax;
    // This block and the next, which the fade runs into.
    Col x[2];
    for (int k = 0; k < 2; ++k) {
        const i64 v = pmod(b + k, K);
        if (l.mode == Palette)
            x[k] = _paletteEntry(v);
        else if (l.mode == Hues)
            x[k] = _hueRgb(tdiv(v * kTurn, K) & kPosMax);
        else if (v == 0)
            x[k] = l.mode == Fixed ? l.fixed : cur;
        else
            x[k] = kBlack;
    }
    const i64 e = tdiv(l.fade * kTurn, kPercent);
    if (e != 0 && f > kPosMax - e)
        o = _lerpRgb(x[0], x[1], tdiv((f - (kPosMax - e)) * kFull, e) & kByteMask);
    else
        o = x[0];
    a = kFull;
}

void FxEngine::_drawComet(const Layer& l, i64 t, i64 p16, const Col& cur, Col& o, i64& a) const
{
    const i64 heads = tdiv(l.amount, kAmountPerHead) + 1;
    const i64 tail = tdiv(l.size * kTurn, kPercent);
    const bool fwd = l.speed >= 0;
    i64 best = 0, bestPos = 0, bestK = 0;
    for (i64 k = 0; k < heads; ++k) {
        const i64 h = (tdiv(k * kTurn, heads) + p16) & kPosMax;
        i64 hp, d;
        if (l.bounce) {
            // Out in the first half of the turn, back in the second: twice
            // the speed of a head that runs round.
            const bool first = h < kHalfTurn;
            hp = (first ? 2 * h : 2 * (kPosMax - h)) & kPosMax;
            d = first == fwd ? hp - t : t - hp;
            if (d < 0)
                continue;
        } else {
            hp = h;
            d = fwd ? ((h - t) & kPosMax) : ((t - h) & kPosMax);
        }
        if (d < tail) {
            const i64 v = tdiv(d * kFull, tail);
            const i64 br = tdiv((kFull - v) * (kFull - v), kFull);
            if (br > best) {
                best = br;
                bestPos = hp;
                bestK = k;
            }
        }
    }
    if (best == 0) {
        o = kBlack;
        a = 0;
        return;
    }
    o = scaled(l.mode == Palette ? _paletteEntry(bestK) : _colorAt(l, bestPos, cur), best);
    a = best;
}

void FxEngine::_drawWave(const Layer& l, i64 t, i64 p16, const Col& cur, Col& o, i64& a) const
{
    const i64 k = std::max<i64>(tdiv(kPercent, l.size), 1);
    const i64 w = sine(((t * k - p16) & kPosMax) >> kByteBits);
    a = (kFull - tdiv(l.amount * (kFull - w), kPercent)) & kByteMask;
    o = scaled(_colorAt(l, t, cur), a);
}

void FxEngine::_drawSparkle(const Layer& l, const std::uint8_t* state, i64 t, i64 u, const Col& cur, Col& o,
                            i64& a) const
{
    const std::uint8_t* b = state + kSparkleStride * u;
    const i64 v = b[0];
    a = (v * (v + 1)) >> kByteBits;
    if (a == 0) {
        o = kBlack;
        return;
    }
    const i64 h = b[1];
    if (l.mode == Palette)
        o = _paletteEntry(h);
    else if (l.mode == Hues)
        o = _hueRgb((h << kByteBits) & kPosMax);
    else
        o = _colorAt(l, t, cur);
    o = scaled(o, a);
}

void FxEngine::_drawFire(const Layer& l, const std::uint8_t* cells, i64 t, const Col& cur, Col& o, i64& a) const
{
    const i64 pos = l.speed < 0 ? kPosMax - t : t;
    const i64 n = fireCells(l.size);
    // The cell under the LED with 8 fractional bits.
    const i64 h = (pos * (n - 1)) >> kByteBits;
    const i64 c = h >> kByteBits;
    const i64 heat = c + 1 < n ? lerp(cells[c], cells[c + 1], h & kByteMask) : cells[c];
    o = _heatRgb(l, heat, cur);
    a = brightest(o);
}

void FxEngine::_drawBreathe(const Layer& l, i64 p16, const Col& cur, Col& o, i64& a) const
{
    const i64 lo = tdiv(l.fade * kFull, kPercent) & kByteMask;
    const i64 w = sine(p16 >> kByteBits);
    const i64 k = (lo + tdiv((kFull - lo) * w, kFull)) & kByteMask;
    o = scaled(_colorAt(l, p16, cur), k);
    a = kFull;
}

void FxEngine::_drawNoise(const Layer& l, std::size_t i, i64 t, i64 p, const Col& cur, Col& o, i64& a) const
{
    const i64 g = tdiv(kPercent - l.size, kSizePerNoiseCell) + kMinNoiseCells;
    const i64 x = u32(((t * g) >> kByteBits) + ((p * g) >> kNoiseAcrossShift));
    const i64 y = p >> kNoiseDownShift;
    const std::uint32_t sd = u32(static_cast<i64>(i) * kNoiseLayerSeed);
    const i64 k1 = _vnoise(x, y, g, kNoiseRows, sd);
    const i64 k2 = _vnoise(u32(kFineScale * x), kFineScale * y, kFineScale * g, kFineRows,
                           u32(static_cast<i64>(sd) + kNoiseFineSeed));
    const i64 mixed = tdiv(kCoarseWeight * k1 + k2, kCoarseWeight + 1);
    const i64 v = clampI(tdiv((mixed - kNoiseMid) * (l.amount + kNoiseContrast), kNoiseContrast) + kNoiseMid, 0, kFull);
    if (l.mode == Palette) {
        o = _paletteAt(v * kByteToPos, false);
        a = kFull;
    } else if (l.mode == Hues) {
        o = _hueRgb((v << kByteBits) & kPosMax);
        a = kFull;
    } else {
        const i64 lo = tdiv(l.fade * kFull, kPercent) & kByteMask;
        a = (lo + tdiv((kFull - lo) * v, kFull)) & kByteMask;
        o = scaled(_colorAt(l, t, cur), a);
    }
}

} // namespace lumavex
