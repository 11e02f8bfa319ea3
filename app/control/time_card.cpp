// The time card: its feature rows, schedule rows and templates, and their writes.

#include "app/control/time_card.h"

#include "app/control/card_head.h"
#include "app/control/card_row.h"
#include "app/control/card_values.h"
#include "app/control/extras_card.h"
#include "app/core/l10n.h"
#include "app/ui/button.h"
#include "app/ui/card.h"
#include "app/ui/chip.h"
#include "app/ui/dialog.h"
#include "app/ui/flow_layout.h"
#include "app/ui/haptics.h"
#include "app/ui/icon_button.h"
#include "app/ui/icons.h"
#include "app/ui/label.h"
#include "app/ui/metrics.h"
#include "app/ui/section_label.h"
#include "app/ui/switch.h"
#include "app/ui/time_picker.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <functional>
#include <utility>
#include <vector>

namespace lumavex {

namespace {

// A new schedule: the keys every one carries, then the template's.
Json timeSchedule(std::initializer_list<std::pair<const char*, Json>> keys)
{
    Json s = Json::object();
    // Written first, so a template that listed "id" or "enabled" itself would replace them; the
    // templates below list neither.
    s["id"] = -1;
    s["enabled"] = true;
    for (const auto& [k, v] : keys)
        s[k] = v;
    return s;
}

// Builds its view once, in the constructor, from copies of the extras, and does not redraw itself
// after a write. The handlers start one of the coroutines feat, save, remove and addAt, which end
// in postFromCard. A QCoro task runs at once up to its first wait and goes on when the returned
// task is dropped, so the handlers can ignore it.
class TimeCard : public ExtrasCard {
public:
    // Dereferences extras, features and schedules unchecked, so it relies on timeCard's test; a
    // missing scene list becomes a null Json. makeView comes last because it reads these members.
    TimeCard(const ControlCardInput& in, int weekday)
        : ExtrasCard(in, "timeCard"),
          m_features(*in.extras->features),
          m_schedules(*in.extras->schedules),
          m_scenes(in.extras->scenes ? *in.extras->scenes : Json()),
          m_weekday(weekday),
          m_failText(t("t_saveFailed"))
    {
        makeView();
    }

private:
    void makeView();
    ui::Switch* row(const QString& icon, const QString& title, QWidget* subtitle, bool value,
                    std::function<void(bool)> onChange, const char* name);
    ui::Label* subtitle(const QString& text, const char* name);
    void addSchedule(const Json& schedule);

    QCoro::Task<> feat(QString query);
    QCoro::Task<> save(Json schedule);
    QCoro::Task<> remove(Json schedule);
    QCoro::Task<> addAt(QString heading, QTime preset, std::function<Json(int minute)> tpl);

    const Json m_features;
    const Json m_schedules;
    const Json m_scenes;
    const int m_weekday;
    const QString m_failText;
};

ui::Label* TimeCard::subtitle(const QString& text, const char* name)
{
    auto* l = new ui::Label(text, ui::TextStyle::bodySmall, ui::Role::onSurfaceVariant);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    return l;
}

// Names the switch `name` and the row around it `name` plus "Row", as in "away" and "awayRow". The
// subtitle comes as a finished widget, so circadian white can hand in a line with a button.
ui::Switch* TimeCard::row(const QString& icon, const QString& title, QWidget* subtitleView, bool value,
                          std::function<void(bool)> onChange, const char* name)
{
    auto* r = new CardRow(icon);
    r->setObjectName(QString::fromLatin1(name) + QStringLiteral("Row"));
    r->icon()->setRole(ui::Role::onSurfaceVariant);
    r->addLine(title, ui::TextStyle::bodyLarge, ui::Role::onSurface, "title");
    r->addView(subtitleView);
    auto* sw = new ui::Switch;
    sw->setObjectName(QString::fromLatin1(name));
    sw->setAccessibleName(title);
    keep(sw, value);
    // clicked comes from a press, not from setChecked, so giving the switch its value posts
    // nothing.
    connect(sw, &QAbstractButton::clicked, this, [onChange = std::move(onChange)](bool on) { onChange(on); });
    r->addTrailing(sw);
    column()->addWidget(r);
    return sw;
}

void TimeCard::makeView()
{
    column()->setSpacing(ui::metrics::gapMedium);
    column()->addWidget(_head(this, QStringLiteral("schedule"), t("t_title")));

    const Json& f = m_features;
    // The switch handlers capture this by copy, as they run after makeView has returned.
    const auto bit = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };

    // Circadian white.
    const bool circadian = cards::isTrue(f, "circadian");
    QWidget* circSub = nullptr;
    // The order of the cases matters: on but paused gives the paused text with a resume button, on
    // with a known temperature gives the kelvin (370 mireds as 2700), and the rest the general
    // description. A paused flag on a switched-off feature is thereby ignored.
    if (circadian && cards::isTrue(f, "circadian_paused")) {
        circSub = new QWidget;
        circSub->setObjectName(QStringLiteral("circadianPaused"));
        auto* line = new QHBoxLayout(circSub);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(ui::metrics::gapSmall);
        line->addWidget(subtitle(t("t_paused"), "circadianSub"), 1);
        auto* resume = new ui::Button(t("t_resume"), ui::Button::Kind::Text);
        resume->setObjectName(QStringLiteral("resume"));
        resume->setAccessibleName(resume->text());
        connect(resume, &ui::Button::clicked, this, [this] { feat(QStringLiteral("circ_resume=1")); });
        line->addWidget(resume, 0, Qt::AlignVCenter);
    } else if (const auto k = _circadianKelvin(f); circadian && k) {
        circSub = subtitle(t("t_circNow", {{QStringLiteral("k"), *k}}), "circadianSub");
    } else {
        circSub = subtitle(t("t_circSub"), "circadianSub");
    }
    row(
        QStringLiteral("brightness_6"), t("t_circ"), circSub, circadian,
        [this, bit](bool on) { feat(QStringLiteral("circadian=") + bit(on)); }, "circadian");

    // Away mode.
    const bool away = cards::isTrue(f, "away");
    row(
        QStringLiteral("flight_takeoff"), t("t_away"),
        subtitle(t(away && cards::isTrue(f, "away_active") ? "t_awayActive" : "t_awaySub"), "awaySub"), away,
        [this, bit](bool on) { feat(QStringLiteral("away=") + bit(on)); }, "away");

    // Night light.
    const Json* nightValue = json::getObject(f, "night");
    // Without a "night" object the row is still built, falling back to 00:00 for both hours and to
    // level 10.
    const Json night = nightValue ? *nightValue : Json::object();
    const QString from = cards::twoDigits(cards::intAt(night, "from").value_or(0)) + QStringLiteral(":00");
    const QString to = cards::twoDigits(cards::intAt(night, "to").value_or(0)) + QStringLiteral(":00");
    row(
        QStringLiteral("nightlight"), t("t_night"),
        subtitle(t("t_nightSub",
                   {{QStringLiteral("from"), from},
                    {QStringLiteral("to"), to},
                    {QStringLiteral("p"), cards::intAt(night, "level").value_or(10)}}),
                 "nightSub"),
        cards::isTrue(night, "on"), [this, bit](bool on) { feat(QStringLiteral("night=") + bit(on)); }, "night");

    column()->addWidget(new ui::Divider);
    auto* heading = new ui::Label(t("t_schedules"), ui::TextStyle::titleSmall, ui::Role::onSurface);
    heading->setObjectName(QStringLiteral("schedulesTitle"));
    column()->addWidget(heading);

    // Counts rows, not entries: an answer that is no array, or holds no objects, gets the same
    // hint as an empty list.
    int shown = 0;
    if (m_schedules.is_array())
        for (const Json& s : m_schedules)
            if (s.is_object()) {
                addSchedule(s);
                ++shown;
            }
    if (shown == 0)
        addHint(t("t_none"), "noSchedules");

    ui::FlowLayout* chips = addChipRow("scheduleTemplates");
    const auto chip = [&](const char* key, const char* icon, std::function<void()> onClick) {
        addChip(chips, key, icon, std::move(onClick));
    };
    chip("t_tplWake", "alarm", [this] {
        // A pick of 07:00 is minute 420 and is stored as 400, 06:40, so the 1200 s fade ends at
        // the picked time. A pick of 00:10 gives -10, which the double modulo turns into 1430,
        // 23:50; a single % would stay negative. Level 203 shows as 80%.
        addAt(t("t_wakeAt"), QTime(7, 0), [](int minute) {
            // The lights start 20 minutes before the picked time.
            return timeSchedule({{"days", 62},
                                 {"when", "time"},
                                 {"minute", ((minute - 20) % 1440 + 1440) % 1440},
                                 {"action", "on"},
                                 {"level", 203},
                                 {"fade", 1200}});
        });
    });
    chip("t_tplSunset", "wb_twilight", [this] {
        // Needs no time question, since the minute is an offset: 15 before sunset. Level 152 shows
        // as 60%, the fade as 5 min.
        save(timeSchedule(
            {{"days", 127}, {"when", "sunset"}, {"minute", -15}, {"action", "on"}, {"level", 152}, {"fade", 300}}));
    });
    chip("t_tplBedtime", "bedtime", [this] {
        // The picked time is stored unshifted, 23:00 as 1380, so here the 30-minute fade follows
        // it instead of leading up to it.
        addAt(t("t_offAt"), QTime(23, 0), [](int minute) {
            return timeSchedule(
                {{"days", 127}, {"when", "time"}, {"minute", minute}, {"action", "off"}, {"fade", 1800}});
        });
    });
}

void TimeCard::addSchedule(const Json& s)
{
    const QString action = cards::textAt(s, "action");
    const QString when = cards::textAt(s, "when");
    // Just an explicit false counts as off; a missing or non-boolean "enabled" shows as on.
    const bool enabled = json::getBool(s, "enabled") != std::optional<bool>(false);
    QString icon = QStringLiteral("alarm");
    // The action goes before the time: an "off" schedule at sunset gets the bedtime icon.
    if (action == QLatin1String("off"))
        icon = QStringLiteral("bedtime");
    else if (when == QLatin1String("sunset"))
        icon = QStringLiteral("wb_twilight");
    else if (when == QLatin1String("sunrise"))
        icon = QStringLiteral("wb_sunny");
    const Json* scenes = m_scenes.is_array() ? &m_scenes : nullptr;
    const QString first = _when(this, s) + QStringLiteral(" · ") + _days(this, cards::intAt(s, "days").value_or(127));
    const QString second = _action(this, s, scenes);

    auto* r = new CardRow(icon);
    r->setObjectName(QStringLiteral("scheduleRow"));
    r->setAccessibleName(first + QStringLiteral(", ") + second);
    r->icon()->setRole(enabled ? ui::Role::primary : ui::Role::outline);
    r->addLine(first, ui::TextStyle::bodyLarge, ui::Role::onSurface, "scheduleWhen");
    r->addLine(second, ui::TextStyle::bodySmall, ui::Role::onSurfaceVariant, "scheduleAction");
    if (_needsLocation(s, m_weekday))
        r->addLine(t("t_needLocation"), ui::TextStyle::bodySmall, ui::Role::error, "needLocation");

    auto* sw = new ui::Switch;
    sw->setObjectName(QStringLiteral("scheduleSwitch"));
    sw->setAccessibleName(first);
    sw->setAccessibleDescription(second);
    keep(sw, enabled);
    // The handler owns a copy of the schedule. That copy is const inside the lambda, hence the
    // second one to change, and keys this card does not know go back untouched.
    connect(sw, &QAbstractButton::clicked, this, [this, s](bool on) {
        // Sent back as it came, with only the switch changed.
        Json changed = s;
        changed["enabled"] = on;
        save(std::move(changed));
    });
    r->addTrailing(sw);

    ui::IconButton* del = deleteButton(s, first);
    connect(del, &QAbstractButton::clicked, this, [this, s] { remove(s); });
    r->addTrailing(del);
    column()->addWidget(r);
}

// Takes the query by value: a coroutine keeps its parameters in its frame, while a reference could
// dangle once the click handler has returned.
QCoro::Task<> TimeCard::feat(QString query)
{
    // Lives in the coroutine's frame, so it ends after the post has finished and not when the
    // click handler returns.
    const WriteHold held(this);
    auto posting =
        postFromCard(m_target, QStringLiteral("/api/features?") + query, std::nullopt, &Extras::features, QString());
    co_await std::move(posting);
}

QCoro::Task<> TimeCard::save(Json schedule)
{
    const WriteHold held(this);
    auto posting = postFromCard(m_target, QStringLiteral("/api/schedules"), std::move(schedule), nullptr, m_failText);
    co_await std::move(posting);
}

QCoro::Task<> TimeCard::remove(Json schedule)
{
    const auto id = cards::intAt(schedule, "id");
    // Without an id there is no delete path to form, so the click ends before a question is asked.
    if (!id)
        co_return;
    // This card can be deleted while the question is open. The target is therefore copied before
    // the wait, and after it the code uses locals and parameters, with the card reached through
    // the QPointer, which becomes null when the card is gone.
    const QPointer<TimeCard> self(this);
    const CardTarget target = m_target;
    const Json* scenes = m_scenes.is_array() ? &m_scenes : nullptr;
    auto asking = confirmDelete(_when(this, schedule) + QStringLiteral(" · ") + _action(this, schedule, scenes));
    if (!co_await std::move(asking))
        co_return;
    const WriteHold held(self);
    auto posting = postFromCard(target, QStringLiteral("/api/schedules?delete=") + QString::number(*id), std::nullopt,
                                nullptr, QString());
    co_await std::move(posting);
}

// Posts by itself instead of calling save, because save is a member function and the card may no
// longer exist once the dialog closes. For the same reason the failure text is copied up front.
QCoro::Task<> TimeCard::addAt(QString heading, QTime preset, std::function<Json(int minute)> tpl)
{
    const QPointer<TimeCard> self(this);
    const CardTarget target = m_target;
    const QString failText = m_failText;
    auto asking = ui::askTime(dialogContext(), ui::TimeQuestion{heading, preset, t("ok"), t("cancel")});
    const std::optional<QTime> picked = co_await std::move(asking);
    // No time means the question was cancelled, and nothing is posted.
    if (!picked)
        co_return;
    const WriteHold held(self);
    auto posting = postFromCard(target, QStringLiteral("/api/schedules"), tpl(picked->hour() * 60 + picked->minute()),
                                nullptr, failText);
    co_await std::move(posting);
}

} // namespace

QWidget* timeCard(const ControlCardInput& in, int weekday)
{
    // Tests what the constructor takes for granted. The features must be an object, but the
    // schedules need only be present, as makeView handles a value of another type; the scenes may
    // be missing.
    if (!in.extras || !in.extras->features || !in.extras->features->is_object() || !in.extras->schedules)
        return nullptr;
    return new TimeCard(in, weekday);
}

QWidget* timeCard(const ControlCardInput& in)
{
    return timeCard(in, localWeekday());
}

} // namespace lumavex
