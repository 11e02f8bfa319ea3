#pragma once
// Integer arithmetic shared by the strip renderer, the wall geometry and the
// 2D renderer.
//
// Every renderer must give the same bytes for the same input on every
// platform, so the rules are fixed here once:
// - `tdiv` divides truncating toward zero (what C++ `/` does, kept explicit so
//   that a reader sees the rounding was meant);
// - `pmod` is a remainder that is never negative, for values used as indexes;
// - `u8`/`u16`/`u32` wrap a value to 8, 16 or 32 bits. Signed overflow is
//   undefined in C++, so products that may exceed 64 bits are never formed:
//   callers keep operands small and wrap through the unsigned types;
// - `>>` on a signed 64-bit value is an arithmetic shift (guaranteed since
//   C++20).
// Everything is header-only and constexpr so that the table and the helpers
// can be checked at compile time as well as in tests.

#include <array>
#include <cstddef>
#include <cstdint>

namespace lumavex::fxmath {

// a ÷ b truncated toward zero. b must not be 0.
constexpr std::int64_t tdiv(std::int64_t a, std::int64_t b)
{
    return a / b;
}

// a mod b in 0..b-1 for b > 0, whatever the sign of a.
constexpr std::int64_t pmod(std::int64_t a, std::int64_t b)
{
    const std::int64_t r = a % b;
    return r < 0 ? r + b : r;
}

// A value kept to 8, 16 or 32 bits (modulo 2^n, as an unsigned value).
constexpr std::uint32_t u32(std::int64_t v)
{
    return static_cast<std::uint32_t>(v);
}
constexpr std::uint32_t u16(std::int64_t v)
{
    return static_cast<std::uint32_t>(v) & 0xFFFFu;
}
constexpr std::uint32_t u8(std::int64_t v)
{
    return static_cast<std::uint32_t>(v) & 0xFFu;
}

constexpr std::int64_t clampI(std::int64_t v, std::int64_t lo, std::int64_t hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// Saturating 64-bit sums and products: values read from a controller or a
// file may be anywhere in the 64-bit range, and a wrapped sum could turn an
// absurd size into a small one that passes a limit.
constexpr std::int64_t satAdd(std::int64_t a, std::int64_t b)
{
    std::int64_t r = 0;
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? INT64_MAX : INT64_MIN;
    return r;
}

constexpr std::int64_t satSub(std::int64_t a, std::int64_t b)
{
    std::int64_t r = 0;
    if (__builtin_sub_overflow(a, b, &r))
        return b < 0 ? INT64_MAX : INT64_MIN;
    return r;
}

constexpr std::int64_t satMul(std::int64_t a, std::int64_t b)
{
    std::int64_t r = 0;
    if (__builtin_mul_overflow(a, b, &r))
        return (a < 0) == (b < 0) ? INT64_MAX : INT64_MIN;
    return r;
}

// Mixes x toward y by f (0..255) with rounding half away from the start:
// x + ((y - x)·f + (y > x ? 128 : -128)) ÷ 256.
constexpr std::int64_t lerp(std::int64_t x, std::int64_t y, std::int64_t f)
{
    return x + tdiv((y - x) * f + (y > x ? 128 : -128), 256);
}

// Scales a channel by a (0..255): (c·(a + 1)) >> 8.
constexpr std::int64_t scale(std::int64_t c, std::int64_t a)
{
    return (c * (a + 1)) >> 8;
}

// One step of xorshift32 (shifts 13, 17, 5, logical). The new state is also
// the number drawn. A zero state stays zero, so seeds are never zero.
constexpr std::uint32_t xorshift32(std::uint32_t x)
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// The lowbias32 integer hash (multipliers 0x7FEB352D and 0x846CA68B).
constexpr std::uint32_t lowbias32(std::uint32_t v)
{
    v ^= v >> 16;
    v *= 0x7FEB352Du;
    v ^= v >> 15;
    v *= 0x846CA68Bu;
    v ^= v >> 16;
    return v;
}

// The shared sine table: entry i = floor(128 + 127.5 · sin(2π · i / 256)).
// Written out rather than computed so that no libm can change a byte; a test
// checks it against the formula.
// clang-format off
inline constexpr std::array<std::uint8_t, 256> kSine = {
    128, 131, 134, 137, 140, 143, 146, 149, 152, 155, 158, 162, 165, 167, 170, 173,
    176, 179, 182, 185, 188, 190, 193, 196, 198, 201, 203, 206, 208, 211, 213, 215,
    218, 220, 222, 224, 226, 228, 230, 232, 234, 235, 237, 238, 240, 241, 243, 244,
    245, 246, 248, 249, 250, 250, 251, 252, 253, 253, 254, 254, 254, 255, 255, 255,
    255, 255, 255, 255, 254, 254, 254, 253, 253, 252, 251, 250, 250, 249, 248, 246,
    245, 244, 243, 241, 240, 238, 237, 235, 234, 232, 230, 228, 226, 224, 222, 220,
    218, 215, 213, 211, 208, 206, 203, 201, 198, 196, 193, 190, 188, 185, 182, 179,
    176, 173, 170, 167, 165, 162, 158, 155, 152, 149, 146, 143, 140, 137, 134, 131,
    128, 124, 121, 118, 115, 112, 109, 106, 103, 100,  97,  93,  90,  88,  85,  82,
     79,  76,  73,  70,  67,  65,  62,  59,  57,  54,  52,  49,  47,  44,  42,  40,
     37,  35,  33,  31,  29,  27,  25,  23,  21,  20,  18,  17,  15,  14,  12,  11,
     10,   9,   7,   6,   5,   5,   4,   3,   2,   2,   1,   1,   1,   0,   0,   0,
      0,   0,   0,   0,   1,   1,   1,   2,   2,   3,   4,   5,   5,   6,   7,   9,
     10,  11,  12,  14,  15,  17,  18,  20,  21,  23,  25,  27,  29,  31,  33,  35,
     37,  40,  42,  44,  47,  49,  52,  54,  57,  59,  62,  65,  67,  70,  73,  76,
     79,  82,  85,  88,  90,  93,  97, 100, 103, 106, 109, 112, 115, 118, 121, 124,
};
// clang-format on

// Sine table entry for any index, taken mod 256.
constexpr std::int64_t sine(std::int64_t i)
{
    return kSine[static_cast<std::size_t>(i & 255)];
}

static_assert(kSine[0] == 128 && kSine[64] == 255 && kSine[128] == 128 && kSine[192] == 0);
static_assert(tdiv(-7, 2) == -3 && pmod(-7, 3) == 2 && u32(-1) == 0xFFFFFFFFu);
static_assert(satAdd(INT64_MAX, 1) == INT64_MAX && satSub(INT64_MIN, 1) == INT64_MIN
              && satMul(INT64_MAX, -2) == INT64_MIN && satMul(3, -4) == -12);
static_assert(lerp(0, 255, 128) == 128 && lerp(10, 10, 200) == 10 && lerp(255, 0, 255) == 1);

} // namespace lumavex::fxmath
