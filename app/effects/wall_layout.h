#pragma once
// The wall layout: how a controller's one LED strip is laid out on a wall (a
// plain line, one matrix, a grid of equal matrix panels, or concentric rings)
// and which runs of the strip are not on the wall at all.
//
// The JSON form is what the controller stores and answers, so the writer keeps
// a fixed key order and writes only the keys the kind uses. The reader falls
// back to defaults for keys of an unexpected kind, but throws
// `json::TypeError` where a number is required and something else is there,
// and for a number that does not fit the 64-bit integers of the model (a real
// such as 1e300 is refused rather than converted into something arbitrary).

#include "app/shared/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumavex {

enum class WallType { line, matrix, panels, ring };
enum class Corner { tl, tr, bl, br };
enum class WallMapping { wiring, x, y, radial, angle };

// Names in index order, as written in JSON.
inline constexpr std::string_view kWallTypeNames[] = {"line", "matrix", "panels", "ring"};
inline constexpr std::string_view kCornerNames[] = {"tl", "tr", "bl", "br"};
inline constexpr std::string_view kWallMappingNames[] = {"wiring", "x", "y", "radial", "angle"};

std::string_view name(WallType v);
std::string_view name(Corner v);
std::string_view name(WallMapping v);

// A run of strip LEDs that are not on the wall.
struct WallSkip {
    std::int64_t start = 0; // index along the strip of the run's first LED
    std::int64_t count = 0; // LEDs in the run
    bool operator==(const WallSkip&) const = default;
};

// The optional values of the constructor; what is left out takes the default.
struct WallLayoutOptions {
    std::optional<std::int64_t> w = std::nullopt;
    std::optional<std::int64_t> h = std::nullopt;
    std::optional<bool> cols = std::nullopt;
    std::optional<bool> snake = std::nullopt;
    std::optional<Corner> start = std::nullopt;
    std::optional<std::int64_t> pitchX = std::nullopt;
    std::optional<std::int64_t> pitchY = std::nullopt;
    std::optional<std::int64_t> pw = std::nullopt;
    std::optional<std::int64_t> ph = std::nullopt;
    std::optional<bool> pcols = std::nullopt;
    std::optional<bool> psnake = std::nullopt;
    std::optional<Corner> pstart = std::nullopt;
    std::optional<bool> pturn = std::nullopt;
    std::optional<std::vector<std::int64_t>> rings = std::nullopt;
    std::optional<std::vector<WallSkip>> skip = std::nullopt;
};

class WallLayout {
public:
    // Limits of `check`; the controller refuses layouts beyond them with the
    // same codes.
    static constexpr std::int64_t kMaxSide = 128;
    static constexpr std::int64_t kMaxCells = 1024;
    static constexpr std::int64_t kMaxRings = 8;
    static constexpr std::int64_t kMaxSkips = 16;
    static constexpr std::int64_t kMinPitch = 1, kMaxPitch = 10000; // tenths of a millimetre

    WallType type;
    std::int64_t w = 16;
    std::int64_t h = 16;
    bool cols = false;
    bool snake = true;
    Corner start = Corner::tl;
    std::int64_t pitchX = 100; // tenths of a millimetre
    std::int64_t pitchY = 100;
    std::int64_t pw = 1;
    std::int64_t ph = 1;
    bool pcols = false;
    bool psnake = false;
    Corner pstart = Corner::tl;
    bool pturn = false;
    std::vector<std::int64_t> rings; // outer ring first
    std::vector<WallSkip> skip; // in strip order

    explicit WallLayout(WallType type, const WallLayoutOptions& options = {});

    static WallLayout fromJson(const Json& value);
    Json toJson() const;

    // Every field copied, with lists of its own.
    WallLayout copy() const;

    // Cells of the wall and its size in columns and rows. Products and sums
    // saturate at the 64-bit limits, so an absurd layout reads as huge, never
    // as small.
    std::int64_t cells() const;
    std::pair<std::int64_t, std::int64_t> size() const;

    // The code that refuses this layout for a strip of `pixels` LEDs, or
    // nothing when it may be sent.
    std::optional<std::string> check(std::int64_t pixels) const;

    bool operator==(const WallLayout&) const = default;

    // The readers' helpers: an enum value by name (else the fallback), and one
    // pitch entry in millimetres to tenths (else 100).
    template<typename E, std::size_t N>
    static E _enum(const Json* value, const std::string_view (&names)[N], E fallback)
    {
        if (!value || !value->is_string())
            return fallback;
        const std::string& text = value->get_ref<const std::string&>();
        for (std::size_t i = 0; i < N; ++i)
            if (text == names[i])
                return static_cast<E>(i);
        return fallback;
    }
    static std::int64_t _pitch(const Json* value);
};

namespace wall {

// A JSON number truncated toward zero to a 64-bit integer; throws
// json::TypeError (naming `key`) for any other kind, and for a number outside
// the 64-bit range.
std::int64_t truncatedInt(const Json& value, std::string_view key);

// `truncatedInt` of object[key]; `fallback` when absent or null.
std::int64_t readTruncated(const Json& object, std::string_view key, std::int64_t fallback);

} // namespace wall

} // namespace lumavex
