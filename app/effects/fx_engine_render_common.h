#pragma once
// What the strip renderer's two files share: the layer types, blends and
// colour modes by position in their lists, and a few small colour helpers.
// Only fx_engine_render*.cpp include it.

#include "app/effects/fx_engine_render.h"
#include "app/effects/fx_math.h"

#include <algorithm>
#include <cstdint>

namespace lumavex::fxrender {

enum Type { Fill, Rainbow, Blocks, Comet, Wave, Sparkle, Fire, Breathe, Noise };
enum Blend { Over, Add, Mask, Max };
enum Mode { Fixed, Palette, Current, Hues };

inline constexpr FxEngine::Col kBlack{0, 0, 0};
inline constexpr FxEngine::Col kWhite{255, 255, 255};

// A sparkle layer keeps two bytes per LED: its brightness, then its hue.
inline constexpr std::int64_t kSparkleStride = 2;

inline FxEngine::Col scaled(const FxEngine::Col& o, std::int64_t a)
{
    return {fxmath::scale(o.r, a), fxmath::scale(o.g, a), fxmath::scale(o.b, a)};
}

inline std::int64_t brightest(const FxEngine::Col& o)
{
    return std::max({o.r, o.g, o.b});
}

// Cells of a fire layer: 16 at size 100, 64 at size 0.
inline std::int64_t fireCells(std::int64_t size)
{
    return fxmath::tdiv((100 - size) * 48, 99) + 16;
}

} // namespace lumavex::fxrender
