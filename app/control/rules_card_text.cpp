// The rules card's texts and derived values.

#include "app/control/card_values.h"
#include "app/control/rules_card.h"
#include "app/core/l10n.h"

#include <cmath>
#include <cstdint>

namespace lumavex {

namespace {

// Joins a fixed prefix and a variable ending into a text key: "r_a_" and "scene" give "r_a_scene".
// The ending can come straight from the controller's rule.
QString rulesTextKey(const char* prefix, const QString& rest)
{
    return QString::fromLatin1(prefix) + rest;
}

const QString kRulesSep = QStringLiteral(" · ");

} // namespace

const QStringList& ruleInputTypes()
{
    static const QStringList types{QStringLiteral("motion"), QStringLiteral("door"),  QStringLiteral("button"),
                                   QStringLiteral("switch"), QStringLiteral("water"), QStringLiteral("alarm")};
    return types;
}

QString _trig(const QWidget* context, const QString& type, const QString& event)
{
    // The event is folded before the key is built: "switch" with whatever event reads
    // "r_e_switch_active" and "button" with "inactive" reads "r_e_button_active", while "motion"
    // with "inactive" keeps "r_e_motion_inactive".
    QString e = event;
    if (type == QLatin1String("switch"))
        e = QStringLiteral("active");
    else if (type == QLatin1String("button") && e == QLatin1String("inactive"))
        e = QStringLiteral("active");
    return lumavex::tr(context, rulesTextKey("r_e_", type + QLatin1Char('_') + e));
}

QColor _rgb(const Json* value)
{
    if (!value || value->is_null())
        return QColor(255, 0, 0);
    if (value->is_array() && value->size() == 3) {
        int rgb[3] = {};
        bool numbers = true;
        // Stops at the first element that is not a number. The zero stored for it is never shown,
        // since `numbers` is then false and the fixed red is returned. With the mask, 300 becomes
        // 44 and -1 becomes 255.
        for (int i = 0; i < 3 && numbers; ++i) {
            const auto v = cards::intOf((*value)[std::size_t(i)]);
            numbers = v.has_value();
            // The low eight bits, of negative numbers too.
            rgb[i] = v ? int(std::uint32_t(*v) & 0xFFu) : 0;
        }
        if (numbers)
            return QColor(rgb[0], rgb[1], rgb[2]);
    }
    return QColor(244, 67, 54);
}

QStringList _typesOf(const Json& rules)
{
    const Json* inputs = json::getArray(rules, "inputs");
    // Only a missing array brings the first four. An array that is empty or names no known type
    // gives an empty list, and a type named twice stays twice.
    if (!inputs)
        return ruleInputTypes().mid(0, 4);
    QStringList out;
    for (const Json& v : *inputs) {
        if (!v.is_string())
            continue;
        const QString type = qstr(v.get<std::string>());
        if (ruleInputTypes().contains(type))
            out << type;
    }
    return out;
}

bool _hasAlerts(const Json& rules)
{
    const Json* actions = json::getArray(rules, "actions");
    if (!actions)
        return false;
    for (const Json& v : *actions)
        if (v.is_string() && v.get<std::string>() == "alert")
            return true;
    return false;
}

QString _currentType(const Json& rules)
{
    const Json* input = json::getObject(rules, "input");
    const QString type = input ? cards::textAt(*input, "type") : QString();
    const Json* typeValue = input ? json::find(*input, "type") : nullptr;
    // The value must itself be a JSON string as well as an offered type. The "motion" fallback is
    // not checked against `_typesOf`, so a caller can get a type that list lacks.
    if (typeValue && typeValue->is_string() && _typesOf(rules).contains(type))
        return type;
    return QStringLiteral("motion");
}

QString _ruleText(const QWidget* context, const Json& rule, const QString& type, const Json* scenes)
{
    const auto t = [context](const QString& key, const TrArgs& args = {}) { return lumavex::tr(context, key, args); };
    const QString action = cards::textAt(rule, "action");
    // A missing trigger or action still yields a key, with "null" as its ending, so the line
    // always has both halves around the arrow.
    const Json* trigger = json::find(rule, "trigger");
    QString text = _trig(context, type, trigger ? cards::textAt(rule, "trigger") : QStringLiteral("null"))
        + QStringLiteral(" → ") + t(rulesTextKey("r_a_", json::find(rule, "action") ? action : QStringLiteral("null")));

    if (action == QLatin1String("on")) {
        // Levels are scaled to 254 as full: 127 gives 127 * 100 / 254 = 50, shown as "50%". A
        // level that is missing or 0 adds no percentage.
        const int level = cards::intAt(rule, "level").value_or(0);
        if (level > 0)
            text += QLatin1Char(' ') + QString::number(std::lround(level * 100.0 / 254.0)) + QLatin1Char('%');
    }
    if (action == QLatin1String("scene")) {
        const std::int64_t scene = cards::intAt(rule, "scene").value_or(0);
        QString name;
        // Kept apart from `name` so that a listed scene with an empty name is not taken for an
        // unlisted one.
        bool found = false;
        if (scenes && scenes->is_array()) {
            for (const Json& s : *scenes) {
                if (s.is_object() && cards::intAt(s, "id") == scene) {
                    name = cards::textAt(s, "name");
                    found = true;
                    break;
                }
            }
        }
        // The "#" and the number belong together in the else branch. Ids count from zero and are
        // shown from one, so an unlisted id 4 reads "#5".
        text += kRulesSep + (found ? name : QStringLiteral("#") + QString::number(scene + 1));
    }
    if (action == QLatin1String("on")) {
        const int off = cards::intAt(rule, "off_min").value_or(0);
        if (off > 0)
            text += kRulesSep + t(QStringLiteral("r_offTxt"), {{QStringLiteral("m"), off}});
    }
    if (action == QLatin1String("alert")) {
        QString fx = cards::textAt(rule, "fx");
        static const QStringList patterns{QStringLiteral("solid"), QStringLiteral("blink"), QStringLiteral("fast"),
                                          QStringLiteral("breathe")};
        // A pattern that is missing, not a string or unknown reads as "fast", which keeps the key
        // below to the four known endings.
        if (!json::getString(rule, "fx") || !patterns.contains(fx))
            fx = QStringLiteral("fast");
        text += kRulesSep + t(rulesTextKey("r_alFx_", fx));
        if (cards::isTrue(rule, "ack"))
            text += kRulesSep + t(QStringLiteral("r_ackTxt"));
    }
    // The "report" action already says so in the first part, hence no second mention.
    if (cards::isTrue(rule, "report") && action != QLatin1String("report"))
        text += kRulesSep + t(QStringLiteral("r_repTxt"));
    const QString cond = cards::textAt(rule, "cond");
    if (cond == QLatin1String("dark"))
        text += kRulesSep + t(QStringLiteral("r_c_dark"));
    // Hours are printed as stored, with 0 for a missing one: 22 and 6 give "22:00–06:00".
    // Conditions other than "dark" and "hours" add nothing.
    if (cond == QLatin1String("hours")) {
        const int from = cards::intAt(rule, "from").value_or(0);
        const int to = cards::intAt(rule, "to").value_or(0);
        text +=
            kRulesSep + cards::twoDigits(from) + QStringLiteral(":00–") + cards::twoDigits(to) + QStringLiteral(":00");
    }
    return text;
}

} // namespace lumavex
