// The strip renderer: compiling a recipe, the frame loop, the animation
// state, blending and colours. What each layer type draws is in
// fx_engine_render_layers.cpp.

#include "app/effects/fx_engine_render.h"

#include "app/effects/fx_engine_render_common.h"
#include "app/effects/fx_math.h"
#include "app/shared/hex_color.h"

#include <algorithm>

namespace lumavex {

using namespace fxmath;
using namespace fxrender;
using i64 = std::int64_t;

namespace {

// Gives the position by exact match, or -1 for a name not in the list. Callers rely on the -1:
// `render` skips a layer whose type is below 0, and `_blend` sends an unknown blend to its default
// case.
template<std::size_t N>
int indexOf(const std::string_view (&names)[N], std::string_view name)
{
    for (std::size_t i = 0; i < N; ++i)
        if (names[i] == name)
            return static_cast<int>(i);
    return -1;
}

} // namespace

// A negative count becomes 0, and the frame is sized from the clamped `m_count`, so `m_count` must
// stay declared before `m_out`.
FxEngine::FxEngine(const FxRecipe& recipe, int count)
    : m_count(std::max(count, 0)),
      m_out(static_cast<std::size_t>(m_count) * 3, 0)
{
    update(recipe);
}

FxEngine::Layer FxEngine::compile(const FxLayer& layer)
{
    Layer l;
    l.type = indexOf(FxLayer::kTypes, layer.type);
    l.blend = indexOf(FxLayer::kBlends, layer.blend);
    if (layer.color.starts_with('#'))
        l.mode = Fixed;
    else if (layer.color == "palette")
        l.mode = Palette;
    else if (layer.color == "rainbow")
        l.mode = Hues;
    else
        l.mode = Current;
    // Must follow the choice of mode: only a colour that starts with '#' is parsed as a number.
    // Any word not recognised above ends up as the current colour.
    if (l.mode == Fixed)
        l.fixed = _hex(layer.color);
    // A recipe from a controller is not held to the limits; clamping here
    // keeps every division and buffer index safe. Recipes within the limits
    // pass unchanged.
    l.speed = clampI(layer.speed, FxLayer::kSpeedMin, FxLayer::kSpeedMax);
    // At least 1, since the blocks and wave layers divide 100 by the size. It also bounds
    // `fireCells` at 64, the length of a fire layer's state.
    l.size = clampI(layer.size, FxLayer::kSizeMin, FxLayer::kSizeMax);
    l.amount = clampI(layer.amount, 0, FxLayer::kPercentMax);
    // At most 100 keeps the sparkle decay's divisor, 3000 - 29 * fade, at 100 or more.
    l.fade = clampI(layer.fade, 0, FxLayer::kPercentMax);
    l.opacity = clampI(layer.opacity, 0, FxLayer::kPercentMax);
    l.from = clampI(layer.from, 0, 100);
    l.to = clampI(layer.to, 0, 100);
    l.mirror = layer.mirror;
    l.bounce = layer.bounce;
    l.on = layer.on;
    return l;
}

void FxEngine::update(const FxRecipe& recipe)
{
    std::vector<Layer> layers;
    for (std::size_t i = 0; i < recipe.layers.size() && i < FxRecipe::kMaxLayers; ++i)
        layers.push_back(compile(recipe.layers[i]));

    // Only type and mirror decide whether the old state still fits. Sparkle state covers the whole
    // strip and fire state has a fixed length, so changes of range, size, speed or colour need no
    // new buffers. The comparison has to run before `m_layers` is replaced.
    bool match = layers.size() == m_layers.size();
    for (std::size_t i = 0; match && i < layers.size(); ++i)
        match = layers[i].type == m_layers[i].type && layers[i].mirror == m_layers[i].mirror;

    m_layers = std::move(layers);
    m_palette.clear();
    for (std::size_t i = 0; i < recipe.palette.size() && i < FxRecipe::kMaxPalette; ++i)
        m_palette.push_back(_hex(recipe.palette[i]));
    if (match)
        return;

    // These three vectors hold one entry per layer, in layer order, because `render` and `_draw`
    // index them with the layer's number. Layers without state still get an empty entry.
    m_state.clear();
    m_phase.clear();
    m_fireAcc.clear();
    for (const Layer& l : m_layers) {
        if (l.type == Sparkle)
            m_state.emplace_back(static_cast<std::size_t>(m_count) * kSparkleStride, 0);
        else if (l.type == Fire)
            m_state.emplace_back(64, 0);
        else
            m_state.emplace_back();
        m_phase.push_back(0);
        m_fireAcc.push_back(0);
    }
}

void FxEngine::render(FxRgb current, int dtMs)
{
    // Layers are mixed onto black, bottom first, so a mask as the lowest layer leaves its LEDs
    // black.
    std::fill(m_out.begin(), m_out.end(), 0);
    const i64 dt = std::max(dtMs, 0); // time does not run backwards
    const Col cur{current.r, current.g, current.b};
    Col o;
    i64 a = 0;
    for (std::size_t i = 0; i < m_layers.size(); ++i) {
        const Layer& l = m_layers[i];
        const i64 s = l.speed;
        // Every layer's phase runs, drawn or not, so a layer switched back on
        // does not jump.
        m_phase[i] = u32(static_cast<i64>(m_phase[i]) + dt * s * (s < 0 ? -s : s) * 859);
        // Skipped layers also skip their state update below: sparkles and fire stand still while
        // switched off and take no random numbers.
        if (!l.on || l.type < 0)
            continue;
        // The layer covers LEDs lo to hi - 1. With 60 LEDs, from 25 and to 50 give 15 and 30, so
        // 15 to 29. An empty or reversed range draws nothing.
        const i64 lo = tdiv(m_count * l.from, 100);
        const i64 hi = tdiv(m_count * l.to, 100);
        if (hi <= lo)
            continue;
        const i64 n = hi - lo;
        // A mirrored layer uses only half the indexes, rounded up: 3 for 5 LEDs. `_place` keeps u
        // below this number, so only these sparkles need updating.
        const i64 m = l.mirror ? tdiv(n + 1, 2) : n;
        if (l.type == Sparkle)
            _sparkleUpdate(i, m, dt);
        else if (l.type == Fire)
            _fireAdvance(i, dt);
        const i64 op = tdiv(l.opacity * 255, 100);
        for (i64 j = 0; j < n; ++j) {
            const auto [t, u] = _place(j, n, l.mirror);
            _draw(i, t, u, cur, o, a);
            _blend(static_cast<std::size_t>(lo + j), l, o, a, op);
        }
    }
}

// Works in 24-bit steps and drops 8 bits at the end to lose less to rounding. For n = 4 the step
// is 4194304 and LED 0 lands at 8192, the middle of the first quarter. Mirrored, it becomes (32767
// - 8192) * 2 = 49150, far out from the middle.
FxEngine::Place FxEngine::_place(i64 j, i64 n, bool mirror)
{
    const i64 step = tdiv(16777216, n);
    const i64 t = (j * step + tdiv(step, 2)) >> 8; // the LED's centre
    if (!mirror)
        return {t, j};
    const i64 m = tdiv(n + 1, 2);
    const i64 tm = t >= 32768 ? (t - 32768) * 2 : (32767 - t) * 2;
    return {tm, tdiv((m - 1) * tm, 65535)};
}

// One generator serves all layers, so an added, dropped or reordered draw changes everything
// random that follows.
std::uint32_t FxEngine::_rnd()
{
    m_seed = xorshift32(m_seed);
    return m_seed;
}

void FxEngine::_sparkleUpdate(std::size_t i, i64 m, i64 dt)
{
    const Layer& l = m_layers[i];
    std::uint8_t* b = m_state[i].data();
    // A full spark fades in roughly 3 s at fade 0 and 100 ms at fade 100. The extra 1 makes it
    // shrink on every frame, however short. With fade 100 and 20 ms the drop is 51 + 1 = 52, so
    // 255 is gone in five frames.
    const i64 d = tdiv(dt * 255, 3000 - 29 * l.fade) + 1;
    // The chance of a new spark, in millionths per index: amount 50 over 20 ms gives 5000, or 0.5
    // %. Amount 0 never lights one.
    const i64 thr = l.amount * dt * 5;
    for (i64 j = 0; j < m; ++j) {
        const i64 k = kSparkleStride * j;
        b[k] = static_cast<std::uint8_t>(b[k] > d ? b[k] - d : 0);
        _rnd();
        if (static_cast<i64>(m_seed % 1000000u) < thr) {
            b[k] = 255;
            _rnd();
            b[k + 1] = static_cast<std::uint8_t>(m_seed & 255u);
        }
    }
}

void FxEngine::_fireAdvance(std::size_t i, i64 dt)
{
    const Layer& l = m_layers[i];
    const i64 s = l.speed < 0 ? -l.speed : l.speed;
    // Counts thousandths of a step. Speed 50 adds 60 per ms, or 60 steps a second; 20 ms add 1200,
    // which runs one step and carries 200 over. At speed 0 the fire stands still. The sign only
    // matters to `_drawFire`, which flips the direction.
    m_fireAcc[i] = u32(static_cast<i64>(m_fireAcc[i]) + dt * tdiv(s * 60, 50));
    const i64 n = fireCells(l.size);
    // At most four steps a frame: a long pause does not fast-forward.
    for (int steps = 0; steps < 4 && m_fireAcc[i] >= 1000; ++steps) {
        _fireCellsStep(l, m_state[i].data(), n);
        m_fireAcc[i] -= 1000;
    }
    // Drops the backlog past four steps, or the following frames would race to catch up.
    if (m_fireAcc[i] >= 1000)
        m_fireAcc[i] = 0;
}

void FxEngine::_fireCellsStep(const Layer& l, std::uint8_t* c, i64 n)
{
    const i64 cool = (tdiv(l.fade * 80, 100) + 20) * 10;
    const i64 chance = tdiv(l.amount * 150, 100) + 50;
    for (i64 k = 0; k < n; ++k) {
        // Each cell loses a random amount, larger when there are fewer cells. Fade 75 with 16
        // cells gives 800 / 16 + 3 = 53, so a loss of 0 to 52.
        const i64 r = pmod(_rnd(), tdiv(cool, n) + 3);
        c[k] = static_cast<std::uint8_t>(c[k] > r ? c[k] - r : 0);
    }
    // Heat climbs from the two cells below. Running from the top down lets each cell read values
    // this pass has not yet changed.
    for (i64 k = n - 1; k >= 2; --k)
        c[k] = static_cast<std::uint8_t>(u8(tdiv(c[k - 1] + 2 * c[k - 2], 3)));
    const i64 x = _rnd();
    // A new spark has a chance of 50 to 200 in 256, depending on amount. It adds 160 to 255 to one
    // of the lowest seven cells. The two further draws happen only when it strikes.
    if ((x & 255) < chance) {
        const i64 j = pmod(_rnd(), std::min<i64>(n, 7));
        const i64 y = _rnd();
        c[j] = static_cast<std::uint8_t>(std::min<i64>(255, c[j] + 160 + pmod(y, 96)));
    }
}

void FxEngine::_blend(std::size_t led, const Layer& l, const Col& o, i64 a, i64 op)
{
    std::uint8_t* px = m_out.data() + led * 3;
    // Using op + 1 with a shift by 8 makes full opacity exact: c * 256 >> 8 is c. At opacity 0 the
    // result is 0.
    const i64 e = op + 1;
    const i64 oc[3] = {o.r, o.g, o.b};
    switch (l.blend) {
    case Add:
        for (int c = 0; c < 3; ++c)
            px[c] = static_cast<std::uint8_t>(std::min<i64>(255, px[c] + ((oc[c] * e) >> 8)));
        return;
    case Mask: {
        // Only the brightest channel of the mask counts, not its hue or coverage. At full opacity
        // white gives 255 and keeps the pixel, black gives 0 and clears it; at opacity 0 k is 255
        // and nothing changes.
        const i64 k = ((255 - op) + tdiv(op * brightest(o), 255)) & 255;
        for (int c = 0; c < 3; ++c)
            px[c] = static_cast<std::uint8_t>((px[c] * (k + 1)) >> 8);
        return;
    }
    case Max:
        for (int c = 0; c < 3; ++c)
            px[c] = static_cast<std::uint8_t>(std::max<i64>(px[c], (oc[c] * e) >> 8));
        return;
    default: { // "over", and any blend this version does not know
        // The colour is not multiplied by the coverage here, because the draw functions hand it
        // over already dimmed. Coverage only decides how much of the frame below remains: 0 keeps
        // all of it, 255 at full opacity leaves 1/256, which rounds down to nothing.
        const i64 keep = 256 - ((a * e) >> 8);
        for (int c = 0; c < 3; ++c)
            px[c] = static_cast<std::uint8_t>(std::min<i64>(255, ((oc[c] * e) >> 8) + ((px[c] * keep) >> 8)));
        return;
    }
    }
}

FxEngine::Col FxEngine::_paletteEntry(i64 index) const
{
    // An empty palette reads as white, as the gradient does; this keeps a
    // palette layer of a recipe without colours from dividing by zero.
    if (m_palette.empty())
        return kWhite;
    return m_palette[static_cast<std::size_t>(pmod(index, static_cast<i64>(m_palette.size())))];
}

FxEngine::Col FxEngine::_paletteAt(i64 pos, bool wrap) const
{
    const i64 n = static_cast<i64>(m_palette.size());
    if (n == 0)
        return kWhite;
    if (n == 1)
        return m_palette[0];
    // Wrapping adds a stretch from the last colour back to the first. With four colours, position
    // 32768 is exactly colour 2 when wrapped, and halfway between colours 1 and 2 when not.
    const i64 x = pos * (wrap ? n : n - 1);
    const i64 i0 = pmod(x >> 16, n);
    const i64 i1 = pmod((x >> 16) + 1, n);
    return _lerpRgb(m_palette[static_cast<std::size_t>(i0)], m_palette[static_cast<std::size_t>(i1)], (x >> 8) & 255);
}

FxEngine::Col FxEngine::_colorAt(const Layer& l, i64 pos, const Col& cur) const
{
    switch (l.mode) {
    case Fixed: return l.fixed;
    // A moving layer needs the gradient closed into a loop, or a hard edge would travel along the
    // strip. A still one runs from the first colour to the last.
    case Palette: return _paletteAt(pos, l.speed != 0);
    case Hues: return _hueRgb(pos);
    default: return cur;
    }
}

FxEngine::Col FxEngine::_heatRgb(const Layer& l, i64 heat, const Col& cur) const
{
    // Heat times 257 spreads 0..255 over 0..65535. A palette with fewer than two colours has no
    // gradient and falls through to the classic ramp, as rainbow mode does.
    if (l.mode == Palette && m_palette.size() >= 2)
        return _paletteAt(heat * 257, false);
    if (l.mode == Fixed || l.mode == Current) {
        const Col& base = l.mode == Fixed ? l.fixed : cur;
        // The layer's colour sits at heat 170: cooler cells fade to black below it, hotter ones to
        // white above, where (255 - 170) * 3 reaches exactly 255.
        if (heat < 170)
            return _lerpRgb(kBlack, base, tdiv(heat * 255, 170) & 255);
        return _lerpRgb(base, kWhite, ((heat - 170) * 3) & 255);
    }
    // The classic fire ramp: black, red, yellow, white.
    if (heat < 85)
        return {(heat * 3) & 255, 0, 0};
    if (heat < 170)
        return {255, ((heat - 85) * 3) & 255, 0};
    return {255, 255, ((heat - 170) * 3) & 255};
}

FxEngine::Col FxEngine::_hueRgb(i64 h)
{
    // Splits the wheel into six sectors: the bits above 16 pick the sector, the next eight the
    // place in it. 32768 * 6 gives sector 3 with f = 0, which is cyan.
    const i64 x = (h & 65535) * 6;
    const i64 f = (x >> 8) & 255;
    const i64 g = 255 - f;
    switch (x >> 16) {
    case 0: return {255, f, 0};
    case 1: return {g, 255, 0};
    case 2: return {0, 255, f};
    case 3: return {0, g, 255};
    case 4: return {f, 0, 255};
    default: return {255, 0, g};
    }
}

FxEngine::Col FxEngine::_hex(std::string_view text)
{
    if (text.empty())
        return kBlack;
    // Skip the first character, whatever its length in UTF-8.
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t skip = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    skip = std::min(skip, text.size());
    const std::uint32_t v = hexValue(text.substr(skip)).value_or(0);
    return {(v >> 16) & 255, (v >> 8) & 255, v & 255};
}

i64 FxEngine::_hash8(std::uint32_t v)
{
    return lowbias32(v) & 255;
}

i64 FxEngine::_vnoise(i64 x, i64 y, i64 px, i64 py, std::uint32_t sd)
{
    // Both neighbours wrap at the period, so the last cell blends into the first and the field
    // repeats without a seam. The periods must be above 0.
    const i64 xi = pmod(x >> 8, px);
    const i64 yi = pmod(y >> 8, py);
    const i64 xi1 = pmod(xi + 1, px);
    const i64 yi1 = pmod(yi + 1, py);
    // Eases the fraction so that the slope is flat at cell borders, while 0 stays 0 and 255 stays
    // 255.
    auto smooth = [](i64 f) { return tdiv(f * f * (765 - 2 * f), 255 * 255); };
    const i64 sx = smooth(x & 255);
    const i64 sy = smooth(y & 255);
    auto hash = [sd](i64 a, i64 b) { return _hash8(u32(static_cast<i64>(sd) + a + b * 7919)); };
    // Mixes the four corner values across on both rows first, then down between the rows.
    const i64 top = lerp(hash(xi, yi), hash(xi1, yi), sx);
    const i64 bottom = lerp(hash(xi, yi1), hash(xi1, yi1), sx);
    return lerp(top, bottom, sy);
}

FxEngine::Col FxEngine::_lerpRgb(const Col& x, const Col& y, i64 f)
{
    return {lerp(x.r, y.r, f), lerp(x.g, y.g, f), lerp(x.b, y.b, f)};
}

} // namespace lumavex
