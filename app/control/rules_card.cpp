// The rules card: its view, its writes and its templates.

#include "app/control/rules_card.h"

#include "app/control/card_head.h"
#include "app/control/card_row.h"
#include "app/control/card_values.h"
#include "app/control/extras_card.h"
#include "app/control/rule_editor.h"
#include "app/core/l10n.h"
#include "app/ui/card.h"
#include "app/ui/chip.h"
#include "app/ui/dialog.h"
#include "app/ui/dropdown.h"
#include "app/ui/flow_layout.h"
#include "app/ui/haptics.h"
#include "app/ui/icon_button.h"
#include "app/ui/icons.h"
#include "app/ui/label.h"
#include "app/ui/metrics.h"
#include "app/ui/switch.h"

#include <QPointer>
#include <QVBoxLayout>

#include <utility>
#include <vector>

namespace lumavex {

namespace {

// A ready-made set of rules for one input type.
struct RulesTemplate {
    const char* key;
    const char* icon;
    // The input type these rules are written for; applyTemplate() sets it first when the card has
    // another.
    const char* type;
    // Stairs needs a light with that effect, Alerts a controller that can flash them; makeView()
    // leaves out the chips that do not fit.
    enum class Shown { Always, Stairs, Alerts } shown;
    std::vector<Json> rules;
};

Json rulesTemplateRule(std::initializer_list<std::pair<const char*, Json>> keys)
{
    Json r = Json::object();
    for (const auto& [k, v] : keys)
        r[k] = v;
    return r;
}

const std::vector<RulesTemplate>& rulesTemplates()
{
    using R = RulesTemplate;
    const auto rule = rulesTemplateRule;
    // Static because the chips' handlers keep references to the entries after makeView() has
    // returned. The values are ones the rule editor can show: level 127 is 50 % on its slider (127
    // * 100 / 254), 2 is among its minute choices, and both alert colours have a dot there.
    static const std::vector<RulesTemplate> all{
        {"r_tplHall",
         "directions_walk",
         "motion",
         R::Shown::Always,
         {rule({{"trigger", "active"}, {"cond", "dark"}, {"action", "on"}, {"level", 127}, {"off_min", 2}})}},
        {"r_tplDoor",
         "sensor_door",
         "door",
         R::Shown::Always,
         {rule({{"trigger", "active"}, {"action", "on"}}), rule({{"trigger", "inactive"}, {"action", "off"}})}},
        {"r_tplButton",
         "radio_button_checked",
         "button",
         R::Shown::Always,
         {rule({{"trigger", "active"}, {"action", "toggle"}}), rule({{"trigger", "hold"}, {"action", "dim"}})}},
        {"r_tplStairs", "stairs", "motion", R::Shown::Stairs, {rule({{"trigger", "active"}, {"action", "stairs"}})}},
        {"r_tplSwitch", "toggle_on", "switch", R::Shown::Always, {rule({{"trigger", "active"}, {"action", "toggle"}})}},
        {"r_tplWater",
         "water_drop",
         "water",
         R::Shown::Alerts,
         {rule({{"trigger", "active"},
                {"action", "alert"},
                {"color", Json::array({255, 0, 0})},
                {"fx", "fast"},
                {"ack", true},
                {"report", true}})}},
        {"r_tplAfter",
         "nightlight",
         "door",
         R::Shown::Alerts,
         {rule({{"trigger", "active"},
                {"cond", "hours"},
                {"from", 19},
                {"to", 7},
                {"action", "alert"},
                {"color", Json::array({160, 0, 255})},
                {"fx", "blink"},
                {"ack", true},
                {"report", true}})}},
    };
    return all;
}

// A template's rule over the keys every new rule carries.
Json rulesTemplateFull(const Json& keys)
{
    // Set first so that the template's keys win: r_tplHall replaces always by dark, level 0 by 127
    // and off_min 0 by 2, and keeps the rest. Unlike the editor's defaults these hold no hours,
    // scene or alert keys, so those are sent only when the template names them.
    Json r = rulesTemplateRule({{"id", -1},
                                {"enabled", true},
                                {"cond", "always"},
                                {"days", 127},
                                {"level", 0},
                                {"off_min", 0},
                                {"light", -1}});
    for (const auto& [k, v] : keys.items())
        r[k] = v;
    return r;
}

// A rule's POST: the body as JSON, none for an empty body.
QCoro::Task<bool> rulesPost(CardTarget target, QString failText, Json body, QString q = {})
{
    // An empty object means a request without a body, as remove() makes it. The parameters are
    // taken by value, so they live in the coroutine and not in the card, which may be gone before
    // the answer comes.
    std::optional<Json> sent;
    if (!(body.is_object() && body.empty()))
        sent = std::move(body);
    auto posting =
        postFromCard(std::move(target), QStringLiteral("/api/rules") + q, std::move(sent), &Extras::rules, failText);
    co_return co_await std::move(posting);
}

Json rulesInputBody(const QString& type)
{
    Json body = Json::object();
    body["input"] = Json::object({{"type", stdstr(type)}});
    return body;
}

Json rulesRuleBody(Json rule)
{
    Json body = Json::object();
    body["rule"] = std::move(rule);
    return body;
}

// Shows one fixed state of the rules: the data members are const copies taken in the constructor,
// and a click sends a request rather than changing them. Those derived from m_rules must stay
// declared after it, as members are initialised in the order of their declaration.
class RulesCard : public ExtrasCard {
public:
    RulesCard(const ControlCardInput& in, bool stairs)
        : ExtrasCard(in, "rulesCard"),
          m_rules(*in.extras->rules),
          m_scenes(in.extras->scenes && in.extras->scenes->is_array() ? *in.extras->scenes : Json::array()),
          m_stairs(stairs),
          m_types(_typesOf(m_rules)),
          m_alerts(_hasAlerts(m_rules)),
          m_type(_currentType(m_rules)),
          m_failText(t("r_saveFailed"))
    {
        makeView();
    }

private:
    void makeView();
    void addRule(const Json& rule);
    // Puts the list back to the type in the data, so that a pick which did not take effect does
    // not stay on show.
    void showData() override
    {
        ExtrasCard::showData();
        m_typeList->setCurrent(m_type);
    }

    QCoro::Task<> post(Json body, QString q = {});
    QCoro::Task<> edit(std::optional<Json> rule);
    QCoro::Task<> remove(Json rule);
    QCoro::Task<> applyTemplate(const RulesTemplate& tpl);

    const Json m_rules;
    const Json m_scenes;
    const bool m_stairs;
    const QStringList m_types;
    const bool m_alerts;
    const QString m_type;
    const QString m_failText;
    ui::Dropdown* m_typeList = nullptr;
};

void RulesCard::makeView()
{
    column()->setSpacing(ui::metrics::gapMedium);
    m_typeList = new ui::Dropdown;
    m_typeList->setObjectName(QStringLiteral("inputType"));
    m_typeList->setAccessibleName(t("r_title"));
    for (const QString& type : m_types)
        m_typeList->addItem(type, lumavex::tr(this, QStringLiteral("r_t_") + type));
    m_typeList->setCurrent(m_type);
    // Picking the present type again sends nothing. The task is not awaited: a QCoro task starts
    // at once and runs on after this handler returns.
    connect(m_typeList, &ui::Dropdown::chosen, this, [this](const QString& type) {
        if (type != m_type)
            post(rulesInputBody(type));
    });
    column()->addWidget(_head(this, QStringLiteral("sensors"), t("r_title"), m_typeList));

    const Json* inputValue = json::getObject(m_rules, "input");
    const Json input = inputValue ? *inputValue : Json::object();
    // A missing input or gpio counts as -1; the state then reads r_noPin in the error colour,
    // whatever active says.
    const int terminal = cards::intAt(input, "gpio").value_or(-1);
    const bool active = cards::isTrue(input, "active");
    QString state;
    if (terminal < 0)
        state = t("r_noPin");
    else if (m_type == QLatin1String("button") || m_type == QLatin1String("switch"))
        state = active ? QStringLiteral("ON") : QStringLiteral("OFF");
    else
        state = _trig(this, m_type, active ? QStringLiteral("active") : QStringLiteral("inactive"));
    auto* now = new ui::Label(t("r_now") + QStringLiteral(": ") + state, ui::TextStyle::bodySmall,
                              terminal < 0 ? ui::Role::error : ui::Role::onSurfaceVariant);
    now->setObjectName(QStringLiteral("inputState"));
    now->setTextFormat(Qt::PlainText);
    now->setWordWrap(true);
    column()->addWidget(now);

    // Counts the rows made, not the entries: a list without a single object still gets the hint.
    int shown = 0;
    if (const Json* rules = json::getArray(m_rules, "rules"))
        for (const Json& rule : *rules)
            if (rule.is_object()) {
                addRule(rule);
                ++shown;
            }
    if (shown == 0)
        addHint(t("r_none"), "noRules");

    ui::FlowLayout* chips = addChipRow("ruleTemplates");
    // Templates for other input types are offered too, since applying one changes the type first.
    for (const RulesTemplate& tpl : rulesTemplates()) {
        if ((tpl.shown == RulesTemplate::Shown::Stairs && !m_stairs)
            || (tpl.shown == RulesTemplate::Shown::Alerts && !m_alerts))
            continue;
        addChip(chips, tpl.key, tpl.icon, [this, &tpl] { applyTemplate(tpl); });
    }
    addChip(chips, "r_add", "add", [this] { edit(std::nullopt); });
}

void RulesCard::addRule(const Json& rule)
{
    const QString action = cards::textAt(rule, "action");
    // A rule without the key counts as enabled; it takes an explicit false to switch it off.
    const bool enabled = json::getBool(rule, "enabled") != std::optional<bool>(false);
    QString icon = QStringLiteral("lightbulb");
    if (action == QLatin1String("alert"))
        icon = QStringLiteral("notifications");
    else if (action == QLatin1String("report"))
        icon = QStringLiteral("cloud_upload");
    else if (action == QLatin1String("off"))
        icon = QStringLiteral("lightbulb_outline");
    const QString text = _ruleText(this, rule, m_type, &m_scenes);

    auto* row = new CardRow(icon);
    row->setObjectName(QStringLiteral("ruleRow"));
    row->setAccessibleName(text);
    row->setClickable(true);
    // Being switched off goes before the alert colour, so a disabled alert rule has an icon in the
    // outline colour.
    if (!enabled)
        row->icon()->setRole(ui::Role::outline);
    else if (action == QLatin1String("alert"))
        row->icon()->setColor(_rgb(json::find(rule, "color")));
    row->addLine(text, ui::TextStyle::bodyMedium, ui::Role::onSurface, "ruleText");

    auto* on = new ui::Switch;
    on->setObjectName(QStringLiteral("ruleSwitch"));
    on->setAccessibleName(text);
    keep(on, enabled);
    // The handler holds its own copy of the rule and sends it whole with enabled replaced, so that
    // the other keys come through unchanged.
    connect(on, &QAbstractButton::clicked, this, [this, rule](bool checked) {
        Json changed = rule;
        changed["enabled"] = checked;
        post(rulesRuleBody(std::move(changed)));
    });
    row->addTrailing(on);

    ui::IconButton* del = deleteButton(rule, text);
    connect(del, &QAbstractButton::clicked, this, [this, rule] { remove(rule); });
    row->addTrailing(del);

    connect(row, &CardRow::clicked, this, [this, rule] { edit(rule); });
    column()->addWidget(row);
}

QCoro::Task<> RulesCard::post(Json body, QString q)
{
    // A local of the coroutine, so the hold lasts until the request has been answered.
    const WriteHold held(this);
    auto posting = rulesPost(m_target, m_failText, std::move(body), std::move(q));
    co_await std::move(posting);
}

QCoro::Task<> RulesCard::edit(std::optional<Json> rule)
{
    // The card can be deleted while the dialog is open, for example by a reload. What is needed
    // afterwards is therefore copied first, and nothing after the dialog's co_await reads a
    // member. self is null if the card is gone; the rule is still sent to the target it was opened
    // from.
    const QPointer<RulesCard> self(this);
    const CardTarget target = m_target;
    const QString failText = m_failText;
    // Filled by position, so the order must follow the fields of RuleEditorInput.
    RuleEditorInput in{std::move(rule), m_type, m_scenes, m_stairs, m_alerts};
    auto editing = editRule(dialogContext(), std::move(in));
    const std::optional<Json> edited = co_await std::move(editing);
    if (!edited)
        co_return;
    const WriteHold held(self);
    auto posting = rulesPost(target, failText, rulesRuleBody(*edited));
    co_await std::move(posting);
}

QCoro::Task<> RulesCard::remove(Json rule)
{
    // A rule without an id cannot be named in the request, so the question is not asked either.
    const auto id = cards::intAt(rule, "id");
    if (!id)
        co_return;
    const QPointer<RulesCard> self(this);
    const CardTarget target = m_target;
    const QString failText = m_failText;
    auto asking = confirmDelete(_ruleText(this, rule, m_type, &m_scenes));
    if (!co_await std::move(asking))
        co_return;
    const WriteHold held(self);
    // An id of 3 gives the query ?delete=3 and, as the object is empty, no body.
    auto posting = rulesPost(target, failText, Json::object(), QStringLiteral("?delete=") + QString::number(*id));
    co_await std::move(posting);
}

QCoro::Task<> RulesCard::applyTemplate(const RulesTemplate& tpl)
{
    // The steps go on when the reload after one of them makes the card anew.
    const WriteHold held(this);
    const CardTarget target = m_target;
    const QString failText = m_failText;
    const QString type = QString::fromLatin1(tpl.type);
    const std::vector<Json> rules = tpl.rules;
    // Requests go out one at a time and stop at the first failure. r_tplDoor on a motion card
    // makes three: the type door, the rule for active, the rule for inactive. If the second fails
    // the third is not sent, and the new type stays. No delete is sent, so a template adds to the
    // rules already there.
    bool ok = true;
    // m_type is read before the first co_await; from then on the card may be gone, and the loop
    // works with local copies.
    if (type != m_type) {
        auto typing = rulesPost(target, failText, rulesInputBody(type));
        ok = co_await std::move(typing);
    }
    for (std::size_t i = 0; ok && i < rules.size(); ++i) {
        auto posting = rulesPost(target, failText, rulesRuleBody(rulesTemplateFull(rules[i])));
        ok = co_await std::move(posting);
    }
}

} // namespace

QWidget* rulesCard(const ControlCardInput& in, bool stairs)
{
    // The constructor reads the rules without a check of its own and depends on this one. The
    // caller must expect null when there are no rules to show.
    if (!in.extras || !in.extras->rules || !in.extras->rules->is_object())
        return nullptr;
    return new RulesCard(in, stairs);
}

} // namespace lumavex
