#pragma once
// The strip renderer: a recipe drawn frame by frame onto a simulated strip as
// red, green and blue bytes, for the app's own previews.
//
// Everything is integer arithmetic with fixed rounding and a fixed order of
// random draws, so the same recipe, LED count, colours and frame times always
// give the same bytes. A frame allocates nothing.

#include "app/effects/fx_engine_recipe.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace lumavex {

// A colour as three bytes.
struct FxRgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    bool operator==(const FxRgb&) const = default;
};

class FxEngine {
public:
    static constexpr std::uint32_t kSeed = 2654435769u; // 0x9E3779B9

    FxEngine(const FxRecipe& recipe, int count);

    // Compiles a recipe's first four layers and first eight palette colours.
    // When the layer count and every layer's type and mirror stay the same the
    // animation carries on; otherwise every layer restarts (the random
    // generator runs on either way).
    void update(const FxRecipe& recipe);

    // Draws one frame with the light's current colour; dt is the time since
    // the previous frame in whole milliseconds.
    void render(FxRgb current, int dt);

    // The last frame: r, g, b of LED 0, then LED 1, and so on.
    const std::vector<std::uint8_t>& out() const { return m_out; }
    int count() const { return m_count; }

    // The animation state, for tests and tools.
    std::uint32_t seed() const { return m_seed; }
    int layerCount() const { return static_cast<int>(m_layers.size()); }
    std::uint32_t phase(int layer) const { return m_phase.at(static_cast<std::size_t>(layer)); }
    std::uint32_t fireAcc(int layer) const { return m_fireAcc.at(static_cast<std::size_t>(layer)); }
    const std::vector<std::uint8_t>& state(int layer) const { return m_state.at(static_cast<std::size_t>(layer)); }

    // A colour in the renderer's integer arithmetic (channels 0..255).
    struct Col {
        std::int64_t r = 0, g = 0, b = 0;
        bool operator==(const Col&) const = default;
    };

    // Pure helpers of the renderer, public for tests and tools.
    static Col _hueRgb(std::int64_t h); // h 0..65535 around the colour wheel
    static Col _hex(std::string_view text); // the hex number after the text's first character; black if none
    static std::int64_t _hash8(std::uint32_t v); // lowbias32, low byte
    // Value noise with 8 fractional bits, periodic in px cells across and py down.
    static std::int64_t _vnoise(std::int64_t x, std::int64_t y, std::int64_t px, std::int64_t py, std::uint32_t sd);
    static Col _lerpRgb(const Col& x, const Col& y, std::int64_t f); // x mixed toward y by f (0..255)

    // Where LED j of a layer covering n LEDs draws: its position t (0..65535)
    // and index u. With mirror the drawing starts in the middle and runs out
    // to both ends.
    struct Place {
        std::int64_t t = 0, u = 0;
    };
    static Place _place(std::int64_t j, std::int64_t n, bool mirror);

private:
    // A recipe layer compiled for drawing.
    struct Layer {
        int type = -1; // position in FxLayer::kTypes, -1 draws nothing
        int blend = -1; // position in FxLayer::kBlends, -1 draws as "over"
        int mode = 2; // 0 fixed, 1 palette, 2 current, 3 rainbow
        Col fixed;
        std::int64_t speed = 0, size = 50, amount = 50, fade = 50, opacity = 100, from = 0, to = 100;
        bool mirror = false, bounce = false, on = true;
    };

    static Layer compile(const FxLayer& layer);

    std::uint32_t _rnd();
    void _sparkleUpdate(std::size_t i, std::int64_t m, std::int64_t dt);
    void _fireAdvance(std::size_t i, std::int64_t dt);
    void _fireCellsStep(const Layer& l, std::uint8_t* c, std::int64_t n);

    // What layer i draws at the LED at position t, index u: its colour o and
    // coverage a (0..255). One function per layer type does the drawing; p is
    // the layer's phase, p16 its top 16 bits as a position.
    void _draw(std::size_t i, std::int64_t t, std::int64_t u, const Col& cur, Col& o, std::int64_t& a) const;
    void _drawFill(const Layer& l, std::int64_t t, std::int64_t p16, const Col& cur, Col& o, std::int64_t& a) const;
    static void _drawRainbow(const Layer& l, std::int64_t t, std::int64_t p16, Col& o, std::int64_t& a);
    void _drawBlocks(const Layer& l, std::int64_t t, std::int64_t p16, const Col& cur, Col& o, std::int64_t& a) const;
    void _drawComet(const Layer& l, std::int64_t t, std::int64_t p16, const Col& cur, Col& o, std::int64_t& a) const;
    void _drawWave(const Layer& l, std::int64_t t, std::int64_t p16, const Col& cur, Col& o, std::int64_t& a) const;
    void _drawSparkle(const Layer& l, const std::uint8_t* state, std::int64_t t, std::int64_t u, const Col& cur, Col& o,
                      std::int64_t& a) const;
    void _drawFire(const Layer& l, const std::uint8_t* cells, std::int64_t t, const Col& cur, Col& o,
                   std::int64_t& a) const;
    void _drawBreathe(const Layer& l, std::int64_t p16, const Col& cur, Col& o, std::int64_t& a) const;
    void _drawNoise(const Layer& l, std::size_t i, std::int64_t t, std::int64_t p, const Col& cur, Col& o,
                    std::int64_t& a) const;
    void _blend(std::size_t led, const Layer& l, const Col& o, std::int64_t a, std::int64_t op);

    Col _paletteEntry(std::int64_t index) const;
    Col _paletteAt(std::int64_t pos, bool wrap) const;
    Col _colorAt(const Layer& l, std::int64_t pos, const Col& cur) const;
    Col _heatRgb(const Layer& l, std::int64_t heat, const Col& cur) const;

    int m_count = 0;
    std::vector<Layer> m_layers;
    std::vector<Col> m_palette;
    std::vector<std::vector<std::uint8_t>> m_state;
    std::vector<std::uint32_t> m_phase;
    std::vector<std::uint32_t> m_fireAcc;
    std::uint32_t m_seed = kSeed;
    std::vector<std::uint8_t> m_out;
};

} // namespace lumavex
