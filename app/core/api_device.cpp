/*
 * Turns controllers' JSON answers into light records and derives ids, capability checks and
 * display figures from them. Two readings of a light differ in strictness. A device mirroring its
 * controller takes its entry from the controller's stored list, and a value of the wrong kind just
 * leaves that field unset. A full light state is merged from the answer first and then read field
 * by field, and one wrong kind fails the whole read. Missing fields there keep the struct's
 * defaults, so a partial answer still gives a complete state. The effect checks and scales at the
 * end work on values already read and do no JSON work.
 */
#include "app/core/api_device.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace lumavex {

// Starts as a callable returning an empty list because calling an empty std::function throws
// std::bad_function_call.
std::function<std::vector<DevicePtr>()> KnownLights::all = [] { return std::vector<DevicePtr>{}; };

// ---------------------------------------------------------------- Device

std::optional<QString> Device::controllerId() const
{
    if (!id)
        return std::nullopt;
    const qsizetype dot = id->indexOf('.');
    return dot < 0 ? *id : id->left(dot);
}

// The pattern is anchored at both ends and takes lower-case hex only: "ledcontroller-0a1f" gives
// "0A1F", while "ledcontroller-0a1f.local" gives nothing.
std::optional<QString> Device::shortId() const
{
    if (!hostname)
        return std::nullopt;
    static const QRegularExpression pattern(QStringLiteral("^ledcontroller-([0-9a-f]{4})$"));
    const auto m = pattern.match(*hostname);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).toUpper();
}

QString Device::url() const
{
    return QStringLiteral("http://") + host + QStringLiteral("/");
}

std::optional<QString> Device::idFromMac(const QString& mac)
{
    // Colons are dropped wherever they stand, so "24:6F:28:AA:BB:CC" and "246F28AABBCC" both give
    // "rv-246f28aabbcc".
    QString digits = mac;
    digits.remove(':');
    if (digits.size() != 12)
        return std::nullopt;
    for (const QChar c : digits) {
        const char16_t u = c.unicode();
        const bool hex = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
        if (!hex)
            return std::nullopt;
    }
    return QStringLiteral("rv-") + digits.toLower();
}

// The index is zero-based and the suffix one-based: light 1 of "rv-246f28aabbcc" becomes
// "rv-246f28aabbcc.2". `controllerId` undoes this by cutting at the first dot, so a controller's
// own id must not contain one.
QString Device::lightId(const QString& controllerId, int light)
{
    return controllerId + '.' + QString::number(light + 1);
}

namespace {

// Gives nothing both for a missing value and for one outside int, so a caller that must tell the
// two apart has to test its input first.
std::optional<int> toInt(std::optional<std::int64_t> v)
{
    if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*v);
}

} // namespace

// Overwrites everything taken from the controller, including with "none", so no value from an
// earlier refresh survives. `host`, `light` and `manual` stay as they are. The controller's
// `lights` must already be up to date, since the entry is looked up there by this device's index.
void Device::follow(const Device& controller)
{
    // Stands in for an absent or non-object entry, so the reads below need no special case and all
    // come out unset. It is static because `entry` is a reference and may bind to it.
    static const Json kEmpty = Json::object();
    const bool listed = light >= 0 && static_cast<size_t>(light) < controller.lights.size();
    const Json& entry = listed && controller.lights[static_cast<size_t>(light)].is_object()
        ? controller.lights[static_cast<size_t>(light)]
        : kEmpty;

    hostname = controller.hostname;
    customName = controller.customName;
    product = controller.product;
    rssi = controller.rssi;
    ssid = controller.ssid;
    count = controller.count;
    // A reachable controller is not enough: without a non-empty entry for this index the light
    // counts as offline.
    online = controller.online && !entry.empty();
    id = controller.id ? std::optional(lightId(*controller.id, light)) : std::nullopt;

    // A value of another kind than its field's reads as missing: a wrong kind
    // must not stop the home screen from drawing.
    lightName = json::getText(entry, "name");
    on = json::getBool(entry, "on");
    level = json::getInt32(entry, "level");
    type = json::getText(entry, "type");
    mode = json::getText(entry, "mode");
    fx = json::getText(entry, "fx");
    hue = json::getInt32(entry, "hue");
    sat = json::getInt32(entry, "sat");
    mireds = json::getInt32(entry, "mireds");
}

// ------------------------------------------------------------ LightState

namespace {

int readIntField(const Json& obj, std::string_view key, int fallback)
{
    auto v = json::readInt(obj, key);
    if (!v)
        return fallback;
    // A missing value has already returned the fallback, so an empty result here can only mean the
    // number does not fit an int.
    auto narrowed = toInt(v);
    if (!narrowed)
        throw json::TypeError("\"" + std::string(key) + "\" is out of range");
    return *narrowed;
}

QString readTextField(const Json& obj, std::string_view key, const QString& fallback)
{
    auto v = json::readString(obj, key);
    return v ? qstr(*v) : fallback;
}

// A comma-separated list: split on every "," without trimming, empty pieces
// kept, the first LightState::kMaxNames pieces; anything but a non-empty
// text gives the empty list.
QStringList commaList(const Json& obj, std::string_view key)
{
    auto v = json::getString(obj, key);
    if (!v || v->empty())
        return {};
    const std::string_view text = *v;
    QStringList out;
    std::size_t from = 0;
    while (out.size() < LightState::kMaxNames) {
        const std::size_t comma = text.find(',', from);
        // Splitting "a,,b" gives "a", "" and "b". After a trailing comma `from` equals the text's
        // length, which substr accepts, so "a," ends with an empty piece.
        const std::string_view piece = text.substr(from, comma == std::string_view::npos ? text.npos : comma - from);
        out << QString::fromUtf8(piece.data(), qsizetype(piece.size()));
        if (comma == std::string_view::npos)
            break;
        from = comma + 1;
    }
    return out;
}

LightState readState(const Json& obj)
{
    if (!obj.is_object())
        throw json::TypeError("a light state is not an object");
    // Starts from the struct's defaults, and each read passes the current value as its fallback,
    // so a key that is absent leaves the default standing.
    LightState s;
    s.type = readTextField(obj, "type", s.type);
    if (auto on = json::readBool(obj, "on"))
        s.on = *on;
    s.level = readIntField(obj, "level", s.level);
    s.hue = readIntField(obj, "hue", s.hue);
    s.sat = readIntField(obj, "sat", s.sat);
    s.mireds = readIntField(obj, "mireds", s.mireds);
    s.speed = readIntField(obj, "speed", s.speed);
    s.minMireds = readIntField(obj, "min_mireds", s.minMireds);
    s.maxMireds = readIntField(obj, "max_mireds", s.maxMireds);
    s.mode = readTextField(obj, "mode", s.mode);
    s.fx = readTextField(obj, "fx", s.fx);

    if (const Json* list = json::find(obj, "fx_list"); list && !list->is_null()) {
        if (!list->is_array())
            throw json::TypeError("\"fx_list\" is not a list");
        QStringList names;
        for (const Json& item : *list) {
            // The limit is tested before the kind, so a wrong value beyond the last name kept does
            // not fail the read.
            if (names.size() == LightState::kMaxNames)
                break;
            if (!item.is_string())
                throw json::TypeError("\"fx_list\" holds a value that is not text");
            names << qstr(item.get<std::string>());
        }
        // Replaces the default even when the list is empty; only an absent or null list keeps the
        // single "none".
        s.fxList = names;
    }
    if (const Json* map = json::find(obj, "fx_names"); map && !map->is_null()) {
        if (!map->is_object())
            throw json::TypeError("\"fx_names\" is not an object");
        int read = 0;
        for (auto it = map->begin(); it != map->end() && read < LightState::kMaxNames; ++it, ++read) {
            if (!it.value().is_string())
                throw json::TypeError("\"fx_names\" holds a value that is not text");
            s.fxNames.insert(qstr(it.key()), qstr(it.value().get<std::string>()));
        }
    }
    s.fxLib = commaList(obj, "fx_lib");
    s.fx2d = commaList(obj, "fx_2d");
    s.fxSound = commaList(obj, "fx_sound");
    s.pal = readTextField(obj, "pal", s.pal);
    // "own" is put in front whatever the controller sends, so the list is never empty: "a,b" gives
    // "own", "a", "b". It can therefore hold one name more than kMaxNames.
    s.palList = QStringList{QStringLiteral("own")} + commaList(obj, "pal_list");
    if (auto scene = json::readInt(obj, "scene")) {
        auto narrowed = toInt(scene);
        if (!narrowed)
            throw json::TypeError("\"scene\" is out of range");
        s.scene = *narrowed;
    }
    return s;
}

} // namespace

// Index 0, and an index the list does not reach, read the top level alone.
LightState LightState::of(const Json& answer, int index)
{
    if (index >= 1) {
        const Json* lights = json::getArray(answer, "lights");
        if (lights && static_cast<size_t>(index) < lights->size()) {
            const Json& entry = (*lights)[static_cast<size_t>(index)];
            if (!entry.is_object())
                throw json::TypeError("a \"lights\" entry is not an object");
            // The entry is laid over a copy, leaving the caller's answer untouched. With a top
            // level of level 200 and hue 10 and an entry of level 50, the result has level 50 and
            // hue 10. A null in the entry also overrides: a null "fx_list" hides the top-level
            // list, and the default stays.
            Json merged = answer;
            for (auto it = entry.begin(); it != entry.end(); ++it)
                merged[it.key()] = it.value();
            return readState(merged);
        }
    }
    return readState(answer);
}

// Only json::TypeError becomes an empty result; any other exception still reaches the caller.
std::optional<LightState> LightState::tryOf(const Json& answer, int index)
{
    try {
        return of(answer, index);
    } catch (const json::TypeError&) {
        return std::nullopt;
    }
}

bool LightState::hasColor() const
{
    static const QStringList kinds = {"rgb", "rgbw", "rgbcct", "ws2812", "sk6812"};
    return kinds.contains(type);
}

bool LightState::hasWhite() const
{
    return type == QLatin1String("cct") || type == QLatin1String("rgbcct");
}

// Accepts a lower-case "u" followed by one or more ASCII digits: "u12" passes, "u", "U1" and "u1a"
// do not.
bool LightState::isUserFx(const QString& name)
{
    if (name.size() < 2 || name[0] != 'u')
        return false;
    for (qsizetype i = 1; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

QStringList LightState::builtInFx() const
{
    QStringList out;
    for (const QString& name : fxList)
        if (!isUserFx(name))
            out << name;
    return out;
}

// The two lists come from the controller's answer, so the same effect name can give different
// results on different controllers.
bool LightState::engineFx() const
{
    return isUserFx(fx) || fxLib.contains(fx) || fx2d.contains(fx);
}

bool LightState::takesPalette() const
{
    static const QStringList sound = {"snd_level", "snd_spectrum", "snd_beat_color", "snd_ripple", "snd_pitch"};
    return engineFx() || sound.contains(fx);
}

// ---------------------------------------------------------------- scales

namespace scales {

// The result must fit an int, as the cast does not check it: 2.5 gives 3 and -2.5 gives -3.
int roundHalfAway(double v)
{
    return static_cast<int>(std::round(v));
}

double hueDegrees(int hue)
{
    return hue * 360.0 / 254.0;
}

// Clamped, unlike `hueDegrees`, so a reported value above 254 still gives 1 and a negative one 0.
double satFraction(int sat)
{
    const double f = sat / 254.0;
    return f < 0 ? 0 : (f > 1 ? 1 : f);
}

// Full scale is 254 here but 255 in `wledBriPercent`, so the two must not be swapped. Level 128
// gives 50, and level 1 rounds down to 0.
int levelPercent(int level)
{
    return roundHalfAway(level * 100.0 / 254.0);
}

int wledBriPercent(int bri)
{
    return roundHalfAway(bri * 100.0 / 255.0);
}

double kelvin(int mireds)
{
    // A controller reporting 0 mireds must not divide by zero.
    return mireds > 0 ? 1000000.0 / mireds : 0.0;
}

// Rounds in steps of 50: 370 mireds is about 2702.7 K, or 54.05 steps, shown as 2700. For 0 mireds
// the result is 0.
int kelvinShown(int mireds)
{
    return roundHalfAway(kelvin(mireds) / 50.0) * 50;
}

} // namespace scales

} // namespace lumavex
