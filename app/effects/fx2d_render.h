#pragma once
// The 2D renderer: the controllers' ten flat effects, drawn frame by frame onto
// the LED positions of a wall for the app's preview.
//
// Everything is integer arithmetic on bytes and small tables with a fixed
// order of random draws, so the same coordinates, mode and frame settings
// always give the same bytes. The simulated modes keep their state in one
// byte buffer sized at construction; a frame allocates nothing (unless the
// text changes).

#include "app/effects/fx2d_coords.h"
#include "app/effects/fx_engine_render.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumavex {

// The modes by index; the index is the position of the controller's effect
// name in this list.
inline constexpr std::string_view kFx2dModes[] = {"rainbow2d", "ripple2d", "plasma",    "lava2d", "radar",
                                                  "fire2d",    "rain",     "fireworks", "stars",  "text"};
inline constexpr int kFx2dModeCount = 10;

// The index of a mode name, or -1.
int fx2dMode(std::string_view name);

// An 8-bit angle of (dx, dy): 0 points up (toward smaller y), 64 right, 128
// down, 192 left.
std::int64_t fx2dAtan8(std::int64_t dx, std::int64_t dy);

// The palette a mode draws with: its own, or the one given colour.
std::vector<FxRgb> fx2dOwnPalette(int mode, FxRgb colour);

class Fx2d {
public:
    static constexpr std::uint32_t kSeed = 1234;
    static constexpr int kParticles = 32;
    static constexpr int kMaxSteps = 4; // simulation steps in one frame at most
    static constexpr std::uint32_t kStep = 1000; // time units per simulation step
    static constexpr int kMaxTextLength = 32; // characters shown at most

    struct _Particle {
        std::int64_t x = 0, y = 0; // 1/64 of a cell, signed 16 bits
        std::int64_t vx = 0, vy = 0; // per step, signed 16 bits
        std::int64_t life = 0; // steps left; 0 = free slot
        std::int64_t hue = 0; // palette index; 255 = a rocket still climbing
        bool operator==(const _Particle&) const = default;
    };

    // `coords` is not copied: it must outlive the renderer. A coordinate map
    // beyond the picture limits gets no simulation state (its cell modes draw
    // black).
    Fx2d(int mode, const WallCoords& coords);

    // Advances the clock (speed · 33 units) and the simulation, then draws
    // every LED. `text` is UTF-8; characters are counted in UTF-16 code units.
    void render(FxRgb colour, std::int64_t speed, std::string_view text);

    const std::vector<std::uint8_t>& out() const { return m_out; }

    int mode() const { return m_mode; }
    const WallCoords& coords() const { return *m_coords; }
    std::uint32_t time() const { return m_time; }
    std::uint32_t stepAcc() const { return m_stepAcc; }
    std::uint32_t seed() const { return m_seed; }
    const std::vector<std::uint8_t>& state() const { return m_state; }
    const std::array<_Particle, kParticles>& particles() const { return m_particles; }

    // Pure helpers, public for tests and tools.
    static FxEngine::Col _palAt(const std::vector<FxRgb>& pal, std::int64_t v, bool wrap);
    static std::int64_t _noise2(std::uint32_t x, std::uint32_t y);
    static std::int64_t _s16(std::int64_t v) { return ((v + 32768) & 65535) - 32768; }

private:
    std::uint32_t _rnd();
    FxEngine::Col _posPx(std::int64_t X, std::int64_t Y) const;
    FxEngine::Col _gridPx(std::int64_t cx, std::int64_t cy) const;
    void _put(std::size_t i, const FxEngine::Col& c);
    FxEngine::Col _palAt(std::int64_t v, bool wrap) const { return _palAt(m_pal, v, wrap); }

    void _fireStep();
    void _rainStep();
    void _starsStep();
    void _fireworksStep();

    std::int64_t _rainPos(std::int64_t column) const;
    void _rainSet(std::int64_t column, std::int64_t p);
    void _rainRestart(std::int64_t column);

    void setText(std::string_view text);

    int m_mode = 0;
    const WallCoords* m_coords = nullptr;
    std::uint32_t m_time = 0;
    std::uint32_t m_stepAcc = 0;
    std::uint32_t m_seed = kSeed;
    std::vector<std::uint8_t> m_state;
    std::array<_Particle, kParticles> m_particles{};
    std::vector<std::uint8_t> m_out;
    std::vector<FxRgb> m_pal;

    std::int64_t m_w = 1, m_h = 1, m_g = 1; // grid columns, rows and cells
    bool m_hasState = false;

    // The text being drawn, as UTF-16 code units (at most 32), and the UTF-8
    // text it came from, so that an unchanged text is not converted again.
    std::string m_textSource;
    std::vector<char16_t> m_text;
    bool m_textSet = false;
};

} // namespace lumavex
