// The rules card and the rule editor: the texts of rules and what the card
// derives from the controller's answer, the card's views, every write it
// makes against a fixture controller (type change, switch, templates,
// delete, a refused write), the editor's controls and what it answers, and
// pictures of the card and the editor in the light and the dark scheme.

#include "app/control/card_row.h"
#include "app/control/control_page.h"
#include "app/control/rule_editor.h"
#include "app/control/rules_card.h"
#include "app/ui/chip.h"
#include "app/ui/dropdown.h"
#include "app/ui/icon_button.h"
#include "app/ui/icons.h"
#include "app/ui/slider.h"
#include "app/ui/switch.h"
#include "tests/control/card_rig.h"
#include "tests/control/control_page_rig.h"
#include "tests/support/fake_controller.h"
#include "tests/support/pictures.h"

#include <QAbstractButton>
#include <QPointer>
#include <QTest>

using namespace lumavex;
using namespace lumavex::test;

namespace {

// Many tests count on these two rules by position: index 0 is id 3, enabled and dark only, index 1
// is id 5, disabled and without level or off_min. The six inputs give the type dropdown its six
// entries, and "alert" among the actions brings the water and after-hours chips. A change here
// also changes the request bodies and row texts spelled out further down.
constexpr const char* kRules =
    R"({"input":{"type":"motion","gpio":4,"active":false},"inputs":["motion","door","button","switch","water","alarm"],)"
    R"("actions":["on","off","alert"],"rules":[)"
    R"({"id":3,"enabled":true,"trigger":"active","cond":"dark","days":127,"action":"on","level":127,"light":-1,"off_min":2},)"
    R"({"id":5,"enabled":false,"trigger":"inactive","cond":"always","days":127,"action":"off","light":-1}]})";

// A controller that answers each POST to /api/rules with the next status of
// `statuses` (200 once they run out), a 200 with `answer`.
struct RulesRig : CardRig {
    // Each POST takes one status off the front, so the list must follow the order of the writes
    // and be filled before the click that starts them.
    QList<int> statuses;
    // Sent only with a 200; any other status gets "{}". It differs from kRules in type and rules,
    // so a comparison tells whether the card took the answer over.
    QByteArray answer = R"({"input":{"type":"door","gpio":4},"rules":[]})";

    RulesRig()
    {
        // The handler captures this rig and ignores the request, so a type change, a rule and a
        // delete are all answered alike. Tests check what was sent from the controller's log
        // instead.
        controller.on("POST", "/api/rules", [this](const LoggedRequest&) {
            const int status = statuses.isEmpty() ? 200 : statuses.takeFirst();
            return FixtureReply::json(status == 200 ? answer : QByteArray("{}"), status);
        });
    }
    QWidget* showRules(const char* rules, bool stairs = false, const char* scenes = nullptr)
    {
        // A null pointer stands for a controller without rules, for which the card builder returns
        // no card; it differs from an empty map, which still gives one.
        extras.rules = rules ? std::make_shared<Json>(parsed(rules)) : nullptr;
        extras.scenes = scenes ? std::make_shared<Json>(parsed(scenes)) : nullptr;
        // stairs is captured by value, so the builder holds no reference to a parameter of this
        // call.
        return show([stairs](const ControlCardInput& in) { return rulesCard(in, stairs); });
    }
    // The names keep the order in which the chips are found, so a comparison checks their order as
    // well as which are there.
    QStringList chips() const
    {
        QStringList out;
        for (ui::Chip* c : all<ui::Chip>())
            out << c->objectName();
        return out;
    }
};

// The rule editor alone, shown in a window of its own.
struct EditorRig {
    // The window must be declared before the editor: members are initialised in this order, and
    // the editor takes &window as its parent. That parent also owns the editor and deletes it, so
    // the rig has no destructor.
    QWidget window;
    RuleEditor* editor;

    explicit EditorRig(RuleEditorInput in) : editor(new RuleEditor(std::move(in), nullptr, &window))
    {
        ui::Theme::instance().apply(&window);
        window.resize(440, 800);
        // Child widgets do not count as visible until their window is shown, and the lookups below
        // tell shown rows from hidden ones.
        window.show();
    }
    ui::Dropdown* dd(const char* name) const { return shownChild<ui::Dropdown>(editor, QString::fromLatin1(name)); }
    // A dropdown that is not shown reads as "<hidden>", so a failed comparison prints that instead
    // of following a null pointer.
    QString shows(const char* name) const
    {
        ui::Dropdown* d = dd(name);
        return d ? d->currentText() : QStringLiteral("<hidden>");
    }
    // The pointer found becomes the bool, so a row that is not shown reads as false.
    bool rowShown(const char* name) const { return shownChild<QWidget>(editor, QString::fromLatin1(name)); }
    // Null while the slider is not shown, and callers do not check, so use it only while the
    // chosen action has a level.
    ui::Slider* level() const { return shownChild<ui::Slider>(editor, QStringLiteral("level")); }
    QString levelText() const
    {
        auto* l = shownChild<ui::Label>(editor, QStringLiteral("levelValue"));
        return l ? l->text() : QStringLiteral("<hidden>");
    }
    // A missing key gives a null Json, which makes the comparison fail with a readable value.
    Json at(const char* key) const { return editor->r().value(key, Json()); }
};

// Without a rule, in.rule keeps its default and the editor starts a new one. Alerts are on by
// default here, so a test of the editor without them has to pass false.
RuleEditorInput editorInput(const char* rule, const char* type = "motion", bool alerts = true,
                            const char* scenes = "[]")
{
    RuleEditorInput in;
    if (rule)
        in.rule = parsed(rule);
    in.type = QString::fromLatin1(type);
    in.scenes = parsed(scenes);
    in.alerts = alerts;
    return in;
}

} // namespace

// Each function ending in _data fills the table for the slot of the same name, which QTest then
// runs once per row. The tests build their rigs locally, so no card, controller log or list of
// statuses carries over from one row to the next.
class TestRulesCard : public QObject {
    Q_OBJECT

private slots:
    // QTest calls this once before the first test.
    void initTestCase() { startCardTests(); }

    // ----- texts and derived values -----

    void ruleText_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("rule");
        QTest::addColumn<QByteArray>("scenes"); // "" for no scene list
        QTest::addColumn<QString>("text");

        // Both scenes have id 1, so the text shows which one a lookup picks: the first.
        const QByteArray relax = R"([{"id":1,"name":"Relax"},{"id":1,"name":"Second"}])";
        // Level 127 is half of 254, hence 50%. The condition comes last in the text, after
        // everything that belongs to the action.
        QTest::newRow("motion, dark, level, switch-off")
            << "motion" << QByteArray(R"({"trigger":"active","cond":"dark","action":"on","level":127,"off_min":2})")
            << QByteArray() << "Motion → On 50% · off after 2 min quiet · When dark";
        QTest::newRow("door alert after hours")
            << "door"
            << QByteArray(
                   R"({"trigger":"active","cond":"hours","from":19,"to":7,"action":"alert","fx":"blink","ack":true,"report":true})")
            << QByteArray() << "Door opens → Alert (flash) · Blink · button to stop · reported · 19:00–07:00";
        // Missing hours read as 0 here, whereas the editor fills them in as 18 and 7.
        QTest::newRow("hours missing") << "motion" << QByteArray(R"({"trigger":"active","cond":"hours","action":"on"})")
                                       << QByteArray() << "Motion → On · 00:00–00:00";
        // A scene that cannot be named is shown by its id plus one: id 2 reads #3, and in the row
        // without a value the missing id counts as 0 and reads #1.
        QTest::newRow("scene not in the list")
            << "motion" << QByteArray(R"({"trigger":"active","action":"scene","scene":2})") << relax
            << "Motion → Scene · #3";
        QTest::newRow("scene found, first of its id")
            << "motion" << QByteArray(R"({"trigger":"active","action":"scene","scene":1})") << relax
            << "Motion → Scene · Relax";
        QTest::newRow("scene without a list or a value")
            << "motion" << QByteArray(R"({"trigger":"active","action":"scene"})") << QByteArray()
            << "Motion → Scene · #1";
        // The action already says that it reports, so the "reported" part is left out although
        // report is true.
        QTest::newRow("only a report: no reported")
            << "motion" << QByteArray(R"({"trigger":"active","action":"report","report":true})") << QByteArray()
            << "Motion → Only report to the server";
        // Only a real boolean counts; the string "true" does not add "reported".
        QTest::newRow("report a string is no report")
            << "motion" << QByteArray(R"({"trigger":"active","action":"off","report":"true"})") << QByteArray()
            << "Motion → Off";
        // "strobe" has no text of its own and falls back to Fast, as it does in the editor's
        // dropdown.
        QTest::newRow("alert of another pattern, no ack")
            << "water" << QByteArray(R"({"trigger":"active","action":"alert","fx":"strobe","ack":false})")
            << QByteArray() << "Water found → Alert (flash) · Fast";
        // A button has one text for both edges, so "inactive" reads like "active".
        QTest::newRow("button released reads pressed")
            << "button" << QByteArray(R"({"trigger":"inactive","action":"toggle"})") << QByteArray()
            << "Pressed → Toggle";
        QTest::newRow("wall switch, any event")
            << "switch" << QByteArray(R"({"trigger":"hold","action":"toggle"})") << QByteArray() << "Flipped → Toggle";
        // The text is looked up under a key made of the type and the trigger. With no entry for
        // it, the key itself is shown.
        QTest::newRow("a combination without a text") << "water" << QByteArray(R"({"trigger":"double","action":"on"})")
                                                      << QByteArray() << "r_e_water_double → On";
        // If 12.9 is cut to 12, then 12 * 100 / 254 = 4.7, which has to be rounded to the nearest
        // to read 5%. The editor's label rounds down instead: there 25, or 9.8%, reads 9%.
        QTest::newRow("level truncated") << "motion" << QByteArray(R"({"trigger":"active","action":"on","level":12.9})")
                                         << QByteArray() << "Motion → On 5%";
        // Neither value leaves a trace: the level does not fit an int and counts as missing, and
        // off-minutes below zero add no "off after" part.
        QTest::newRow("level beyond an int reads as missing")
            << "motion" << QByteArray(R"({"trigger":"active","action":"on","level":1e300,"off_min":-3})")
            << QByteArray() << "Motion → On";
        // Stored values that do not belong to the action stay out of the text, even when they are
        // valid numbers.
        QTest::newRow("off-minutes only for on")
            << "motion" << QByteArray(R"({"trigger":"active","action":"off","level":100,"off_min":5})") << QByteArray()
            << "Motion → Off";
    }
    void ruleText()
    {
        QFETCH(QString, type);
        QFETCH(QByteArray, rule);
        QFETCH(QByteArray, scenes);
        QFETCH(QString, text);
        // The list is a local because _ruleText takes a pointer to it. Without scenes the pointer
        // is null, which is not the same as an empty list.
        const Json list = scenes.isEmpty() ? Json() : parsed(scenes.constData());
        QCOMPARE(_ruleText(nullptr, parsed(rule.constData()), type, scenes.isEmpty() ? nullptr : &list), text);
    }

    void derived_data()
    {
        QTest::addColumn<QByteArray>("rules");
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<bool>("alerts");
        QTest::addColumn<QString>("current");

        // An empty map gives the fallbacks: four basic types, no alerts, and motion as the current
        // type.
        QTest::newRow("nothing") << QByteArray("{}") << QStringList{"motion", "door", "button", "switch"} << false
                                 << "motion";
        // The list is filtered but not sorted: "bogus" is no known type and 3 is no string, so
        // both drop out while water stays ahead of door.
        QTest::newRow("the controller's order, unknown dropped")
            << QByteArray(
                   R"({"inputs":["water","bogus","door",3,"alarm"],"input":{"type":"door"},"actions":["alert"]})")
            << QStringList{"water", "door", "alarm"} << true << "door";
        // The current type must be one of those offered. Water is not, so motion is returned, even
        // though this controller does not offer motion either.
        QTest::newRow("a type not offered") << QByteArray(R"({"inputs":["door"],"input":{"type":"water"}})")
                                            << QStringList{"door"} << false << "motion";
        // A string where a list belongs counts as missing: inputs falls back to the basic four,
        // and the bare "alert" does not switch alerts on.
        QTest::newRow("inputs of the wrong kind")
            << QByteArray(R"({"inputs":"door","actions":"alert"})") << QStringList{"motion", "door", "button", "switch"}
            << false << "motion";
    }
    void derived()
    {
        QFETCH(QByteArray, rules);
        QFETCH(QStringList, types);
        QFETCH(bool, alerts);
        QFETCH(QString, current);
        const Json r = parsed(rules.constData());
        QCOMPARE(_typesOf(r), types);
        QCOMPARE(_hasAlerts(r), alerts);
        QCOMPARE(_currentType(r), current);
    }

    void rgb_data()
    {
        QTest::addColumn<QByteArray>("value"); // "" for missing
        QTest::addColumn<QColor>("color");
        // There are two fallbacks: a missing colour is pure red, while one that is there but does
        // not read becomes 244, 67, 54.
        QTest::newRow("missing") << QByteArray() << QColor(255, 0, 0);
        QTest::newRow("three numbers") << QByteArray("[0,80,255]") << QColor(0, 80, 255);
        // Each number is cut to an int and then to its low byte: 256 becomes 0, -1 becomes 255 and
        // 3.9 becomes 3.
        QTest::newRow("low eight bits, truncated") << QByteArray("[256,-1,3.9]") << QColor(0, 255, 3);
        QTest::newRow("two numbers") << QByteArray("[1,2]") << QColor(244, 67, 54);
        QTest::newRow("not a list") << QByteArray("\"red\"") << QColor(244, 67, 54);
        // One number that does not fit spoils the whole colour; the two valid zeros are not used.
        QTest::newRow("a number beyond an int") << QByteArray("[1e300,0,0]") << QColor(244, 67, 54);
    }
    void rgb()
    {
        QFETCH(QByteArray, value);
        QFETCH(QColor, color);
        // As in ruleText, the value must outlive the call, and a missing one is passed as a null
        // pointer.
        const Json v = value.isEmpty() ? Json() : parsed(value.constData());
        QCOMPARE(_rgb(value.isEmpty() ? nullptr : &v), color);
    }

    // ----- the card -----

    void views_data()
    {
        QTest::addColumn<QByteArray>("rules"); // "" for a 404
        QTest::addColumn<bool>("stairs");
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("pinMissing");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("chips");

        // The chips for a light without stairs and a controller without alerts. Stairs goes in
        // before the switch template, and the two alert templates go in before r_add.
        const QStringList basic{"r_tplHall", "r_tplDoor", "r_tplButton", "r_tplSwitch", "r_add"};
        QTest::newRow("no rules feature") << QByteArray() << false << "" << false << QStringList() << QStringList();
        QTest::newRow("no terminal, no rules")
            << QByteArray(R"({"input":{"type":"motion"},"rules":[]})") << false
            << "Now: no sensor terminal set (device page, Schedules)" << true << QStringList() << basic;
        // A negative terminal is the same as none, and the active flag is then ignored. This input
        // also lacks a rules list, which reads as an empty one.
        QTest::newRow("negative terminal")
            << QByteArray(R"({"input":{"type":"door","gpio":-1,"active":true}})") << false
            << "Now: no sensor terminal set (device page, Schedules)" << true << QStringList() << basic;
        QTest::newRow("a button pressed")
            << QByteArray(R"({"input":{"type":"button","gpio":5,"active":true}})") << true << "Now: ON" << false
            << QStringList()
            << QStringList{"r_tplHall", "r_tplDoor", "r_tplButton", "r_tplStairs", "r_tplSwitch", "r_add"};
        // active is the number 1 here, not true, and only the boolean counts, so the switch reads
        // as off.
        QTest::newRow("a switch off") << QByteArray(R"({"input":{"type":"switch","gpio":5,"active":1}})") << false
                                      << "Now: OFF" << false << QStringList() << basic;
        // The second row has no condition part, since "always" adds nothing to the text.
        QTest::newRow("motion with rules and alerts")
            << QByteArray(kRules) << false << "Now: No motion" << false
            << QStringList{"Motion → On 50% · off after 2 min quiet · When dark", "No motion → Off"}
            << QStringList{"r_tplHall", "r_tplDoor", "r_tplButton", "r_tplSwitch", "r_tplWater", "r_tplAfter", "r_add"};
        QTest::newRow("door open") << QByteArray(R"({"input":{"type":"door","gpio":2,"active":true}})") << false
                                   << "Now: Door opens" << false << QStringList() << basic;
    }
    void views()
    {
        QFETCH(QByteArray, rules);
        QFETCH(bool, stairs);
        QFETCH(QString, state);
        QFETCH(bool, pinMissing);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, chips);
        RulesRig v;
        QWidget* card = v.showRules(rules.isEmpty() ? nullptr : rules.constData(), stairs);
        // A card is expected exactly when the controller has rules. The row without one ends here
        // because the lookups below need a card.
        QCOMPARE(card != nullptr, !rules.isEmpty());
        if (!card)
            return;
        QCOMPARE(v.text("inputState"), state);
        QCOMPARE(v.find<ui::Label>("inputState")->role(), pinMissing ? ui::Role::error : ui::Role::onSurfaceVariant);
        QCOMPARE(v.texts("ruleText"), rows);
        // The placeholder and the rows exclude each other: it is there exactly when no rule is
        // listed.
        QCOMPARE(v.find("noRules") != nullptr, rows.isEmpty());
        QCOMPARE(v.chips(), chips);
        // Every control can be named by assistive technology.
        for (QWidget* w : v.all<QWidget>())
            if (qobject_cast<QAbstractButton*>(w) || qobject_cast<ui::Dropdown*>(w))
                QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
        // Building the card must not write anything to the controller.
        QCOMPARE(v.posts().size(), 0);
    }

    void ruleRows()
    {
        RulesRig v;
        v.showRules(kRules);
        const QList<CardRow*> rows = v.all<CardRow>("ruleRow");
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0]->icon()->name(), QStringLiteral("lightbulb"));
        QCOMPARE(rows[0]->icon()->shownColor(), ui::Theme::color(ui::Role::primary));
        QCOMPARE(rows[1]->icon()->name(), QStringLiteral("lightbulb_outline"));
        QCOMPARE(rows[1]->icon()->shownColor(), ui::Theme::color(ui::Role::outline));
        const QList<ui::Switch*> switches = v.all<ui::Switch>("ruleSwitch");
        QCOMPARE(switches[0]->isChecked(), true);
        QCOMPARE(switches[1]->isChecked(), false);
        QCOMPARE(v.find<ui::Dropdown>("inputType")->currentText(), en("r_t_motion"));
        // All six names in kRules are known types, so none is filtered out.
        QCOMPARE(v.find<ui::Dropdown>("inputType")->count(), 6);

        // An alert's bell in its own colour.
        v.showRules(
            R"({"input":{"gpio":1},"rules":[{"id":1,"action":"alert","color":[0,80,255]},{"id":"x","action":"report"}]})");
        // Fetched again because the rows above were taken from the card built before this one.
        const QList<CardRow*> alerts = v.all<CardRow>("ruleRow");
        QCOMPARE(alerts[0]->icon()->name(), QStringLiteral("notifications"));
        QCOMPARE(alerts[0]->icon()->shownColor(), QColor(0, 80, 255));
        QCOMPARE(alerts[1]->icon()->name(), QStringLiteral("cloud_upload"));
        // A rule whose id does not read cannot be named in a delete.
        const QList<ui::IconButton*> deletes = v.all<ui::IconButton>("delete");
        QVERIFY(deletes[0]->isEnabled());
        QVERIFY(!deletes[1]->isEnabled());
    }

    // ----- writes -----

    void typeChange()
    {
        RulesRig v;
        v.showRules(kRules);
        auto* types = v.find<ui::Dropdown>("inputType");
        // Choosing the type that is already set must send nothing and ask for no reload.
        types->choose(QStringLiteral("motion"));
        // A request that should not happen cannot be waited for, so the event loop runs for a
        // moment to let a wrong one arrive before the count.
        QTest::qWait(50);
        QCOMPARE(v.posts().size(), 0);
        QCOMPARE(v.changes, 0);

        types->choose(QStringLiteral("door"));
        QVERIFY(v.reloaded(1));
        // Only the type is sent; the terminal and the rest of the input stay out of the body.
        QCOMPARE(v.postLines(), QStringList{R"(/api/rules {"input":{"type":"door"}})"});
        QCOMPARE(v.posts()[0].header("Content-Type"), QByteArray("application/json"));
        // The answer is the controller's rules now.
        QCOMPARE_JSON(*v.extras.rules, parsed(v.answer.constData()));
        // An empty text means that no message was shown, as expected after a write that succeeded.
        QCOMPARE(snackText(v.nav), QString());
    }

    void ruleSwitch()
    {
        RulesRig v;
        v.showRules(kRules);
        v.all<ui::Switch>("ruleSwitch")[0]->click();
        QVERIFY(v.reloaded(1));
        // The whole rule is sent back, with enabled as the only change. The body is compared as
        // text, so the order of the keys counts too and must stay the one the controller gave.
        QCOMPARE(
            v.postLines(),
            QStringList{
                R"(/api/rules {"rule":{"id":3,"enabled":false,"trigger":"active","cond":"dark","days":127,"action":"on","level":127,"light":-1,"off_min":2}})"});
    }

    void templates_data()
    {
        QTest::addColumn<QByteArray>("rules");
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("failed");

        // The two starting points differ only in type, which decides whether a template has to
        // send a type change first.
        const QByteArray motion = R"({"input":{"type":"motion","gpio":1},"actions":["alert"]})";
        const QByteArray door = R"({"input":{"type":"door","gpio":1},"actions":["alert"]})";
        // A new rule has id -1. This template is the one with a level, 127 or 50%, and with 2
        // minutes until off.
        const QString hall =
            R"(/api/rules {"rule":{"id":-1,"enabled":true,"cond":"dark","days":127,"level":127,"off_min":2,"light":-1,"trigger":"active","action":"on"}})";
        const QString doorType = R"(/api/rules {"input":{"type":"door"}})";
        // The door template makes a pair, on when the door opens and off when it closes, sent in
        // that order and each as its own request.
        const QString doorOn =
            R"(/api/rules {"rule":{"id":-1,"enabled":true,"cond":"always","days":127,"level":0,"off_min":0,"light":-1,"trigger":"active","action":"on"}})";
        const QString doorOff =
            R"(/api/rules {"rule":{"id":-1,"enabled":true,"cond":"always","days":127,"level":0,"off_min":0,"light":-1,"trigger":"inactive","action":"off"}})";

        QTest::newRow("hallway, type already motion")
            << motion << "r_tplHall" << QList<int>() << QStringList{hall} << false;
        // The type goes first, then the rules one by one, giving three requests from a single
        // click.
        QTest::newRow("cabinet door from motion")
            << motion << "r_tplDoor" << QList<int>() << QStringList{doorType, doorOn, doorOff} << false;
        // The 500 meets the first request, the type change. Rules meant for a door must not be
        // added while the input is still of another type.
        QTest::newRow("a failed type change sends no rule")
            << motion << "r_tplDoor" << QList<int>{500} << QStringList{doorType} << true;
        QTest::newRow("a failed first rule stops the second")
            << door << "r_tplDoor" << QList<int>{503} << QStringList{doorOn} << true;
        // The first rule is taken and stays on the controller; only the second is refused. The
        // user still gets the failure message.
        QTest::newRow("a failed second rule")
            << door << "r_tplDoor" << QList<int>{200, 500} << QStringList{doorOn, doorOff} << true;
        // One button does both jobs: a press toggles and a hold dims.
        QTest::newRow("wall button")
            << motion << "r_tplButton" << QList<int>()
            << QStringList{R"(/api/rules {"input":{"type":"button"}})",
                           R"(/api/rules {"rule":{"id":-1,"enabled":true,"cond":"always","days":127,"level":0,"off_min":0,"light":-1,"trigger":"active","action":"toggle"}})",
                           R"(/api/rules {"rule":{"id":-1,"enabled":true,"cond":"always","days":127,"level":0,"off_min":0,"light":-1,"trigger":"hold","action":"dim"}})"}
            << false;
        // The alert's own keys follow the common ones, and the comparison as text holds them to
        // that order.
        QTest::newRow("water leak alarm")
            << motion << "r_tplWater" << QList<int>()
            << QStringList{R"(/api/rules {"input":{"type":"water"}})",
                           R"(/api/rules {"rule":{"id":-1,"enabled":true,"cond":"always","days":127,"level":0,"off_min":0,"light":-1,"trigger":"active","action":"alert","color":[255,0,0],"fx":"fast","ack":true,"report":true}})"}
            << false;
        // The input is already a door, so no type change is sent. The hours 19 to 7 run past
        // midnight and come before the action in the body.
        QTest::newRow("door after hours, type already door")
            << door << "r_tplAfter" << QList<int>()
            << QStringList{R"(/api/rules {"rule":{"id":-1,"enabled":true,"cond":"hours","days":127,"level":0,"off_min":0,"light":-1,"trigger":"active","from":19,"to":7,"action":"alert","color":[160,0,255],"fx":"blink","ack":true,"report":true}})"}
            << false;
    }
    void templates()
    {
        QFETCH(QByteArray, rules);
        QFETCH(QString, chip);
        QFETCH(QList<int>, statuses);
        QFETCH(QStringList, lines);
        QFETCH(bool, failed);
        RulesRig v;
        v.statuses = statuses;
        const Json before = parsed(rules.constData());
        v.showRules(rules.constData());
        v.find<ui::Chip>(chip)->click();
        // One reload is expected for each request sent, refused ones included.
        QVERIFY(v.reloaded(int(lines.size())));
        // Gives a surplus request time to arrive, so that a chain which should have stopped shows
        // up in the list below.
        QTest::qWait(50);
        QCOMPARE(v.postLines(), lines);
        QCOMPARE(snackText(v.nav), failed ? en("r_saveFailed") : QString());
        // The last answer the controller took is the card's data.
        if (failed && lines.size() == 1)
            QCOMPARE_JSON(*v.extras.rules, before);
    }

    void remove_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }
    void remove()
    {
        QFETCH(bool, confirmed);
        RulesRig v;
        v.showRules(kRules);
        v.all<ui::IconButton>("delete")[0]->click();
        QTRY_VERIFY(v.dialog());
        // The question names the rule by the same text as its row, so the user can tell which one
        // is about to go.
        QCOMPARE(v.dialog()->textLabel()->text(),
                 en("t_deleteQ", {{"what", "Motion → On 50% · off after 2 min quiet · When dark"}}));
        QVERIFY(v.press(confirmed ? en("t_delete") : en("cancel")));
        if (!confirmed) {
            // Leaves time for a request that should not come after a cancel.
            QTest::qWait(100);
            QCOMPARE(v.posts().size(), 0);
            QCOMPARE(v.changes, 0);
            return;
        }
        QVERIFY(v.reloaded(1));
        const LoggedRequest sent = v.posts().value(0);
        // The id travels in the query, not in a body, and so the request has no content type
        // either. 3 is the id of the first rule in kRules.
        QCOMPARE(sent.target(), QByteArray("/api/rules?delete=3"));
        QCOMPARE(sent.body, QByteArray());
        QVERIFY(!sent.hasHeader("Content-Type"));
        QCOMPARE_JSON(*v.extras.rules, parsed(v.answer.constData()));
    }

    void refusedWrite_data()
    {
        QTest::addColumn<int>("status"); // 0: the answer is not a map
        QTest::newRow("500") << 500;
        QTest::newRow("200 without a map") << 0;
    }
    void refusedWrite()
    {
        QFETCH(int, status);
        RulesRig v;
        // 0 is never sent as a status. It selects a 200 whose body is a list, which the card must
        // treat as a failed write although the status is good.
        if (status == 0)
            v.answer = "[1,2]";
        else
            v.statuses = {status};
        v.showRules(kRules);
        // A copy of the value, not of the pointer, so the check at the end compares against the
        // state before the click.
        const Json before = *v.extras.rules;
        v.all<ui::Switch>("ruleSwitch")[1]->click();
        // The reload is asked for after a failure too; without it the switch would keep showing a
        // state the controller never took.
        QVERIFY(v.reloaded(1));
        QCOMPARE(snackText(v.nav), en("r_saveFailed"));
        QCOMPARE_JSON(*v.extras.rules, before);
    }

    void refusedSwitchFallsBack()
    {
        // On a real control page: after the refused write the reload brings
        // the same rules, the card is made again from them, and its switch
        // shows the controller's state again.
        ControlPageRig rig;
        rig.memory.load();
        FakeController c;
        c.answer("/api/rules", kRules);
        // Only the POST fails. Reads go on answering kRules, so the state to return to is rule 3
        // enabled.
        c.server.on("POST", "/api/rules", FixtureReply::json("{}", 500));
        PageStack stack(440, 900);
        ControlPage* page = rig.newPage(c.host());
        stack.nav.push(page);
        QTRY_VERIFY(page->findChild<QWidget*>(QStringLiteral("rulesCard")));
        QWidget* card = page->findChild<QWidget*>(QStringLiteral("rulesCard"));
        // A QPointer turns null once the switch is deleted, which can happen when the card is made
        // again.
        QPointer<ui::Switch> sw = card->findChildren<ui::Switch*>(QStringLiteral("ruleSwitch")).value(0);
        QVERIFY(sw && sw->isChecked());
        // Opening the page has already read the rules, so the reload shows only as a count above
        // this one.
        const int reads = c.gets("/api/rules");
        sw->click();
        // The switch flips at once on the click, before the event loop has delivered the
        // controller's answer.
        QVERIFY(!sw->isChecked());
        QTRY_VERIFY(c.gets("/api/rules") > reads);
        // Finds the card and its switch anew on each try, since the ones from before the reload
        // may be gone. While there is no card it returns null, and the wait goes on.
        const auto shownSwitch = [&] {
            QWidget* now = page->findChild<QWidget*>(QStringLiteral("rulesCard"));
            return now ? now->findChildren<ui::Switch*>(QStringLiteral("ruleSwitch")).value(0) : nullptr;
        };
        QTRY_VERIFY(shownSwitch() && shownSwitch()->isChecked());
        QCOMPARE(snackText(stack.nav), en("r_saveFailed"));
    }

    void editThroughTheCard_data()
    {
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<bool>("saved");
        QTest::newRow("tapped rule, saved") << false << true;
        QTest::newRow("new rule, saved") << true << true;
        QTest::newRow("new rule, cancelled") << true << false;
    }
    void editThroughTheCard()
    {
        QFETCH(bool, isNew);
        QFETCH(bool, saved);
        RulesRig v;
        v.showRules(kRules);
        // Both ways lead to the same dialog: the chip starts a new rule, and Return on a focusable
        // row opens that rule, here id 5.
        if (isNew)
            v.find<ui::Chip>("r_add")->click();
        else
            QTest::keyClick(v.all<CardRow>("ruleRow")[1], Qt::Key_Return);
        QTRY_VERIFY(v.dialog());
        QCOMPARE(v.dialog()->titleLabel()->text(), en(isNew ? "r_add" : "r_edit"));
        auto* editor = v.dialog()->findChild<RuleEditor*>();
        QVERIFY(editor);
        QCOMPARE(editor->triggers(), (QStringList{"active", "inactive"}));
        // The card's alerts flag reached the editor.
        QVERIFY(editor->actions().contains(QStringLiteral("alert")));
        editor->findChild<ui::Dropdown*>(QStringLiteral("action"))->choose(QStringLiteral("toggle"));
        QVERIFY(v.press(saved ? en("r_save") : en("cancel")));
        if (!saved) {
            QTest::qWait(100);
            QCOMPARE(v.posts().size(), 0);
            QCOMPARE(v.changes, 0);
            return;
        }
        QVERIFY(v.reloaded(1));
        // The editor sends a complete rule. Rule 5 came without hours, level, scene, off_min and
        // colour and goes back with their defaults, while its id, its trigger and its disabled
        // state are kept. There is no report key, because neither rule had one and the switch was
        // not touched.
        const QString expected = isNew
            ? R"(/api/rules {"rule":{"id":-1,"enabled":true,"trigger":"active","cond":"always","from":18,"to":7,"days":127,"action":"toggle","level":0,"scene":0,"light":-1,"off_min":0,"color":[255,0,0],"fx":"fast","ack":true}})"
            : R"(/api/rules {"rule":{"id":5,"enabled":false,"trigger":"inactive","cond":"always","from":18,"to":7,"days":127,"action":"toggle","level":0,"scene":0,"light":-1,"off_min":0,"color":[255,0,0],"fx":"fast","ack":true}})";
        QCOMPARE(v.postLines(), QStringList{expected});
    }

    // ----- the editor -----

    void editorNewMotionRule()
    {
        EditorRig e(editorInput(nullptr, "motion", false, R"([{"id":4,"name":"Relax"}])"));
        QCOMPARE(e.shows("trigger"), QStringLiteral("Motion"));
        QCOMPARE(e.shows("cond"), en("r_c_always"));
        QCOMPARE(e.shows("action"), en("r_a_on"));
        // Level 0 means that the light keeps its brightness, so the label says so instead of
        // showing 0%.
        QCOMPARE(e.levelText(), en("r_keep"));
        QCOMPARE(e.level()->value(), 0.0);
        QCOMPARE(e.level()->valueText(), en("r_keep"));
        QCOMPARE(e.shows("offMin"), en("r_never"));
        QVERIFY(!e.rowShown("hoursRow"));
        QVERIFY(!e.rowShown("sceneRow"));
        QVERIFY(!e.rowShown("colorRow"));
        QVERIFY(!e.rowShown("reportRow"));
        // Without alerts neither alert nor report is offered.
        QCOMPARE(e.editor->actions(), (QStringList{"on", "off", "toggle", "scene"}));
        // The defaults depend on the scene list: its first id, 4, is filled in although the action
        // is "on" and the scene row is hidden.
        QCOMPARE_JSON(e.editor->r(), RuleEditorState::defaults(parsed(R"([{"id":4}])")));
        QCOMPARE_JSON(e.at("scene"), Json(4));
    }

    void editorKeepsKeysInOrder()
    {
        EditorRig e(editorInput(R"({"zzz":[1],"id":9,"trigger":"inactive","level":12.5})"));
        QStringList keys;
        for (const auto& [k, v] : e.editor->r().items())
            keys << QString::fromStdString(k);
        // Known keys come first in a fixed order, with the missing ones filled in. A key the
        // editor does not know is kept and moved behind them, though zzz came first in the input.
        QCOMPARE(keys,
                 (QStringList{"id", "enabled", "trigger", "cond", "from", "to", "days", "action", "level", "scene",
                              "light", "off_min", "color", "fx", "ack", "zzz"}));
        // The stored level comes back as it was, fraction included, as long as the slider is not
        // moved.
        QCOMPARE_JSON(e.at("level"), Json(12.5));
        QCOMPARE_JSON(e.at("zzz"), parsed("[1]"));
    }

    void editorHoldAndDim()
    {
        EditorRig e(editorInput(R"({"trigger":"hold","action":"dim"})", "button"));
        QCOMPARE(e.shows("trigger"), en("r_e_button_hold"));
        QCOMPARE(e.shows("action"), en("r_a_dim"));
        QVERIFY(e.editor->actions().contains(QStringLiteral("dim")));
        // Dim needs a held button. Leaving "hold" therefore takes dim off the list and turns a
        // chosen dim into toggle, so that no impossible pair can be saved.
        e.dd("trigger")->choose(QStringLiteral("active"));
        QCOMPARE_JSON(e.at("action"), Json("toggle"));
        QCOMPARE(e.shows("action"), en("r_a_toggle"));
        QVERIFY(!e.editor->actions().contains(QStringLiteral("dim")));
        // A stored dim without a held button is a toggle from the start.
        EditorRig stored(editorInput(R"({"trigger":"active","action":"dim"})", "button"));
        QCOMPARE_JSON(stored.at("action"), Json("toggle"));
    }

    void editorLevels_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<double>("slider");
        QTest::addColumn<int>("key"); // 0 for none
        QTest::addColumn<int>("after");
        QTest::addColumn<QString>("shownAfter");
        QTest::newRow("127 is 50%") << 127 << "50%" << 50.0 << 0 << 127 << "50%";
        // One key press moves the slider by 5. 5% of 254 is 12.7, stored as 13, and 13 * 100 / 254
        // = 5.1 reads 5% again.
        QTest::newRow("to 5") << 0 << en("r_keep") << 0.0 << int(Qt::Key_Right) << 13 << "5%";
        QTest::newRow("to 100") << 127 << "50%" << 50.0 << int(Qt::Key_End) << 254 << "100%";
        QTest::newRow("to 0") << 127 << "50%" << 50.0 << int(Qt::Key_Home) << 0 << en("r_keep");
        // 1 * 100 / 254 is 0.4, cut to 0, so the label reads as for level 0. The stored 1 must
        // survive, as nothing was moved.
        QTest::newRow("1 shows as before, kept") << 1 << en("r_keep") << 0.0 << 0 << 1 << en("r_keep");
        QTest::newRow("2 shows as before, kept") << 2 << en("r_keep") << 0.0 << 0 << 2 << en("r_keep");
        // 253 * 100 / 254 is 99.6 and reads 99%, so 100% is kept for the full 254.
        QTest::newRow("rounded down") << 253 << "99%" << 99.0 << 0 << 253 << "99%";
    }
    void editorLevels()
    {
        QFETCH(int, level);
        QFETCH(QString, shown);
        QFETCH(double, slider);
        QFETCH(int, key);
        QFETCH(int, after);
        QFETCH(QString, shownAfter);
        // The temporary string behind qPrintable lives until the end of this statement, and
        // editorInput has parsed it by then.
        EditorRig e(editorInput(qPrintable(QStringLiteral(R"({"action":"on","level":%1})").arg(level))));
        QCOMPARE(e.levelText(), shown);
        QCOMPARE(e.level()->value(), slider);
        // Without a key the slider is left alone, and the checks below show that merely opening a
        // rule does not change its level.
        if (key)
            QTest::keyClick(e.level(), Qt::Key(key));
        QCOMPARE_JSON(e.at("level"), Json(after));
        QCOMPARE(e.levelText(), shownAfter);
        QCOMPARE(e.level()->valueText(), shownAfter);
    }

    void editorSliderStaysWhereMoved()
    {
        // 10% is level 25, which reads back as 9%: the slider stays at 10.
        EditorRig e(editorInput(nullptr));
        QTest::keyClick(e.level(), Qt::Key_Right);
        QTest::keyClick(e.level(), Qt::Key_Right);
        QCOMPARE_JSON(e.at("level"), Json(25));
        QCOMPARE(e.levelText(), QStringLiteral("9%"));
        QCOMPARE(e.level()->value(), 10.0);
        QTest::keyClick(e.level(), Qt::Key_Right);
        // The third step starts from 10 and reaches 15%: 38.1, stored as 38. Had the slider been
        // set back to the 9 of the label, the step would end at 14% and give 36.
        QCOMPARE_JSON(e.at("level"), Json(38));
    }

    void editorAlert()
    {
        EditorRig e(editorInput(R"({"action":"on","level":127,"fx":"strobe","color":[0,80,255]})"));
        e.dd("action")->choose(QStringLiteral("alert"));
        // Choosing an alert drops the stored 127, because an alert has no level.
        QCOMPARE_JSON(e.at("level"), Json(0));
        QVERIFY(!e.rowShown("levelRow"));
        QVERIFY(e.rowShown("colorRow"));
        // A pattern the editor lacks shows Fast and stays until one is picked.
        QCOMPARE(e.shows("fx"), en("r_alFx_fast"));
        QCOMPARE_JSON(e.at("fx"), Json("strobe"));
        QStringList borders;
        QList<bool> checked;
        for (QAbstractButton* dot : shownChildren<QAbstractButton>(e.editor, QStringLiteral("alertColor"))) {
            borders << dot->property("border").toString();
            checked << dot->isChecked(); // what a screen reader tells of the choice
        }
        // A border of 3 marks the chosen dot. The fifth is the rule's own colour, [0,80,255], and
        // exactly one dot is marked and checked.
        QCOMPARE(borders, (QStringList{"1", "1", "1", "1", "3", "1", "1"}));
        QCOMPARE(checked, (QList<bool>{false, false, false, false, true, false, false}));
        shownChildren<QAbstractButton>(e.editor, QStringLiteral("alertColor"))[1]->click();
        QCOMPARE_JSON(e.at("color"), parsed("[255,120,0]"));
        // The dots are looked up again for each check, so none rests on a pointer from before the
        // click.
        QCOMPARE(shownChildren<QAbstractButton>(e.editor, QStringLiteral("alertColor"))[1]->property("border").toInt(),
                 3);
        QVERIFY(shownChildren<QAbstractButton>(e.editor, QStringLiteral("alertColor"))[1]->isChecked());
        QVERIFY(!shownChildren<QAbstractButton>(e.editor, QStringLiteral("alertColor"))[4]->isChecked());
        QCOMPARE(e.shows("alertFor"), en("r_alForever"));
        // The rule has no ack key, and the default is on, so the first click turns it off. Report
        // starts off, so its click turns it on.
        QVERIFY(shownChild<ui::Switch>(e.editor, QStringLiteral("ack"))->isChecked());
        shownChild<ui::Switch>(e.editor, QStringLiteral("ack"))->click();
        QCOMPARE_JSON(e.at("ack"), Json(false));
        QVERIFY(e.rowShown("reportRow"));
        shownChild<ui::Switch>(e.editor, QStringLiteral("report"))->click();
        QCOMPARE_JSON(e.at("report"), Json(true));
        e.dd("fx")->choose(QStringLiteral("breathe"));
        QCOMPARE_JSON(e.at("fx"), Json("breathe"));

        // Back to on: as before until the slider moves.
        e.dd("action")->choose(QStringLiteral("on"));
        QCOMPARE(e.levelText(), en("r_keep"));
        QCOMPARE(e.level()->value(), 0.0);
        // Only a report has no report switch.
        e.dd("action")->choose(QStringLiteral("report"));
        QVERIFY(!e.rowShown("reportRow"));
    }

    void editorHours()
    {
        EditorRig door(editorInput(R"({"cond":"hours","from":19,"to":6})", "door"));
        QCOMPARE(door.shows("from"), QStringLiteral("19:00"));
        QCOMPARE(door.shows("to"), QStringLiteral("06:00"));
        QCOMPARE(door.dd("from")->count(), 24);
        // The entries are chosen by the plain hour, while their labels are padded to the form
        // 06:00.
        door.dd("to")->choose(QStringLiteral("23"));
        QCOMPARE_JSON(door.at("to"), Json(23));

        EditorRig fresh(editorInput(nullptr, "door"));
        QVERIFY(!fresh.rowShown("hoursRow"));
        fresh.dd("cond")->choose(QStringLiteral("hours"));
        // The default hours were in the rule all along; choosing the condition only brings their
        // row into view.
        QCOMPARE(fresh.shows("from"), QStringLiteral("18:00"));
        QCOMPARE(fresh.shows("to"), QStringLiteral("07:00"));
    }

    void editorScenes()
    {
        EditorRig none(editorInput(nullptr));
        none.dd("action")->choose(QStringLiteral("scene"));
        // With no scenes there is nothing to choose from, so the row stays hidden although the
        // action is "scene", and the id stays 0.
        QVERIFY(!none.rowShown("sceneRow"));
        QCOMPARE_JSON(none.at("scene"), Json(0));

        EditorRig some(editorInput(R"({"action":"scene","scene":9})", "motion", true,
                                   R"([{"id":4,"name":"Relax"},{"id":7,"name":"Read"},{"id":4,"name":"Again"}])"));
        QVERIFY(some.rowShown("sceneRow"));
        // A scene the list lacks shows the first, and stays.
        QCOMPARE(some.shows("scene"), QStringLiteral("Relax"));
        // Three entries, but id 4 comes twice. The second is dropped and the first name, Relax,
        // stands.
        QCOMPARE(some.dd("scene")->count(), 2);
        QCOMPARE_JSON(some.at("scene"), Json(9));
        some.dd("scene")->choose(QStringLiteral("7"));
        QCOMPARE_JSON(some.at("scene"), Json(7));
    }

    void editorWallSwitch()
    {
        EditorRig e(editorInput(R"({"trigger":"inactive","action":"toggle"})", "switch"));
        QCOMPARE(e.editor->triggers(), QStringList{"active"});
        QCOMPARE(e.shows("trigger"), en("r_e_switch_active"));
        // A wall switch offers one trigger only, so the dropdown shows "active" while the rule
        // still holds "inactive". Opening the editor does not rewrite it; picking the entry, even
        // though it is the one shown, does.
        QCOMPARE_JSON(e.at("trigger"), Json("inactive"));
        e.dd("trigger")->choose(QStringLiteral("active"));
        QCOMPARE_JSON(e.at("trigger"), Json("active"));
    }

    void editorStairs()
    {
        RuleEditorInput in = editorInput(nullptr, "motion", false);
        in.stairs = true;
        EditorRig flagged(in);
        // The stairs action is offered at the end of the list, and only because the flag is set:
        // the new motion rule above, without it, has the same list minus this entry.
        QCOMPARE(flagged.editor->actions(), (QStringList{"on", "off", "toggle", "scene", "stairs"}));
        // A stairs rule keeps its action on a light without the effect.
        EditorRig stored(editorInput(R"({"action":"stairs"})", "motion", false));
        QCOMPARE(stored.shows("action"), en("r_a_stairs"));
    }

    void editorDismissed()
    {
        RulesRig v;
        v.showRules(kRules);
        v.find<ui::Chip>("r_add")->click();
        QTRY_VERIFY(v.dialog());
        // A click on the scrim, outside the dialog.
        QTest::mouseClick(v.dialog(), Qt::LeftButton, {}, QPoint(2, 2));
        QTRY_VERIFY(!v.dialog());
        QTest::qWait(50);
        // Closing by the scrim counts as a cancel: nothing is sent and no reload is asked for.
        QCOMPARE(v.posts().size(), 0);
        QCOMPARE(v.changes, 0);
    }

    // ----- pictures -----

    void pictures_data() { pictures::schemes(); }
    void pictures()
    {
        QFETCH(bool, dark);
        pictures::useScheme(dark);
        // Without the font the icons could not be drawn as they should be, so the pictures are
        // skipped rather than taken.
        if (!ui::Icons::available())
            QSKIP("the Material icon font is not installed");
        {
            RulesRig v;
            QWidget* card = v.showRules(
                R"({"input":{"type":"motion","gpio":4,"active":true},"actions":["alert"],"rules":[)"
                R"({"id":1,"trigger":"active","cond":"dark","action":"on","level":127,"off_min":2},)"
                R"({"id":2,"enabled":false,"trigger":"inactive","action":"off"},)"
                R"({"id":3,"trigger":"active","cond":"hours","from":19,"to":7,"action":"alert","color":[160,0,255],"fx":"blink","ack":true,"report":true}]})",
                true);
            // Runs the event loop so that pending layout and paint work is done before the picture
            // is taken.
            QTest::qWait(30);
            pictures::save(card, pictures::inScheme(QStringLiteral("rules-card")));
        }
        const std::pair<const char*, const char*> editors[] = {
            {"on", R"({"id":1,"trigger":"active","cond":"hours","action":"on","level":127,"off_min":2})"},
            {"alert", R"({"id":3,"trigger":"active","action":"alert","color":[160,0,255],"fx":"blink","report":true})"},
        };
        for (const auto& [name, rule] : editors) {
            // Each editor gets a rig of its own, with a door as input and alerts offered, to match
            // the input handed to editRule.
            RulesRig v;
            v.showRules(R"({"input":{"type":"door","gpio":4},"actions":["alert"],"rules":[]})");
            auto in = editorInput(rule, "door", true);
            // The result stays in scope until the dialog has closed, and it is destroyed before
            // the rig, which was made first.
            auto editing = editRule(v.page, in);
            QTRY_VERIFY(v.dialog());
            QTest::qWait(30);
            pictures::save(v.dialog()->panel(), pictures::inScheme(QStringLiteral("rule-editor-") + name));
            // The dialog is closed and seen to be gone before the rig and its page are torn down.
            v.dialog()->dismiss();
            QTRY_VERIFY(!v.dialog());
        }
    }
};

// Creates the application object that the widgets need and runs the slots. The class has Q_OBJECT
// in a .cpp file, so its generated code must be included below, after the class.
QTEST_MAIN(TestRulesCard)
#include "tst_rules_card.moc"
