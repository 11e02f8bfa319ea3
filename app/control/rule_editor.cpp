/*
 * Edits one rule held as a JSON object and answers the result through a coroutine. editRule() puts
 * a RuleEditor into a scroll area and a dialog; Save copies the edited JSON out, and closing in
 * another way gives nullopt. Inside the editor the JSON leads: a control's handler writes its key
 * through change(), which then runs build() to bring controls and rows in line with it. The
 * constructor makes the controls with makeView() before its first build(), which needs them to
 * exist.
 */
#include "app/control/rule_editor.h"

#include "app/control/card_values.h"
#include "app/control/rules_card.h"
#include "app/core/l10n.h"
#include "app/ui/button.h"
#include "app/ui/dialog.h"
#include "app/ui/dropdown.h"
#include "app/ui/haptics.h"
#include "app/ui/label.h"
#include "app/ui/metrics.h"
#include "app/ui/slider.h"
#include "app/ui/switch.h"
#include "app/ui/theme.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace lumavex {

namespace {

// One alert colour: a circle with a border of 3 when it is the rule's colour
// and of 1 otherwise.
class RuleColorButton : public QAbstractButton {
public:
    RuleColorButton(const QColor& color, const QString& name) : m_color(color)
    {
        setObjectName(QStringLiteral("alertColor"));
        setAccessibleName(name);
        setToolTip(name);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(kSize, kSize);
        // Checked is the rule's colour, as the thicker border shows.
        setCheckable(true);
        ui::followTheme(this);
    }
    QColor color() const { return m_color; }
    void setBorder(int width)
    {
        setProperty("border", width);
        m_border = width;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor edge = m_border > 1 ? ui::Theme::color(ui::Role::onSurface) : ui::Theme::color(ui::Role::outline);
        p.setPen(QPen(edge, m_border));
        p.setBrush(m_color);
        // The pen is centred on the outline, so half its width falls outside. An inset of 2.5 for
        // a border of 3, or 1.5 for a border of 1, ends the stroke 1 pixel inside the widget
        // either way and leaves that pixel free for the focus ring.
        const double inset = m_border / 2.0 + 1;
        p.drawEllipse(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
        if (hasFocus()) {
            p.setPen(QPen(ui::Theme::color(ui::Role::primary), 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        }
    }

private:
    static constexpr int kSize = 36;
    QColor m_color;
    int m_border = 1;
};

// The scrollable column of the dialog: as tall as its rows, until the window
// runs out.
class RuleEditorScroll : public QScrollArea {
public:
    explicit RuleEditorScroll(QWidget* content)
    {
        setObjectName(QStringLiteral("ruleEditorScroll"));
        // No focus stop of its own: Tab goes to its fields.
        setFocusPolicy(Qt::NoFocus);
        setWidget(content);
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
        content->setAutoFillBackground(false);
    }
    // The width of the vertical bar is added whether or not it is showing, so that the rows are
    // not cut off when it appears: the horizontal bar is switched off.
    QSize sizeHint() const override
    {
        const QSize inner = widget()->sizeHint();
        return {inner.width() + verticalScrollBar()->sizeHint().width(), inner.height()};
    }
    QSize minimumSizeHint() const override { return {widget()->minimumSizeHint().width(), 48}; }
};

// Minutes for off_min, used by two lists that differ in the text for 0. A stored value outside the
// list, such as 3, stays in the rule but is shown as 0 until the user picks another.
const QList<int> kRuleOffChoices{0, 1, 2, 5, 10, 15, 30, 60};

} // namespace

// ----- the state -----

Json RuleEditorState::defaults(const Json& scenes)
{
    // A new rule starts with the first scene's id, the entry its list shows first. If that element
    // is not an object or has no id, the value is 0.
    int scene = 0;
    if (scenes.is_array() && !scenes.empty() && scenes[0].is_object())
        scene = cards::intAt(scenes[0], "id").value_or(0);
    Json d = Json::object();
    d["id"] = -1;
    d["enabled"] = true;
    d["trigger"] = "active";
    d["cond"] = "always";
    d["from"] = 18;
    d["to"] = 7;
    d["days"] = 127;
    d["action"] = "on";
    d["level"] = 0;
    d["scene"] = scene;
    d["light"] = -1;
    d["off_min"] = 0;
    d["color"] = Json::array({255, 0, 0});
    d["fx"] = "fast";
    d["ack"] = true;
    return d;
}

// A shallow merge: a key of the given rule replaces the default's whole value, arrays included. A
// rule with just id 4 and level 127 keeps those and gets, for instance, from 18 and to 7.
RuleEditorState::RuleEditorState(const RuleEditorInput& in) : r(defaults(in.scenes))
{
    if (in.rule && in.rule->is_object())
        for (const auto& [key, value] : in.rule->items())
            r[key] = value;
}

// Moving the trigger from hold to double turns dim into toggle in the JSON itself, and going back
// to hold does not bring dim back.
void RuleEditorState::settle()
{
    if (cards::textAt(r, "trigger") != QLatin1String("hold") && cards::textAt(r, "action") == QLatin1String("dim"))
        r["action"] = "toggle";
}

// ----- the view -----

RuleEditor::RuleEditor(RuleEditorInput in, const QWidget* context, QWidget* parent)
    : QWidget(parent),
      m_in(std::move(in)),
      m_state(m_in)
{
    setObjectName(QStringLiteral("ruleEditor"));
    // Must come before makeView(), which sets the row labels once. editRule() gives the editor no
    // parent from which it could take a locale.
    if (context)
        setLocale(context->locale());
    if (!m_in.scenes.is_array())
        m_in.scenes = Json::array();
    makeView();
    build();
}

QString RuleEditor::t(const char* key) const
{
    return lumavex::tr(this, QString::fromLatin1(key));
}

const QList<QColor>& RuleEditor::alertColors()
{
    static const QList<QColor> colors{QColor(255, 0, 0),  QColor(255, 120, 0), QColor(255, 200, 0),  QColor(0, 255, 0),
                                      QColor(0, 80, 255), QColor(160, 0, 255), QColor(255, 255, 255)};
    return colors;
}

// Appends to the column that makeView() has set as this widget's layout, so the order of calls is
// the order on screen. The row is returned so that build() can hide label and control together.
QWidget* RuleEditor::_row(const QString& label, QWidget* control, const char* name)
{
    auto* row = new QWidget;
    row->setObjectName(QString::fromLatin1(name));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(ui::metrics::gapMedium);
    auto* text = new ui::Label(label, ui::TextStyle::bodyLarge);
    text->setObjectName(QStringLiteral("rowLabel"));
    text->setWordWrap(true);
    line->addWidget(text, 1);
    if (control)
        line->addWidget(control, 0, Qt::AlignVCenter);
    layout()->addWidget(row);
    return row;
}

// onPick gets the key of the chosen entry and has only to write it into the JSON; the change()
// around it brings the other controls up to date.
ui::Dropdown* RuleEditor::_dd(const char* name, const QString& accessibleName,
                              std::function<void(const QString&)> onPick)
{
    auto* dd = new ui::Dropdown;
    dd->setObjectName(QString::fromLatin1(name));
    dd->setAccessibleName(accessibleName);
    dd->setMinimumWidth(140);
    // As wide as its longest choice: the label beside it wraps instead.
    dd->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(dd, &ui::Dropdown::chosen, this,
            [this, onPick = std::move(onPick)](const QString& key) { change([&] { onPick(key); }); });
    return dd;
}

void RuleEditor::fill(ui::Dropdown* dd, const QStringList& keys, const std::function<QString(const QString&)>& label,
                      const QString& value)
{
    // Refilled only when the choices changed, so that an open list and the
    // focus are left alone.
    if (dd->property("keys").toStringList() != keys) {
        // Labels are not compared, so one that changes while its key stays the same would not be
        // shown.
        dd->clear();
        for (const QString& k : keys)
            dd->addItem(k, label(k));
        dd->setProperty("keys", keys);
    }
    dd->setCurrent(keys.contains(value) ? value : keys.value(0));
}

// Turns the numbers into text keys, which the handlers turn back with toInt(). The values must be
// distinct, because indexOf() finds the label of the first match. No value becomes an empty key,
// which matches no entry.
void RuleEditor::fillInts(ui::Dropdown* dd, const QList<IntChoice>& choices, const std::optional<int>& value)
{
    QStringList keys;
    QStringList labels;
    for (const IntChoice& c : choices) {
        keys << QString::number(c.value);
        labels << c.label;
    }
    fill(
        dd, keys, [&](const QString& k) { return labels.value(keys.indexOf(k)); },
        value ? QString::number(*value) : QString());
}

// The one way in which the controls edit the rule. The edit must come first, as build() reads
// everything back from the JSON.
void RuleEditor::change(const std::function<void()>& edit)
{
    edit();
    build();
}

void RuleEditor::makeView()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::metrics::gapMedium);

    m_trigger = _dd("trigger", t("r_when"), [this](const QString& k) { m_state.r["trigger"] = stdstr(k); });
    _row(t("r_when"), m_trigger, "whenRow");
    m_cond = _dd("cond", t("r_only"), [this](const QString& k) { m_state.r["cond"] = stdstr(k); });
    _row(t("r_only"), m_cond, "onlyRow");

    m_hoursRow = new QWidget;
    m_hoursRow->setObjectName(QStringLiteral("hoursRow"));
    auto* hours = new QHBoxLayout(m_hoursRow);
    hours->setContentsMargins(0, 0, 0, 0);
    hours->setSpacing(ui::metrics::gapSmall);
    hours->addStretch(1);
    // One name for both ends, told apart by their place for a screen reader.
    m_from = _dd("from", t("r_c_hours"), [this](const QString& k) { m_state.r["from"] = k.toInt(); });
    m_from->setAccessibleDescription(QStringLiteral("1/2"));
    m_from->setMinimumWidth(100);
    hours->addWidget(m_from);
    hours->addWidget(new ui::Label(QStringLiteral(" – "), ui::TextStyle::bodyLarge));
    m_to = _dd("to", t("r_c_hours"), [this](const QString& k) { m_state.r["to"] = k.toInt(); });
    m_to->setAccessibleDescription(QStringLiteral("2/2"));
    m_to->setMinimumWidth(100);
    hours->addWidget(m_to);
    layout()->addWidget(m_hoursRow);

    // Picking alert drops the level chosen for on: set on at 50 %, pick alert and return to on,
    // and the level reads as r_keep.
    m_action = _dd("action", t("r_then"), [this](const QString& k) {
        m_state.r["action"] = stdstr(k);
        if (k == QLatin1String("alert"))
            m_state.r["level"] = 0;
    });
    _row(t("r_then"), m_action, "thenRow");

    m_scene = _dd("scene", t("scenes"), [this](const QString& k) { m_state.r["scene"] = k.toInt(); });
    m_sceneRow = _row(t("scenes"), m_scene, "sceneRow");

    m_levelValue = new ui::Label(QString(), ui::TextStyle::labelLarge, ui::Role::onSurfaceVariant);
    m_levelValue->setObjectName(QStringLiteral("levelValue"));
    m_levelRow = new QWidget;
    m_levelRow->setObjectName(QStringLiteral("levelRow"));
    auto* levelColumn = new QVBoxLayout(m_levelRow);
    levelColumn->setContentsMargins(0, 0, 0, 0);
    levelColumn->setSpacing(0);
    auto* levelHead = new QHBoxLayout;
    levelHead->addWidget(new ui::Label(t("r_level"), ui::TextStyle::bodyLarge), 1);
    levelHead->addWidget(m_levelValue);
    levelColumn->addLayout(levelHead);
    m_level = new ui::Slider;
    m_level->setObjectName(QStringLiteral("level"));
    m_level->setAccessibleName(t("r_level"));
    // The slider counts in percent, in 20 steps of 5, while the rule's level runs from 0 to 254.
    m_level->setRange(0, 100);
    m_level->setDivisions(20);
    connect(m_level, &ui::Slider::changed, this, [this](double v) {
        change([&] {
            // 0 stays 0, which build() shows as r_keep. Other positions are scaled to 254 and may
            // not fall to 0: 5 gives 12.7 and so 13, 50 gives 127, 100 gives 254.
            const int p = int(std::lround(v));
            m_state.r["level"] = p == 0 ? 0 : std::clamp(int(std::lround(p * 254.0 / 100.0)), 1, 254);
        });
    });
    levelColumn->addWidget(m_level);
    layout()->addWidget(m_levelRow);

    // Shares off_min with the alert's duration list below, so 5 minutes picked for on are still
    // there when the action becomes alert.
    m_off = _dd("offMin", t("r_offAfter"), [this](const QString& k) { m_state.r["off_min"] = k.toInt(); });
    m_offRow = _row(t("r_offAfter"), m_off, "offRow");

    m_colorRow = new QWidget;
    m_colorRow->setObjectName(QStringLiteral("colorRow"));
    auto* colorColumn = new QVBoxLayout(m_colorRow);
    colorColumn->setContentsMargins(0, 0, 0, 0);
    colorColumn->setSpacing(ui::metrics::gapSmall);
    colorColumn->addWidget(new ui::Label(t("r_alColor"), ui::TextStyle::bodyLarge));
    auto* dots = new QHBoxLayout;
    dots->setSpacing(ui::metrics::gapSmall);
    for (const QColor& c : alertColors()) {
        auto* dot = new RuleColorButton(c, t("r_alColor") + QLatin1Char(' ') + c.name());
        connect(dot, &QAbstractButton::clicked, this, [this, c] {
            ui::haptics::selectionClick();
            change([&] { m_state.r["color"] = Json::array({c.red(), c.green(), c.blue()}); });
        });
        dots->addWidget(dot);
        m_colors << dot;
    }
    dots->addStretch(1);
    colorColumn->addLayout(dots);
    layout()->addWidget(m_colorRow);

    m_fx = _dd("fx", t("r_alFx"), [this](const QString& k) { m_state.r["fx"] = stdstr(k); });
    m_fxRow = _row(t("r_alFx"), m_fx, "fxRow");

    m_ack = new ui::Switch;
    m_ack->setObjectName(QStringLiteral("ack"));
    m_ack->setAccessibleName(t("r_alAck"));
    // clicked, unlike toggled, is not emitted by setChecked(), so build() can set the switch
    // without writing to the rule.
    connect(m_ack, &QAbstractButton::clicked, this, [this](bool on) { change([&] { m_state.r["ack"] = on; }); });
    m_ackRow = _row(t("r_alAck"), m_ack, "ackRow");

    m_for = _dd("alertFor", t("r_alFor"), [this](const QString& k) { m_state.r["off_min"] = k.toInt(); });
    m_forRow = _row(t("r_alFor"), m_for, "forRow");

    m_report = new ui::Switch;
    m_report->setObjectName(QStringLiteral("report"));
    m_report->setAccessibleName(t("r_report"));
    // report is not among the defaults: a new rule gets the key with the first click and is
    // otherwise answered without it.
    connect(m_report, &QAbstractButton::clicked, this, [this](bool on) { change([&] { m_state.r["report"] = on; }); });
    m_reportRow = _row(t("r_report"), m_report, "reportRow");
}

QStringList RuleEditor::triggers() const
{
    if (m_in.type == QLatin1String("button"))
        return {QStringLiteral("active"), QStringLiteral("double"), QStringLiteral("triple"), QStringLiteral("hold")};
    if (m_in.type == QLatin1String("switch"))
        return {QStringLiteral("active")};
    return {QStringLiteral("active"), QStringLiteral("inactive")};
}

QStringList RuleEditor::actions() const
{
    const Json& r = m_state.r;
    QStringList out{QStringLiteral("on"), QStringLiteral("off"), QStringLiteral("toggle"), QStringLiteral("scene")};
    if (cards::textAt(r, "trigger") == QLatin1String("hold"))
        out << QStringLiteral("dim");
    // A rule that already has stairs keeps the entry even if the light lacks the effect; otherwise
    // the list would show its first entry, on, for it.
    if (m_in.stairs || cards::textAt(r, "action") == QLatin1String("stairs"))
        out << QStringLiteral("stairs");
    if (m_in.alerts)
        out << QStringLiteral("alert") << QStringLiteral("report");
    return out;
}

void RuleEditor::build()
{
    // Comes before anything is read, so that the action below is one that actions() offers for the
    // trigger: dim is in its list for hold alone.
    m_state.settle();
    const Json& r = m_state.r;
    const QString type = m_in.type;
    // Where getString() finds no string the text stays empty. That equals no key, so the list
    // shows its first entry.
    const QString trigger = json::getString(r, "trigger") ? cards::textAt(r, "trigger") : QString();
    const QString cond = json::getString(r, "cond") ? cards::textAt(r, "cond") : QString();
    const QString action = json::getString(r, "action") ? cards::textAt(r, "action") : QString();
    // Makes a label function from a prefix: r_c_ and the key dark ask for the text r_c_dark.
    const auto rText = [this](const char* prefix) {
        return [this, prefix](const QString& k) { return lumavex::tr(this, QString::fromLatin1(prefix) + k); };
    };

    fill(
        m_trigger, triggers(), [this, type](const QString& k) { return _trig(this, type, k); }, trigger);
    fill(m_cond, {QStringLiteral("always"), QStringLiteral("dark"), QStringLiteral("hours")}, rText("r_c_"), cond);

    // Hiding the row leaves from and to in the rule, so the hours are back when the condition is.
    m_hoursRow->setVisible(cond == QLatin1String("hours"));
    QList<IntChoice> hours;
    for (int h = 0; h < 24; ++h)
        hours.push_back({h, cards::twoDigits(h) + QStringLiteral(":00")});
    fillInts(m_from, hours, cards::intAt(r, "from"));
    fillInts(m_to, hours, cards::intAt(r, "to"));

    fill(m_action, actions(), rText("r_a_"), action);

    QList<IntChoice> scenes;
    for (const Json& s : m_in.scenes) {
        if (!s.is_object())
            continue;
        const auto id = cards::intAt(s, "id");
        // The first of several scenes with the same id wins, as fillInts() needs distinct keys;
        // one without an id could not be stored in the rule.
        if (!id || std::any_of(scenes.begin(), scenes.end(), [&](const IntChoice& c) { return c.value == *id; }))
            continue;
        scenes.push_back({*id, cards::textAt(s, "name")});
    }
    m_sceneRow->setVisible(action == QLatin1String("scene") && !scenes.isEmpty());
    fillInts(m_scene, scenes, cards::intAt(r, "scene"));

    const bool on = action == QLatin1String("on");
    m_levelRow->setVisible(on);
    m_offRow->setVisible(on);
    const int level = cards::intAt(r, "level").value_or(0);
    const int p = int(std::floor(level * 100.0 / 254.0));
    const QString shown = p == 0 ? t("r_keep") : QString::number(p) + QLatin1Char('%');
    m_levelValue->setText(shown);
    m_level->setValueText(shown);
    // The slider stays where the hand put it while that gives the level in
    // `r`; another level (a new action, a new rule) moves it.
    const int atSlider = int(std::lround(m_level->value()));
    // The same formula as in the slider's handler, and the two must change together. Levels are
    // compared and not percentages, because the way back is not exact: 10 is stored as 25, and 25
    // * 100 / 254 is rounded down to 9. Compared as percentages, the slider would jump from 10 to
    // 9 once let go.
    const int levelAtSlider = atSlider == 0 ? 0 : std::clamp(int(std::lround(atSlider * 254.0 / 100.0)), 1, 254);
    if (!m_level->isDragging() && levelAtSlider != level)
        m_level->setValue(p);

    QList<IntChoice> offs;
    QList<IntChoice> fors;
    for (int m : kRuleOffChoices) {
        const QString minutes = lumavex::tr(this, QStringLiteral("minutes"), {{QStringLiteral("m"), m}});
        offs.push_back({m, m == 0 ? t("r_never") : minutes});
        fors.push_back({m, m == 0 ? t("r_alForever") : minutes});
    }
    fillInts(m_off, offs, cards::intAt(r, "off_min"));

    const bool alert = action == QLatin1String("alert");
    m_colorRow->setVisible(alert);
    m_fxRow->setVisible(alert);
    m_ackRow->setVisible(alert);
    m_forRow->setVisible(alert);
    const QColor chosen = _rgb(json::find(r, "color"));
    for (QWidget* w : m_colors) {
        auto* dot = static_cast<RuleColorButton*>(w);
        dot->setBorder(dot->color() == chosen ? 3 : 1);
        // Needed even for the dot just clicked: a checkable button flips itself on a click, so
        // clicking the chosen dot again would leave it unchecked.
        dot->setChecked(dot->color() == chosen);
    }
    const QStringList patterns{QStringLiteral("solid"), QStringLiteral("blink"), QStringLiteral("fast"),
                               QStringLiteral("breathe")};
    const QString fx = json::getString(r, "fx") ? cards::textAt(r, "fx") : QString();
    // An unknown pattern shows as fast, the default of a new rule, and not as solid, which fill()
    // would take as the first entry.
    fill(m_fx, patterns, rText("r_alFx_"), patterns.contains(fx) ? fx : QStringLiteral("fast"));
    // A missing ack counts as on; it takes an explicit false to turn the switch off.
    m_ack->setChecked(json::getBool(r, "ack") != std::optional<bool>(false));
    fillInts(m_for, fors, cards::intAt(r, "off_min"));

    m_reportRow->setVisible(m_in.alerts && action != QLatin1String("report"));
    m_report->setChecked(cards::isTrue(r, "report"));

    // The constructor's own build() emits this before anyone can be connected; editRule() hears
    // those that follow a change.
    emit rebuilt();
}

QCoro::Task<std::optional<Json>> editRule(QWidget* context, RuleEditorInput in)
{
    // Read before the next line moves the input away.
    const bool isNew = !in.rule.has_value();
    auto* editor = new RuleEditor(std::move(in), context);
    auto* d = new ui::Dialog(lumavex::tr(context, QString::fromLatin1(isNew ? "r_add" : "r_edit")));
    d->setObjectName(QStringLiteral("ruleDialog"));
    auto* scroll = new RuleEditorScroll(editor);
    d->setContent(scroll);
    // updateGeometry() comes first, as it marks the old size hint as out of date before the dialog
    // fits itself again.
    QObject::connect(editor, &RuleEditor::rebuilt, d, [d, scroll] {
        scroll->updateGeometry();
        d->refit();
    });
    // Shared with the Save handler, so that the rule can still be read here when the dialog and
    // the editor are gone.
    auto result = std::make_shared<std::optional<Json>>();
    d->addAction(lumavex::tr(context, QStringLiteral("cancel")), ui::Button::Kind::Text)
        ->setObjectName(QStringLiteral("cancel"));
    // The rule is copied at the press, while the editor exists. The valid QVariant returned here
    // is what tells Save from the other ways of closing.
    ui::Button* save =
        d->addAction(lumavex::tr(context, QStringLiteral("r_save")), ui::Button::Kind::Filled, [editor, result] {
            *result = editor->r();
            return QVariant(true);
        });
    save->setObjectName(QStringLiteral("save"));
    auto opening = d->open(context);
    const QVariant answer = co_await std::move(opening);
    if (!answer.isValid())
        co_return std::nullopt;
    co_return *result;
}

} // namespace lumavex
