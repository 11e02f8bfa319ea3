/*
 * Reads a wall description from JSON, writes it back, measures it and decides whether it may be
 * sent. Reading starts from the constructor's defaults and replaces them field by field; it throws
 * on numbers that do not fit the model but does not judge ranges, so zero or negative sizes stay
 * in the object until check() is asked. The measures are worked out from the current fields on
 * each call, and check() relies on them. Lengths are kept as whole tenths of a millimetre and
 * converted only on the way from and to JSON.
 */
#include "app/effects/wall_layout.h"

#include "app/effects/fx_math.h"

#include <cmath>

namespace lumavex {

using fxmath::satAdd;
using fxmath::satMul;

// The enum value is the index into the table, so the order of the names must follow the order of
// the enumerators; _enum() relies on the same match in the other direction.
std::string_view name(WallType v)
{
    return kWallTypeNames[static_cast<std::size_t>(v)];
}
std::string_view name(Corner v)
{
    return kCornerNames[static_cast<std::size_t>(v)];
}
std::string_view name(WallMapping v)
{
    return kWallMappingNames[static_cast<std::size_t>(v)];
}

namespace wall {

namespace {

[[noreturn]] void refuse(std::string_view key, const char* what)
{
    throw json::TypeError("\"" + std::string(key) + "\" " + what);
}

// 2^63 as a double: the first value past the 64-bit range (a double cannot
// hold 2^63 - 1, so the upper test is ">=").
constexpr double kTwo63 = 9223372036854775808.0;

std::int64_t fromDouble(double d, std::string_view key)
{
    // The range is tested before the cast because converting a double that does not fit is
    // undefined behaviour. Written as a negated test, it also refuses NaN, for which each
    // comparison is false. -2^63 itself is still accepted.
    if (!(d >= -kTwo63 && d < kTwo63))
        refuse(key, "is outside the integer range");
    return static_cast<std::int64_t>(d);
}

} // namespace

std::int64_t truncatedInt(const Json& value, std::string_view key)
{
    if (!value.is_number())
        refuse(key, "is not a number");
    // Whole numbers are tried as integers first: by way of a double, those above 2^53 could lose
    // their last digits. Only the rest is truncated, so 2.9 gives 2 and -2.9 gives -2.
    if (auto i = json::asInt(value))
        return *i;
    if (value.is_number_unsigned()) // above the signed 64-bit range
        refuse(key, "is outside the integer range");
    return fromDouble(std::trunc(value.get<double>()), key);
}

std::int64_t readTruncated(const Json& object, std::string_view key, std::int64_t fallback)
{
    const Json* v = json::find(object, key);
    if (!v || v->is_null())
        return fallback;
    return truncatedInt(*v, key);
}

} // namespace wall

namespace {

// Only real booleans count for this and isFalse(). Which of the two is used sets the default:
// "cols" is false unless true is written, "snake" is true unless false is written, so a "snake" of
// 0 still means true.
bool isTrue(const Json* v)
{
    return v && v->is_boolean() && v->get<bool>();
}
bool isFalse(const Json* v)
{
    return v && v->is_boolean() && !v->get<bool>();
}

// Millimetres in JSON: a tenth is the model's unit, so 10.0 stands for 100.
Json millimetres(std::int64_t tenths)
{
    // The cast comes before the division; in integers 167 would give 16 instead of 16.7.
    return static_cast<double>(tenths) / 10.0;
}

} // namespace

WallLayout::WallLayout(WallType type, const WallLayoutOptions& o)
    : type(type),
      w(o.w.value_or(16)),
      h(o.h.value_or(16)),
      cols(o.cols.value_or(false)),
      snake(o.snake.value_or(true)),
      start(o.start.value_or(Corner::tl)),
      pitchX(o.pitchX.value_or(100)),
      pitchY(o.pitchY.value_or(100)),
      pw(o.pw.value_or(1)),
      ph(o.ph.value_or(1)),
      pcols(o.pcols.value_or(false)),
      psnake(o.psnake.value_or(false)),
      pstart(o.pstart.value_or(Corner::tl)),
      pturn(o.pturn.value_or(false)),
      rings(o.rings.value_or(std::vector<std::int64_t>{})),
      skip(o.skip.value_or(std::vector<WallSkip>{}))
{
}

// Whole millimetres are multiplied as integers, with the overflow caught; 10 gives 100. Fractions
// are rounded to the nearest tenth, so 6.25 gives 62.5 and then 63.
std::int64_t WallLayout::_pitch(const Json* value)
{
    if (!value || !value->is_number())
        return 100;
    if (auto i = json::asInt(*value)) {
        std::int64_t tenths = 0;
        if (__builtin_mul_overflow(*i, 10, &tenths))
            throw json::TypeError("\"pitch\" is outside the integer range");
        return tenths;
    }
    if (value->is_number_unsigned())
        throw json::TypeError("\"pitch\" is outside the integer range");
    // std::round rounds halves away from zero.
    return wall::truncatedInt(Json(std::round(value->get<double>() * 10.0)), "pitch");
}

WallLayout WallLayout::fromJson(const Json& value)
{
    static const Json kEmpty = Json::object();
    // Anything but an object reads like an empty one and gives a line with the default values. The
    // empty object is static, so the references to it here and for the panels stay valid.
    const Json& o = value.is_object() ? value : kEmpty;

    WallLayout l(_enum(json::find(o, "type"), kWallTypeNames, WallType::line));
    l.w = wall::readTruncated(o, "w", 16);
    l.h = wall::readTruncated(o, "h", 16);
    l.cols = isTrue(json::find(o, "cols"));
    l.snake = !isFalse(json::find(o, "snake"));
    l.start = _enum(json::find(o, "start"), kCornerNames, Corner::tl);

    if (const Json* pitch = json::getArray(o, "pitch")) {
        // Each entry is optional: a list with one number sets pitchX and leaves pitchY at 100.
        if (!pitch->empty())
            l.pitchX = _pitch(&(*pitch)[0]);
        if (pitch->size() >= 2)
            l.pitchY = _pitch(&(*pitch)[1]);
    }

    const Json* panels = json::getObject(o, "panels");
    const Json& p = panels ? *panels : kEmpty;
    l.pw = wall::readTruncated(p, "across", 1);
    l.ph = wall::readTruncated(p, "down", 1);
    l.pcols = isTrue(json::find(p, "cols"));
    l.psnake = isTrue(json::find(p, "snake"));
    l.pturn = isTrue(json::find(p, "turn"));
    l.pstart = _enum(json::find(p, "start"), kCornerNames, Corner::tl);

    if (const Json* rings = json::find(o, "rings"); rings && !rings->is_null()) {
        if (!rings->is_array())
            throw json::TypeError("\"rings\" is not a list");
        l.rings.reserve(rings->size());
        for (const Json& r : *rings)
            l.rings.push_back(wall::truncatedInt(r, "rings"));
    }

    if (const Json* skip = json::find(o, "skip"); skip && !skip->is_null()) {
        if (!skip->is_array())
            throw json::TypeError("\"skip\" is not a list");
        for (const Json& run : *skip) {
            // An entry that is not a pair is passed over, but a pair holding something other than
            // numbers throws. The runs keep the order of the list; check() refuses them if that is
            // not strip order.
            if (!run.is_array() || run.size() != 2)
                continue;
            l.skip.push_back({wall::truncatedInt(run[0], "skip"), wall::truncatedInt(run[1], "skip")});
        }
    }
    return l;
}

Json WallLayout::toJson() const
{
    Json o = Json::object();
    o["type"] = std::string(name(type));
    // Fields the kind does not use are left out, so they do not survive a round trip: a matrix
    // that still holds rings is written without them.
    if (type == WallType::matrix || type == WallType::panels) {
        o["w"] = w;
        o["h"] = h;
        o["cols"] = cols;
        o["snake"] = snake;
        o["start"] = std::string(name(start));
        o["pitch"] = Json::array({millimetres(pitchX), millimetres(pitchY)});
    }
    if (type == WallType::panels) {
        Json p = Json::object();
        p["across"] = pw;
        p["down"] = ph;
        p["cols"] = pcols;
        p["snake"] = psnake;
        p["start"] = std::string(name(pstart));
        p["turn"] = pturn;
        o["panels"] = std::move(p);
    }
    if (type == WallType::ring)
        o["rings"] = rings;
    if (type != WallType::line) {
        Json runs = Json::array();
        for (const WallSkip& s : skip)
            runs.push_back(Json::array({s.start, s.count}));
        o["skip"] = std::move(runs);
    }
    return o;
}

WallLayout WallLayout::copy() const
{
    return *this; // the lists are values: a copy shares nothing
}

std::int64_t WallLayout::cells() const
{
    switch (type) {
    case WallType::matrix: return satMul(w, h);
    // Columns times rows of the whole wall: 2 × 3 panels of 16 × 8 give 32 × 24 = 768.
    case WallType::panels: return satMul(satMul(w, pw), satMul(h, ph));
    case WallType::ring: {
        std::int64_t sum = 0;
        for (std::int64_t r : rings)
            sum = satAdd(sum, r);
        return sum;
    }
    case WallType::line: break;
    }
    return 0;
}

std::pair<std::int64_t, std::int64_t> WallLayout::size() const
{
    switch (type) {
    case WallType::matrix: return {w, h};
    case WallType::panels: return {satMul(w, pw), satMul(h, ph)};
    case WallType::ring:
    case WallType::line: break;
    }
    return {0, 0};
}

std::optional<std::string> WallLayout::check(std::int64_t pixels) const
{
    if (type == WallType::line)
        return std::nullopt;
    if (pixels < 1)
        return "layout_size";
    if (type == WallType::ring) {
        if (rings.empty() || static_cast<std::int64_t>(rings.size()) > kMaxRings)
            return "layout_rings";
        for (std::int64_t r : rings)
            if (r < 1)
                return "layout_rings";
    } else {
        // Signs are tested before the products, as two negative factors would pass for a valid
        // size: -16 columns times -2 panels is 32. The ring lengths above are tested before their
        // sum for the same reason.
        if (w < 1 || h < 1)
            return "layout_value";
        if (type == WallType::panels && (pw < 1 || ph < 1))
            return "layout_value";
        const auto [columns, rows] = size();
        if (columns > kMaxSide || rows > kMaxSide)
            return "layout_size";
        if (pitchX < kMinPitch || pitchX > kMaxPitch)
            return "layout_pitch";
        if (pitchY < kMinPitch || pitchY > kMaxPitch)
            return "layout_pitch";
    }
    // The side limit alone is not enough: 128 × 128 passes it but has 16384 cells.
    if (cells() > kMaxCells)
        return "layout_size";
    if (static_cast<std::int64_t>(skip.size()) > kMaxSkips)
        return "layout_skip";
    std::int64_t end = 0;
    for (const WallSkip& s : skip) {
        if (s.count < 1)
            return "layout_skip";
        // end is one past the previous run, so runs may touch but not overlap or go backwards: 0 +
        // 3 followed by 3 + 2 passes, 0 + 3 followed by 2 + 2 does not. The saturating sum keeps a
        // huge run from wrapping round to a small end.
        if (s.start < end)
            return "layout_skip";
        end = satAdd(s.start, s.count);
        if (end > pixels)
            return "layout_skip";
    }
    return std::nullopt;
}

} // namespace lumavex
