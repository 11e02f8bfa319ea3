/*
 * Turns one loosely typed map into a Monitor and builds the text that names it in a list. Only a
 * missing or non-text id rejects an entry; the other keys fall back to zero, false or an empty
 * name. The caller passes the position in, since a Monitor does not store its own place.
 */
#include "app/sync/screen_sync_monitor.h"

#include "engine/app_channels.h"

#include <limits>

namespace lumavex {

namespace {

int readInt(const engine::ValueMap& map, const char* key)
{
    const auto it = map.find(QString::fromLatin1(key));
    if (it == map.end() || !it->second.isInt())
        return 0;
    // Clamped before narrowing, so -5 reads as 0 and 3000000000 as 2147483647 instead of wrapping.
    const qint64 v = it->second.asInt();
    return static_cast<int>(std::clamp<qint64>(v, 0, std::numeric_limits<int>::max()));
}

bool readTrue(const engine::ValueMap& map, const char* key)
{
    const auto it = map.find(QString::fromLatin1(key));
    return it != map.end() && it->second == engine::Value(true);
}

} // namespace

std::optional<Monitor> Monitor::fromMap(const engine::Value& value)
{
    if (!value.isMap())
        return std::nullopt;
    const engine::ValueMap& map = value.asMap();
    const auto id = map.find(QLatin1String(channels::screen::kId));
    if (id == map.end() || !id->second.isString())
        return std::nullopt;
    Monitor m;
    m.id = id->second.asString();
    m.w = readInt(map, channels::screen::kW);
    m.h = readInt(map, channels::screen::kH);
    m.primary = readTrue(map, channels::screen::kPrimary);
    if (const auto name = map.find(QLatin1String(channels::screen::kName));
        name != map.end() && name->second.isString())
        m.name = name->second.asString();
    m.capture = readTrue(map, channels::screen::kCapture);
    return m;
}

// Widened before the addition, so the largest int position cannot overflow.
qint64 Monitor::number(int position) const
{
    // By place, not by the id's digits: X11 output names ("HDMI-1", "DP-1")
    // end in the same digit on different connectors.
    return qint64(position) + 1;
}

QString Monitor::label(int position, const QString& mainText, const QString& captureText) const
{
    // A capture device shows no size; without a name it shows its place, so position 2 reads "3".
    if (capture)
        return captureText + QStringLiteral(" · ") + (name.isEmpty() ? QString::number(qint64(position) + 1) : name);
    QString out = QStringLiteral("%1 · %2 × %3").arg(number(position)).arg(w).arg(h);
    if (primary)
        out += QStringLiteral(" (") + mainText + QLatin1Char(')');
    return out;
}

} // namespace lumavex
