// The scenes card and its playlist against a fixture controller: scene
// icons, dwell labels, what the card and the playlist row show, the requests
// that applying, saving, starting, stopping and storing send (and when they
// send nothing), the playlist editor's rules (at most eight, the scene
// list's order, the dwell it opens at), and pictures of the card and the
// editor in the light and the dark scheme.

#include "app/control/playlist_editor.h"
#include "app/control/scenes_card.h"
#include "app/ui/check_box.h"
#include "app/ui/dropdown.h"
#include "app/ui/switch.h"
#include "app/ui/text_field.h"
#include "tests/control/extras_card_rig.h"

#include <QAccessible>
#include <QLineEdit>
#include <QTest>

using namespace lumavex;
using namespace lumavex::test;

namespace {

// The ids leave gaps on purpose of the rows below: 1, 3, 4 and 7 differ from the places 0 to 3, so
// code that took an id for a list position would pick the wrong scene. Id 3 is "Movie night", the
// second entry, and ids 2 and 9 belong to no scene.
const char* const kScenes = R"([{"id":1,"name":"Reading"},{"id":3,"name":"Movie night"},{"id":4,"name":"Dinner"},)"
                            R"({"id":7,"name":"Party"}])";

// Reads the name label inside each shown tile, so the result tells both which tiles there are and
// their order from left to right in the child list.
QStringList tileNames(const QWidget* card)
{
    QStringList out;
    for (auto* tile : shownChildren<QWidget>(card, QStringLiteral("sceneTile")))
        out << shownChild<ui::Label>(tile, QStringLiteral("sceneName"))->text();
    return out;
}

// The editor's boxes as "name:ticked".
QStringList boxes(const ui::Modal* editor)
{
    // Name and tick are joined into one string so that a single list comparison checks the order,
    // the names and the ticks, and a mismatch prints readably.
    QStringList out;
    for (auto* b : editor->findChildren<ui::CheckBox*>(QStringLiteral("playlistScene")))
        out << b->text() + (b->isChecked() ? ":1" : ":0");
    return out;
}

// Finds a box by its text; the first match wins, so the scene names in an editor row must differ.
// An unknown name gives null, and editor() passes the result straight to a click, so names in the
// "clicks" column must match a scene exactly.
ui::CheckBox* box(const ui::Modal* editor, const QString& name)
{
    for (auto* b : editor->findChildren<ui::CheckBox*>(QStringLiteral("playlistScene")))
        if (b->text() == name)
            return b;
    return nullptr;
}

} // namespace

// Qt Test runs each slot once per row of its _data partner. Every slot that shows a card builds
// its own ExtrasCardRig, so the requests, the reload count and the held playlist start afresh for
// each row.
class TestScenesCard : public QObject {
    Q_OBJECT

private slots:
    // Runs once before all other slots. The expected texts are literal English, such as "4 min"
    // and "Start", so the default locale is fixed here instead of being taken from the machine.
    void initTestCase() { QLocale::setDefault(QLocale(QStringLiteral("en_US"))); }

    void icons_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("icon");
        QTest::newRow("reading") << "Reading corner"
                                 << "menu_book";
        // This name holds a word for a film and one for the night; the film icon must win, so the
        // order in which the words are tried matters.
        QTest::newRow("film before bedtime") << "movie night"
                                             << "movie";
        QTest::newRow("upper case") << "TV"
                                    << "movie";
        // Lowering the case has to work beyond ASCII: the capital Î must match its small form for
        // the restaurant icon to be found.
        QTest::newRow("accented, upper case") << "DÎNER"
                                              << "restaurant";
        QTest::newRow("Chinese") << "晚安"
                                 << "bedtime";
        QTest::newRow("Japanese") << "パーティー"
                                  << "celebration";
        QTest::newRow("Korean") << "업무"
                                << "work";
        // Part of a longer word is enough: "Relaxing" gets the icon for relax.
        QTest::newRow("relax") << "Relaxing"
                               << "spa";
        QTest::newRow("morning") << "Good morning"
                                 << "wb_twilight";
        // A name that matches no word and an empty name share the same fallback icon.
        QTest::newRow("none") << "Blue"
                              << "auto_awesome";
        QTest::newRow("empty") << ""
                               << "auto_awesome";
    }
    void icons()
    {
        QFETCH(QString, name);
        QFETCH(QString, icon);
        QCOMPARE(_sceneIcon(name), icon);
    }

    void dwell_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("label");
        QTest::newRow("10") << 10 << "10 s";
        // 59 and 60 sit on both sides of the change from seconds to minutes.
        QTest::newRow("59") << 59 << "59 s";
        QTest::newRow("60") << 60 << "1 min";
        // Whole minutes only: 299 / 60 is 4 with 59 left over, and the rest is dropped, not
        // rounded to 5.
        QTest::newRow("299 rounds down") << 299 << "4 min";
        QTest::newRow("1800") << 1800 << "30 min";
        QTest::newRow("3600") << 3600 << "1 h";
        // From 3600 on the unit is hours, again cut to whole ones: 5400 / 3600 is 1.5 and shows as
        // "1 h", not as "90 min".
        QTest::newRow("5400 rounds down") << 5400 << "1 h";
    }
    void dwell()
    {
        QFETCH(int, seconds);
        QFETCH(QString, label);
        QCOMPARE(_plTime(nullptr, seconds), label);
    }

    void startingDwell_data()
    {
        QTest::addColumn<QByteArray>("secs"); // "" for missing
        QTest::addColumn<int>("dwell");
        QTest::newRow("missing") << QByteArray() << 60;
        QTest::newRow("empty") << QByteArray("[]") << 60;
        // A stored time that the editor does not offer falls back to 60, not to the nearest
        // choice.
        QTest::newRow("45 is no choice") << QByteArray("[45,45]") << 60;
        // The first entry decides for the whole playlist: 1800 is taken and the 10 after it is
        // ignored, although 10 is a valid choice by itself.
        QTest::newRow("1800") << QByteArray("[1800,10]") << 1800;
        QTest::newRow("10") << QByteArray("[10]") << 10;
        // A number held as text is not converted; it counts as no valid time and gives 60.
        QTest::newRow("not a number") << QByteArray(R"(["30"])") << 60;
    }
    void startingDwell()
    {
        QFETCH(QByteArray, secs);
        QFETCH(int, dwell);
        // Empty bytes stand for no list at all, a null pointer, which is a different case from the
        // "[]" row. The local keeps the parsed list alive while playlistDwell works on the bare
        // pointer.
        const JsonPtr list = secs.isEmpty() ? nullptr : answerOf(secs.constData());
        QCOMPARE(playlistDwell(list.get()), dwell);
    }

    void views_data()
    {
        QTest::addColumn<QByteArray>("scenes"); // "" for no answer
        QTest::addColumn<QByteArray>("playlist"); // "" for no answer
        QTest::addColumn<int>("current"); // -1: none
        QTest::addColumn<QStringList>("tiles");
        QTest::addColumn<QString>("highlighted");
        QTest::addColumn<QString>("row"); // the names line, "" for no row
        QTest::addColumn<QString>("run"); // "text:enabled"
        // Without a scenes answer there is no card, even though a playlist is present. views()
        // returns right after checking that, so the remaining columns of this row are not read.
        QTest::newRow("no scenes feature")
            << QByteArray() << QByteArray(R"({"scenes":[1]})") << -1 << QStringList() << ""
            << ""
            << "";
        // An empty list still gives a card, unlike a missing one, but the playlist row stays away
        // as there is nothing to play.
        QTest::newRow("no scenes: only the add tile, no row")
            << QByteArray("[]") << QByteArray(R"({"scenes":[]})") << -1 << QStringList() << ""
            << ""
            << "";
        // The current scene is given by id: 3 highlights "Movie night", which is second in the
        // list.
        QTest::newRow("no playlist feature")
            << QByteArray(kScenes) << QByteArray() << 3 << QStringList{"Reading", "Movie night", "Dinner", "Party"}
            << "Movie night"
            << ""
            << "";
        // The names follow the stored order, so 7 comes before 1, and id 9, which has no scene, is
        // left out. The current id 2 matches no scene either, so no tile is highlighted.
        QTest::newRow("playlist in playing order")
            << QByteArray(kScenes) << QByteArray(R"({"running":false,"scenes":[7,1,9],"secs":[60,60,60]})") << 2
            << QStringList{"Reading", "Movie night", "Dinner", "Party"} << ""
            << "Party \u2192 Reading"
            << "Start:1";
        QTest::newRow("running") << QByteArray(kScenes) << QByteArray(R"({"running":true,"scenes":[4]})") << -1
                                 << QStringList{"Reading", "Movie night", "Dinner", "Party"} << ""
                                 << "Dinner"
                                 << "Stop:1";
        // The names line and the button look at different things: no id resolves to a name, so the
        // line says there is none, but the stored list has two entries, so Start stays enabled.
        QTest::newRow("ids of no scene: none shown, still startable")
            << QByteArray(kScenes) << QByteArray(R"({"scenes":[20,21]})") << -1
            << QStringList{"Reading", "Movie night", "Dinner", "Party"} << "" << en("plNone") << "Start:1";
        // A "running" that is not a boolean counts as stopped, and a missing "scenes" counts as
        // empty. Stopped and empty together are the case that disables the button.
        QTest::newRow("empty and stopped: nothing to start")
            << QByteArray(kScenes) << QByteArray(R"({"running":"yes"})") << -1
            << QStringList{"Reading", "Movie night", "Dinner", "Party"} << "" << en("plNone") << "Start:0";
        // Stop must not depend on the list: a running playlist can be stopped even when it holds
        // no scenes.
        QTest::newRow("empty but running: can stop")
            << QByteArray(kScenes) << QByteArray(R"({"running":true,"scenes":[]})") << -1
            << QStringList{"Reading", "Movie night", "Dinner", "Party"} << "" << en("plNone") << "Stop:1";
        // A name with markup is shown letter by letter, a number is shown as its digits, and a
        // missing name gives an empty label while its tile remains.
        QTest::newRow("names as text") << QByteArray(R"([{"id":1,"name":"<i>Nap</i>"},{"id":2,"name":42},{"id":3}])")
                                       << QByteArray() << -1 << QStringList{"<i>Nap</i>", "42", ""} << ""
                                       << ""
                                       << "";
    }
    void views()
    {
        QFETCH(QByteArray, scenes);
        QFETCH(QByteArray, playlist);
        QFETCH(int, current);
        QFETCH(QStringList, tiles);
        QFETCH(QString, highlighted);
        QFETCH(QString, row);
        QFETCH(QString, run);
        ExtrasCardRig rig;
        // Empty bytes become a null pointer, meaning no answer, while "[]" is parsed into an empty
        // list; the first two rows rely on that difference.
        rig.extras.scenes = scenes.isEmpty() ? nullptr : answerOf(scenes.constData());
        rig.extras.playlist = playlist.isEmpty() ? nullptr : answerOf(playlist.constData());
        const std::optional<int> scene = current < 0 ? std::nullopt : std::optional<int>(current);
        QWidget* card = rig.show([scene](const ControlCardInput& in) { return scenesCard(in, scene); });
        // The card is null exactly when the scenes answer is missing. The return below then ends
        // the row, as there is nothing left to look at.
        QCOMPARE(card != nullptr, !scenes.isEmpty());
        if (!card)
            return;
        QCOMPARE(tileNames(card), tiles);
        // Qt tooltips detect rich text by themselves, so a tag taken over raw from the scene name
        // would be drawn as formatting.
        for (auto* tile : shownChildren<QWidget>(card, QStringLiteral("sceneTile")))
            QVERIFY2(!tile->toolTip().contains(QStringLiteral("<i>")), qPrintable(tile->toolTip())); // plain text
        // Collects every highlighted tile instead of stopping at the first, so a second highlight
        // would give "A,B" and fail. Reading the accessible name also checks that it equals the
        // scene's name.
        QStringList current_;
        for (auto* tile : shownChildren<QWidget>(card, QStringLiteral("sceneTile")))
            if (tile->property("current").toBool())
                current_ << tile->accessibleName();
        QCOMPARE(current_.join(','), highlighted);
        // A label left on automatic format would guess from the text whether it is rich; the
        // format has to be set to plain for names such as the one in the last row.
        for (auto* name : shownChildren<ui::Label>(card, QStringLiteral("sceneName")))
            QCOMPARE(name->textFormat(), Qt::PlainText);
        // The tile for saving a new scene belongs to every card, the one with an empty list
        // included.
        QVERIFY(rig.find("saveScene"));
        QCOMPARE(rig.find("playlistRow") != nullptr, !row.isEmpty());
        if (row.isEmpty())
            return;
        QCOMPARE(rig.text("playlistNames"), row);
        // Text and enabled state are compared as one string in the form of the "run" column, such
        // as "Start:0".
        auto* b = rig.find<ui::Button>("playlistRun");
        QCOMPARE(b->text() + (b->isEnabled() ? ":1" : ":0"), run);
        QCOMPARE(rig.find<QWidget>("playlistEdit")->toolTip(), en("plEdit"));
    }

    // A tap applies the scene by its integer id; a scene whose id is not an
    // integer sends nothing.
    void apply_data()
    {
        QTest::addColumn<QByteArray>("scenes");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("integer id") << QByteArray(R"([{"id":3,"name":"Movie"}])")
                                    << QStringList{"POST /api/scenes?apply=3"};
        // Put into the address as it stands, this id would add a second query parameter, so text
        // is refused even though it begins with a valid number.
        QTest::newRow("text id") << QByteArray(R"([{"id":"3&x=1","name":"Movie"}])") << QStringList();
        // A real number is not cut to 3, which could apply a different scene from the one tapped.
        QTest::newRow("real id") << QByteArray(R"([{"id":3.5,"name":"Movie"}])") << QStringList();
    }
    void apply()
    {
        QFETCH(QByteArray, scenes);
        QFETCH(QStringList, sent);
        ExtrasCardRig rig;
        rig.controller.on("POST", "/api/scenes", FixtureReply::json(R"({"ok":true})"));
        rig.extras.scenes = answerOf(scenes.constData());
        QVERIFY(rig.show([](const ControlCardInput& in) { return scenesCard(in, std::nullopt); }));
        QTest::mouseClick(rig.find("sceneTile"), Qt::LeftButton);
        // The flag tells the rig whether this row expects a request; rows with an empty "sent"
        // pass false.
        QVERIFY(rig.settle(!sent.isEmpty()));
        QCOMPARE(rig.sent("/api/scenes"), sent);
        // One reload for each request: the list holds one entry or none, so a refused tap must not
        // reload the page either.
        QCOMPARE(rig.reloads, int(sent.size()));
    }

    // The name dialog: trimmed, at most 23 characters; a blank name or a
    // cancelled dialog sends nothing.
    void save_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("add"); // Add, else Cancel
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("trimmed") << "  Movie  " << true
                                 << QStringList{R"(POST /api/scenes {"save":-1,"name":"Movie"})"};
        // The cut is by characters, not words: "Saturday evening with " is 22 long, so one letter
        // of "friends" still fits.
        QTest::newRow("cut at 23") << "Saturday evening with friends" << true
                                   << QStringList{R"(POST /api/scenes {"save":-1,"name":"Saturday evening with f"})"};
        QTest::newRow("blanks") << "   " << true << QStringList();
        QTest::newRow("cancelled") << "Movie" << false << QStringList();
    }
    void save()
    {
        QFETCH(QString, typed);
        QFETCH(bool, add);
        QFETCH(QStringList, sent);
        ExtrasCardRig rig;
        rig.controller.on("POST", "/api/scenes", FixtureReply::json(R"({"ok":true})"));
        rig.extras.scenes = answerOf(kScenes);
        QVERIFY(rig.show([](const ControlCardInput& in) { return scenesCard(in, std::nullopt); }));
        QTest::mouseClick(rig.find("saveScene"), Qt::LeftButton);
        QVERIFY(rig.waitDialog());
        auto* field = rig.dialog()->findChild<ui::TextField*>();
        QVERIFY(field);
        // The dialog has to place the focus in the name field by itself; the check repeats because
        // that may happen only after the dialog has appeared.
        QTRY_VERIFY(field->edit()->hasFocus());
        // The limit sits in the line edit itself, so typing stops taking characters after the
        // 23rd, and that is how the long name in the data gets cut.
        QCOMPARE(field->edit()->maxLength(), 23);
        // The field's accessible name is asked for through the interface a screen reader would
        // use, and it must be the translated label.
        QAccessibleInterface* named = QAccessible::queryAccessibleInterface(field->edit());
        QVERIFY(named);
        QCOMPARE(named->text(QAccessible::Name), en("sceneName"));
        QTest::keyClicks(field->edit(), typed);
        QTest::mouseClick(rig.dialogButton(en(add ? "add" : "cancel")), Qt::LeftButton);
        QVERIFY(rig.settle(!sent.isEmpty()));
        QCOMPARE(rig.sent("/api/scenes"), sent);
        // Blank and cancelled rows expect an empty list, so this also checks that they cause no
        // reload.
        QCOMPARE(rig.reloads, int(sent.size()));
    }

    // Start and stop: the answer map replaces the held playlist; a failed
    // post leaves it. The page reloads either way.
    void run_data()
    {
        QTest::addColumn<QByteArray>("playlist");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QByteArray>("held");
        QTest::newRow("start") << QByteArray(R"({"running":false,"scenes":[1]})") << 200
                               << R"(POST /api/playlist {"run":true})"
                               << QByteArray(R"({"running":true,"scenes":[1]})");
        // The fixture answers "running":true to every post, so the held playlist is running even
        // after a stop. The card must take over what the controller answered, not what it asked
        // for.
        QTest::newRow("stop") << QByteArray(R"({"running":true,"scenes":[1]})") << 200
                              << R"(POST /api/playlist {"run":false})"
                              << QByteArray(R"({"running":true,"scenes":[1]})");
        // The failed reply carries the same body with "running":true as the good one; the status
        // alone must keep it from replacing the held playlist.
        QTest::newRow("failed") << QByteArray(R"({"running":false,"scenes":[1]})") << 500
                                << R"(POST /api/playlist {"run":true})"
                                << QByteArray(R"({"running":false,"scenes":[1]})");
    }
    void run()
    {
        QFETCH(QByteArray, playlist);
        QFETCH(int, status);
        QFETCH(QString, sent);
        QFETCH(QByteArray, held);
        ExtrasCardRig rig;
        rig.controller.on("POST", "/api/playlist", FixtureReply::json(R"({"running":true,"scenes":[1]})", status));
        rig.extras.scenes = answerOf(kScenes);
        rig.extras.playlist = answerOf(playlist.constData());
        QVERIFY(rig.show([](const ControlCardInput& in) { return scenesCard(in, std::nullopt); }));
        QTest::mouseClick(rig.find("playlistRun"), Qt::LeftButton);
        QVERIFY(rig.waitReloads(1));
        QCOMPARE(rig.sent("/api/playlist"), QStringList{sent});
        // Both sides pass through the same dump, so spacing in the literals of the data cannot
        // make them differ.
        QCOMPARE(qstr(json::dump(*rig.extras.playlist)), qstr(json::dump(*answerOf(held.constData()))));
    }

    // The editor: what it opens with, ticks in any order stored in the scene
    // list's order, at most eight ids (stored ids of no scene count too and
    // are dropped on saving), the dwell once per scene.
    void editor_data()
    {
        QTest::addColumn<QByteArray>("scenes");
        QTest::addColumn<QByteArray>("playlist");
        QTest::addColumn<QStringList>("opened"); // the boxes when it opens
        QTest::addColumn<QString>("dwellAtOpen");
        QTest::addColumn<QStringList>("clicks"); // boxes by name, then "dwell:N", "shuffle"
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QByteArray>("body"); // "" for Cancel

        // Nine scenes, one more than the playlist may hold, so that the limit can be reached by
        // ticking alone.
        const QByteArray nine = R"([{"id":1,"name":"A"},{"id":2,"name":"B"},{"id":3,"name":"C"},{"id":4,"name":"D"},)"
                                R"({"id":5,"name":"E"},{"id":6,"name":"F"},{"id":7,"name":"G"},{"id":8,"name":"H"},)"
                                R"({"id":9,"name":"I"}])";
        // Ticked as 7, 1, 4 but sent as 1, 4, 7, the order of the scene list. The one chosen dwell
        // is repeated for each scene, here three times 300. The stored playlist has no "shuffle",
        // so the switch opens off and one click sends true.
        QTest::newRow("ticked in another order")
            << QByteArray(kScenes) << QByteArray(R"({"scenes":[],"secs":[]})")
            << QStringList{"Reading:0", "Movie night:0", "Dinner:0", "Party:0"} << "60"
            << QStringList{"Party", "Reading", "Dinner", "dwell:300", "shuffle"}
            << QStringList{"Reading:1", "Movie night:0", "Dinner:1", "Party:1"}
            << QByteArray(R"({"scenes":[1,4,7],"secs":[300,300,300],"shuffle":true})");
        // No clicks at all: opening and saving is enough to turn the stored 7, 3 into 3, 7, while
        // the dwell and the shuffle setting are carried over.
        QTest::newRow("stored order is kept to the list's")
            << QByteArray(kScenes) << QByteArray(R"({"scenes":[7,3],"secs":[1800,1800],"shuffle":true})")
            << QStringList{"Reading:0", "Movie night:1", "Dinner:0", "Party:1"} << "1800" << QStringList()
            << QStringList{"Reading:0", "Movie night:1", "Dinner:0", "Party:1"}
            << QByteArray(R"({"scenes":[3,7],"secs":[1800,1800],"shuffle":true})");
        // An empty playlist can be saved; "secs" has one entry per scene and so becomes empty as
        // well.
        QTest::newRow("stored 45 s opens at 60 s; untick all")
            << QByteArray(kScenes) << QByteArray(R"({"scenes":[1],"secs":[45]})")
            << QStringList{"Reading:1", "Movie night:0", "Dinner:0", "Party:0"} << "60" << QStringList{"Reading"}
            << QStringList{"Reading:0", "Movie night:0", "Dinner:0", "Party:0"}
            << QByteArray(R"({"scenes":[],"secs":[],"shuffle":false})");
        QTest::newRow("a ninth tick leaves the box empty")
            << nine << QByteArray(R"({"scenes":[]})")
            << QStringList{"A:0", "B:0", "C:0", "D:0", "E:0", "F:0", "G:0", "H:0", "I:0"} << "60"
            << QStringList{"I", "H", "G", "F", "E", "D", "C", "B", "A"}
            << QStringList{"A:0", "B:1", "C:1", "D:1", "E:1", "F:1", "G:1", "H:1", "I:1"}
            << QByteArray(R"({"scenes":[2,3,4,5,6,7,8,9],"secs":[60,60,60,60,60,60,60,60],"shuffle":false})");
        // Eight ids are stored, 11 to 17 and 1, so the list is full although just one box is
        // ticked, and the click on Party is refused. Saving writes the ticked scenes alone, which
        // leaves id 1.
        QTest::newRow("stored ids of no scene count against the limit, then drop")
            << QByteArray(kScenes) << QByteArray(R"({"scenes":[11,12,13,14,15,16,17,1]})")
            << QStringList{"Reading:1", "Movie night:0", "Dinner:0", "Party:0"} << "60" << QStringList{"Party"}
            << QStringList{"Reading:1", "Movie night:0", "Dinner:0", "Party:0"}
            << QByteArray(R"({"scenes":[1],"secs":[60],"shuffle":false})");
        // The tick shows in the open editor but must go nowhere: the empty body makes editor()
        // press Cancel and expect no request.
        QTest::newRow("cancelled") << QByteArray(kScenes) << QByteArray(R"({"scenes":[1]})")
                                   << QStringList{"Reading:1", "Movie night:0", "Dinner:0", "Party:0"} << "60"
                                   << QStringList{"Party"}
                                   << QStringList{"Reading:1", "Movie night:0", "Dinner:0", "Party:1"} << QByteArray();
    }
    void editor()
    {
        QFETCH(QByteArray, scenes);
        QFETCH(QByteArray, playlist);
        QFETCH(QStringList, opened);
        QFETCH(QString, dwellAtOpen);
        QFETCH(QStringList, clicks);
        QFETCH(QStringList, after);
        QFETCH(QByteArray, body);
        ExtrasCardRig rig;
        rig.controller.on("POST", "/api/playlist", FixtureReply::json(R"({"running":false,"scenes":[4]})"));
        rig.extras.scenes = answerOf(scenes.constData());
        rig.extras.playlist = answerOf(playlist.constData());
        QVERIFY(rig.show([](const ControlCardInput& in) { return scenesCard(in, std::nullopt); }));
        QTest::mouseClick(rig.find("playlistEdit"), Qt::LeftButton);
        QVERIFY(rig.waitDialog());
        ui::Modal* editor = rig.dialog();
        QCOMPARE(boxes(editor), opened);
        auto* dwell = editor->findChild<ui::Dropdown*>(QStringLiteral("playlistDwell"));
        QCOMPARE(dwell->currentKey(), dwellAtOpen);
        // The number of choices stays the same in every row, so a stored time outside the choices,
        // such as 45, is not added to the list as an extra entry.
        QCOMPARE(dwell->count(), 7);
        // Plays the row's steps in order. "dwell:300" passes on what follows the six letters of
        // the prefix, "300", as the key; anything but a dwell or "shuffle" is taken as the name of
        // a scene's box.
        for (const QString& click : clicks) {
            if (click.startsWith(QLatin1String("dwell:")))
                dwell->choose(click.mid(6));
            else if (click == QLatin1String("shuffle"))
                QTest::mouseClick(editor->findChild<ui::Switch*>(QStringLiteral("playlistShuffle")), Qt::LeftButton);
            else
                QTest::mouseClick(box(editor, click), Qt::LeftButton);
        }
        QCOMPARE(boxes(editor), after);
        QTest::mouseClick(rig.dialogButton(en(body.isEmpty() ? "cancel" : "fxSave")), Qt::LeftButton);
        if (body.isEmpty()) {
            QTRY_VERIFY(!rig.dialog());
            // A request that must not come cannot be waited for, so a late one gets a moment to
            // arrive before the check that none did.
            QTest::qWait(100);
            // Looks at all requests the controller received, not just those to the playlist
            // address.
            QVERIFY(rig.controller.requests().isEmpty());
            QCOMPARE(rig.reloads, 0);
            return;
        }
        QVERIFY(rig.waitReloads(1));
        QCOMPARE(rig.sent("/api/playlist"), QStringList{"POST /api/playlist " + QString::fromUtf8(body)});
        // The answer's single id 4 differs from every list the rows send, so this can hold only if
        // the held playlist was replaced by the answer and not by the saved selection.
        QCOMPARE(qstr(json::dump(*rig.extras.playlist)), QStringLiteral(R"({"running":false,"scenes":[4]})"));
    }

    // Supplies the rows with the "dark" flag that picture() fetches, so both pictures are made
    // once per scheme.
    void picture_data() { pictures::schemes(); }
    void picture()
    {
        QFETCH(bool, dark);
        // The scheme is set before the rig exists, so the card and the editor are built under it
        // from the start.
        pictures::useScheme(dark);
        ExtrasCardRig rig;
        // One name is much longer than the others, so the picture shows how a tile copes with text
        // that may not fit.
        rig.extras.scenes = answerOf(
            R"([{"id":1,"name":"Reading"},{"id":3,"name":"Movie night"},{"id":4,"name":"Dinner with the whole family"},)"
            R"({"id":7,"name":"Party"},{"id":8,"name":"Morning"}])");
        // The order 8, 1, 3 differs from the scene list's, so the card's picture shows the names
        // in playing order with the playlist running, and id 3 is also the highlighted tile.
        rig.extras.playlist = answerOf(R"({"running":true,"scenes":[8,1,3],"secs":[300,300,300]})");
        QVERIFY(rig.show([](const ControlCardInput& in) { return scenesCard(in, 3); }));
        QVERIFY(rig.savePicture(QStringLiteral("scenes-card")));

        QTest::mouseClick(rig.find("playlistEdit"), Qt::LeftButton);
        QVERIFY(rig.waitDialog());
        QTest::qWait(400); // the dialog's opening motion
        // Saves the rig's navigation widget with the editor open in it, not the dialog alone.
        QVERIFY(pictures::save(&rig.nav, pictures::inScheme(QStringLiteral("playlist-editor"))));
        // The editor is closed and its end awaited, so it is gone before the rig is destroyed at
        // the end of the slot.
        rig.dialog()->dismiss();
        QTRY_VERIFY(!rig.dialog());
    }
};

QTEST_MAIN(TestScenesCard)
#include "tst_scenes_card.moc"
