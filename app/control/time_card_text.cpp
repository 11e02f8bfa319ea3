// The time card's texts.

#include "app/control/card_values.h"
#include "app/control/time_card.h"
#include "app/core/l10n.h"

#include <QDate>

#include <cmath>

namespace lumavex {

namespace {

QString timeText(const QWidget* context, const char* key, const TrArgs& args = {})
{
    return lumavex::tr(context, QString::fromLatin1(key), args);
}

const QString kTimeSep = QStringLiteral(" · ");

} // namespace

QString _hm(long long minutes)
{
    // The % of C++ keeps the sign, so -20 stays -20; adding a day and taking the remainder again
    // gives 1420, 23:40.
    const long long m = ((minutes % 1440) + 1440) % 1440;
    return cards::twoDigits(m / 60) + QLatin1Char(':') + cards::twoDigits(m % 60);
}

QString _when(const QWidget* context, const Json& schedule)
{
    // A "when" that is not text reads as empty and, like any word but the two sun events, leads to
    // a plain time of day.
    const QString when = json::getString(schedule, "when") ? cards::textAt(schedule, "when") : QString();
    const int minute = cards::intAt(schedule, "minute").value_or(0);
    if (when != QLatin1String("sunrise") && when != QLatin1String("sunset"))
        return _hm(minute);
    QString text = timeText(context, when == QLatin1String("sunrise") ? "t_sunrise" : "t_sunset");
    // For a sun event the minute is a signed offset, and 0 adds nothing. The negation is done in
    // long long because the lowest int has no positive counterpart.
    if (minute > 0)
        text += QStringLiteral(" +") + QString::number(minute);
    else if (minute < 0)
        text += QStringLiteral(" \u2212") + QString::number(-static_cast<long long>(minute));
    // A missing or negative "today" leaves the brackets out; 1182 gives "(19:42)".
    const auto today = cards::intAt(schedule, "today");
    if (today && *today >= 0)
        text += QStringLiteral(" (") + _hm(*today) + QLatin1Char(')');
    return text;
}

QString _days(const QWidget* context, long long mask)
{
    // Bit 0 is Sunday and bit 6 Saturday: 62 is bits 1 to 5, 65 is bits 0 and 6.
    if (mask == 127)
        return timeText(context, "t_everyDay");
    if (mask == 62)
        return timeText(context, "t_weekdays");
    if (mask == 65)
        return timeText(context, "t_weekend");
    const QStringList names = timeText(context, "t_days7").split(QLatin1Char(','));
    QStringList shown;
    // Relies on "t_days7" listing the names from Sunday on; value() gives an empty text for a
    // missing one. Mask 0 gives "", and bits above 6 are ignored.
    for (int bit = 0; bit < 7; ++bit)
        if (mask & (1LL << bit))
            shown << names.value(bit);
    return shown.join(QLatin1Char(' '));
}

QString _action(const QWidget* context, const Json& schedule, const Json* scenes)
{
    const QString action = json::getString(schedule, "action") ? cards::textAt(schedule, "action") : QString();
    QString text;
    if (action == QLatin1String("off")) {
        text = timeText(context, "t_off");
    } else if (action == QLatin1String("scene")) {
        const auto scene = cards::intAt(schedule, "scene");
        // Stays as the shown name when no listed scene has this id.
        QString name = cards::textAt(schedule, "scene");
        // Testing `scene` first matters: two empty optionals compare equal, so a listed scene
        // without an id would otherwise match.
        if (scene && scenes && scenes->is_array()) {
            for (const Json& s : *scenes) {
                if (s.is_object() && cards::intAt(s, "id") == scene) {
                    name = cards::textAt(s, "name");
                    break;
                }
            }
        }
        text = timeText(context, "scenes") + QStringLiteral(": ") + name;
    } else if (action == QLatin1String("home")) {
        text = timeText(context, "t_home");
    } else {
        // Level 254 is 100%, so 203 gives 79.9, shown as 80. A missing level or one of 0 or less
        // shows as plain "on".
        const int level = cards::intAt(schedule, "level").value_or(0);
        text = level <= 0 ? timeText(context, "t_on")
                          : timeText(context, "t_onP", {{QStringLiteral("p"), std::lround(level * 100.0 / 254.0)}});
    }
    // Whole minutes, rounded down: 90 s shows as 1, and under 60 s the fade is left out.
    const int fade = cards::intAt(schedule, "fade").value_or(0);
    if (fade >= 60)
        text += kTimeSep + timeText(context, "t_fade", {{QStringLiteral("m"), fade / 60}});
    return text;
}

bool _needsLocation(const Json& schedule, int weekday)
{
    if (json::getString(schedule, "when") == std::optional<std::string>("time"))
        return false;
    const int days = cards::intAt(schedule, "days").value_or(0);
    if (weekday < 0 || weekday > 6 || !(days & (1 << weekday)))
        return false;
    const auto today = cards::intAt(schedule, "today");
    return !today || *today < 0;
}

std::optional<int> _circadianKelvin(const Json& features)
{
    const int mireds = cards::intAt(features, "circadian_mireds").value_or(0);
    if (mireds <= 0)
        return std::nullopt;
    // Rounds in hundreds: 370 mireds are 2702.7 K, 27.03 hundreds, so 2700.
    return int(std::lround(1000000.0 / mireds / 100.0)) * 100;
}

int localWeekday()
{
    // Qt counts Monday as 1 to Sunday as 7; the remainder turns Sunday into 0 and keeps the
    // others.
    return QDate::currentDate().dayOfWeek() % 7;
}

} // namespace lumavex
