// The home screen's places and rooms as the user meets them: the place title,
// the room sections with their headers, switches and menus, the quick
// sheet's place and room chips, what survives a restart, and pictures of them
// in the light and the dark scheme (gallery/home-rooms-*.png). Switching a
// room goes to real HTTP fixture controllers on 127.0.0.1.

#include "app/core/cloud.h"
#include "app/home/home_room_views.h"
#include "app/home/home_screen.h"
#include "app/platform/settings_store.h"
#include "app/ui/button.h"
#include "app/ui/chip.h"
#include "app/ui/dialog.h"
#include "app/ui/haptics.h"
#include "app/ui/icon_button.h"
#include "app/ui/icons.h"
#include "app/ui/label.h"
#include "app/ui/menu.h"
#include "app/ui/modal.h"
#include "app/ui/navigator.h"
#include "app/ui/pressable.h"
#include "app/ui/switch.h"
#include "app/ui/text_field.h"
#include "app/ui/theme.h"
#include "tests/home/home_page_rig.h"
#include "tests/support/fake_cloud.h"
#include "tests/support/fake_controller.h"
#include "tests/support/pictures.h"

#include <QAction>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace lumavex;
using test::Home;
using test::placeWith;
namespace pictures = lumavex::test::pictures;
using namespace std::chrono_literals;

class TestHomeRooms : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QList<ui::haptics::Kind> felt;
    int runs = 0;

    QString freshFile() { return dir.filePath(QStringLiteral("settings-%1.json").arg(++runs)); }

private slots:
    void initTestCase()
    {
        ui::haptics::setObserver([this](ui::haptics::Kind k) { felt << k; });
    }
    void cleanupTestCase() { ui::haptics::setObserver(nullptr); }
    void init()
    {
        felt.clear();
        Places::steps.clear();
    }

    // Headers only when some light is in a real room; rooms in the place's
    // order, then the lights in no room; a switch while a state is known;
    // the menu for the rooms of an admin place.
    void sections_data()
    {
        QTest::addColumn<QStringList>("rooms");
        QTest::addColumn<QStringList>("placed");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QStringList>("headers");
        const QStringList rooms{"k=Kitchen", "h=Hall", "e=Empty"};
        QTest::newRow("a room and no room") << rooms << QStringList{"rv-aaaaaaaaaa01>k", "rv-aaaaaaaaaa02"} << "admin"
                                            << QStringList{"Kitchen 1 on menu", "Other lights 2 on"};
        QTest::newRow("no room only") << rooms << QStringList{"rv-aaaaaaaaaa01", "rv-aaaaaaaaaa02"} << "admin"
                                      << QStringList{};
        QTest::newRow("the place's order") << rooms << QStringList{"rv-aaaaaaaaaa01>h", "rv-aaaaaaaaaa02>k"} << "admin"
                                           << QStringList{"Kitchen 1 on menu", "Hall 1 on menu", "Other lights 1"};
        QTest::newRow("all offline: no switch") << rooms << QStringList{"rv-aaaaaaaaaa03>k"} << "admin"
                                                << QStringList{"Kitchen 1 menu", "Other lights 2 on"};
        QTest::newRow("a room gone: no room") << rooms << QStringList{"rv-aaaaaaaaaa01>gone", "rv-aaaaaaaaaa02>h"}
                                              << "admin" << QStringList{"Hall 1 on menu", "Other lights 2 on"};
        QTest::newRow("member place: no menu") << rooms << QStringList{"rv-aaaaaaaaaa01>k", "rv-aaaaaaaaaa02"}
                                               << "member" << QStringList{"Kitchen 1 on", "Other lights 2 on"};
    }
    void sections()
    {
        QFETCH(QStringList, rooms);
        QFETCH(QStringList, placed);
        QFETCH(QString, role);
        QFETCH(QStringList, headers);
        Home home(freshFile());
        home.add(QStringLiteral("rv-aaaaaaaaaa01"), QStringLiteral("Lamp"));
        home.add(QStringLiteral("rv-aaaaaaaaaa02"), QStringLiteral("Strip"));
        // Offline, and off when it was last seen: it gives no state.
        home.add(QStringLiteral("rv-aaaaaaaaaa03"), QStringLiteral("Fan"), false, false);
        home.places->places = {placeWith(QStringLiteral("p"), QStringLiteral("Home"), rooms, placed, role)};
        home.show();
        QCOMPARE(home.headers(), headers);
        // Every light is shown once.
        QCOMPARE(home.titles().size(), 3);
    }

    // A room switch sends one request per online light and none for an
    // offline one, shows the new state at once, then refreshes once.
    void roomSwitch()
    {
        test::FakeController a;
        a.identify(QStringLiteral("aa:aa:aa:aa:aa:11"), QStringLiteral("Lamp"));
        test::FakeController b;
        b.identify(QStringLiteral("aa:aa:aa:aa:aa:12"), QStringLiteral("Strip"));
        test::FakeController gone;
        gone.identify(QStringLiteral("aa:aa:aa:aa:aa:13"), QStringLiteral("Fan"));
        test::FakeController other;
        other.identify(QStringLiteral("aa:aa:aa:aa:aa:14"), QStringLiteral("Desk"));
        Home home(freshFile(), {a.host(), b.host(), gone.host(), other.host()});
        const auto online = [&](const QString& host) {
            const DevicePtr d = home.lights()._devices.value(host);
            return d && d->online;
        };
        QTRY_VERIFY(online(a.host()) && online(b.host()) && online(gone.host()) && online(other.host()));
        home.places->places = {placeWith(QStringLiteral("p"), QStringLiteral("Home"), {"k=Kitchen"},
                                         {"rv-aaaaaaaaaa11>k", "rv-aaaaaaaaaa12>k", "rv-aaaaaaaaaa13>k"})};
        gone.goAway();
        home.clock.advance(15s);
        QTRY_VERIFY(!online(gone.host()));
        home.show();
        RoomHeader* kitchen = home.header(QStringLiteral("Kitchen"));
        QVERIFY(kitchen);
        QCOMPARE(kitchen->roomSwitch()->accessibleName(), QStringLiteral("Kitchen · Power"));
        QCOMPARE(kitchen->menuButton()->accessibleName(), QStringLiteral("Kitchen · Room"));
        QCOMPARE(kitchen->menuButton()->toolTip(), QStringLiteral("Room"));
        QVERIFY(kitchen->roomSwitch()->isChecked());
        QTest::qWait(50);

        const int aInfo = a.infoRequests();
        const int bInfo = b.infoRequests();
        felt.clear();
        kitchen->roomSwitch()->click();
        QCOMPARE(felt, QList<ui::haptics::Kind>{ui::haptics::Kind::MediumImpact});
        // At once, before any answer.
        QVERIFY(!*home.lights()._devices.value(a.host())->on);
        QVERIFY(!*home.lights()._devices.value(b.host())->on);
        QTRY_COMPARE(a.sets().size(), 1);
        QTRY_COMPARE(b.sets().size(), 1);
        QVERIFY(a.sets().front().contains("on=0"));
        QTRY_VERIFY(a.infoRequests() > aInfo && b.infoRequests() > bInfo);
        QTest::qWait(200);
        QCOMPARE(a.infoRequests(), aInfo + 1);
        QCOMPARE(b.infoRequests(), bInfo + 1);
        QCOMPARE(gone.posts(), 0);
        QCOMPARE(other.posts(), 0);
        QTRY_VERIFY(!home.header(QStringLiteral("Kitchen"))->roomSwitch()->isChecked());
        // The same header, updated in place.
        QCOMPARE(home.header(QStringLiteral("Kitchen")), kitchen);
    }

    // Renaming takes only a new name that no room of the place has; deleting
    // asks first and leaves the lights under Other lights. Both are stored.
    void roomActions_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("a new name") << QStringLiteral("  Pantry ") << QStringList{"Pantry", "Hall"};
        QTest::newRow("its own name") << QStringLiteral("Kitchen") << QStringList{"Kitchen", "Hall"};
        QTest::newRow("another room's name") << QStringLiteral("Hall") << QStringList{"Kitchen", "Hall"};
        QTest::newRow("only spaces") << QStringLiteral("   ") << QStringList{"Kitchen", "Hall"};
    }
    void roomActions()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, after);
        const QString file = freshFile();
        {
            Home home(file);
            home.add(QStringLiteral("rv-aaaaaaaaaa01"), QStringLiteral("Lamp"));
            home.places->places = {
                placeWith(QStringLiteral("p"), QStringLiteral("Home"), {"k=Kitchen", "h=Hall"}, {"rv-aaaaaaaaaa01>k"})};
            home.places->_saveLocal();
            home.show();
            RoomHeader* kitchen = home.header(QStringLiteral("Kitchen"));
            QVERIFY(kitchen);
            kitchen->menu()->findChild<QAction*>(QStringLiteral("rename"))->trigger();
            QTRY_VERIFY(home.dialog());
            QCOMPARE(home.dialog()->titleLabel()->text(), QStringLiteral("Rename"));
            QCOMPARE(home.dialog()->findChild<ui::TextField*>()->text(), QStringLiteral("Kitchen"));
            home.answerName(typed);
            QTest::qWait(20);
            QStringList names;
            for (const RoomPtr& r : home.places->places.front()->rooms)
                names << r->name;
            QCOMPARE(names, after);
            home.show();
            QTRY_COMPARE(home.headers().value(0), after.front() + QStringLiteral(" 1 on menu"));
        }
        // Read back from the settings file.
        Home again(file);
        QStringList names;
        for (const RoomPtr& r : again.places->places.front()->rooms)
            names << r->name;
        QCOMPARE(names, after);

        // Delete: "Cancel" keeps the room, "Remove" drops it.
        again.add(QStringLiteral("rv-aaaaaaaaaa01"), QStringLiteral("Lamp"));
        again.show();
        for (const bool yes : {false, true}) {
            again.header(after.front())->menu()->findChild<QAction*>(QStringLiteral("deleteRoom"))->trigger();
            QTRY_VERIFY(again.dialog());
            QCOMPARE(again.dialog()->titleLabel()->text(), QStringLiteral("Delete the room %1?").arg(after.front()));
            auto* button = [&]() -> ui::Button* {
                for (auto* b : again.dialog()->findChildren<ui::Button*>()) {
                    if (b->text() == (yes ? QStringLiteral("Remove") : QStringLiteral("Cancel")))
                        return b;
                }
                return nullptr;
            }();
            QVERIFY(button);
            button->click();
            QTRY_VERIFY(!again.dialog());
            QTest::qWait(20);
            QCOMPARE(int(again.places->places.front()->rooms.size()), yes ? 1 : 2);
        }
        again.show();
        QVERIFY(again.headers().isEmpty());
        QCOMPARE(again.titles(), QStringList{"Lamp"});
    }

    // The title shows the place (marked as here when it is) with two places
    // or in cloud mode; else the product's name.
    // A flip that the lights did not follow (a refused cloud command leaves
    // the known states as they were) is put back by the next redraw.
    void roomSwitchFollowsTheLights()
    {
        RoomHeader header;
        bool asked = false;
        const RoomHeaderLook look{QStringLiteral("Attic"), 2, true, false};
        header.setLook(look, {[&](bool) { asked = true; }, {}, {}});
        QVERIFY(header.roomSwitch()->isChecked());
        header.roomSwitch()->click();
        QVERIFY(asked);
        QVERIFY(!header.roomSwitch()->isChecked());
        asked = false;
        header.setLook(look, {[&](bool) { asked = true; }, {}, {}});
        QVERIFY(header.roomSwitch()->isChecked());
        QVERIFY(!asked); // putting it back switches nothing
    }

    void placeTitle()
    {
        Home home(freshFile());
        auto* title = home.page->findChild<ui::Pressable*>(QStringLiteral("placeTitle"));
        auto* word = home.page->findChild<ui::Label*>(QStringLiteral("homeTitle"));
        QVERIFY(title && word);
        home.show();
        QVERIFY(word->isVisibleTo(home.page));
        QVERIFY(!title->isVisibleTo(home.page));

        home.add(QStringLiteral("rv-aaaaaaaaaa01"), QStringLiteral("Lamp"));
        home.places->places = {placeWith(QStringLiteral("p"), QStringLiteral("Home"), {}, {"rv-aaaaaaaaaa01"}),
                               placeWith(QStringLiteral("c"), QStringLiteral("Cottage <b>by the sea</b>"), {}, {})};
        home.show();
        QVERIFY(!word->isVisibleTo(home.page));
        QVERIFY(title->isVisibleTo(home.page));
        auto* name = title->findChild<ui::Label*>(QStringLiteral("placeName"));
        QCOMPARE(name->text(), QStringLiteral("Home"));
        QCOMPARE(title->findChild<ui::IconView*>(QStringLiteral("placeMark"))->name(), QStringLiteral("my_location"));
        QCOMPARE(title->accessibleName(), QStringLiteral("Home"));

        home.lights()._placeId = QStringLiteral("c");
        home.show();
        QCOMPARE(name->text(), QStringLiteral("Cottage <b>by the sea</b>"));
        QCOMPARE(name->textFormat(), Qt::PlainText);
        QVERIFY(!title->toolTip().contains(QStringLiteral("<b>")));
        QVERIFY(title->toolTip().contains(QStringLiteral("&lt;b&gt;")));
        QCOMPARE(title->findChild<ui::IconView*>(QStringLiteral("placeMark"))->name(), QStringLiteral("place"));
        // Its lights are elsewhere: the empty place.
        QVERIFY(home.titles().isEmpty());
        QVERIFY(home.page->findChild<QWidget*>(QStringLiteral("emptyPlace")));

        // One place, in cloud mode: titled too.
        home.places->places = {placeWith(QStringLiteral("7"), QStringLiteral("Flat"), {}, {})};
        home.places->cloudMode = true;
        home.show();
        QCOMPARE(name->text(), QStringLiteral("Flat"));
        QVERIFY(title->isVisibleTo(home.page));
        home.places->cloudMode = false;
    }

    // The quick sheet's chips: rooms of the light's place, the places while
    // two or more are admin; choosing the selected room takes the light out,
    // "New room" with a room's name reuses that room.
    void quickChips()
    {
        Home home(freshFile());
        const DevicePtr lamp = home.add(QStringLiteral("rv-aaaaaaaaaa01"), QStringLiteral("Lamp"));
        home.places->places = {
            placeWith(QStringLiteral("p"), QStringLiteral("Home"), {"k=Kitchen", "h=Hall"}, {"rv-aaaaaaaaaa01>k"}),
            placeWith(QStringLiteral("c"), QStringLiteral("Cottage"), {"t=Terrace"}, {}),
            placeWith(QStringLiteral("m"), QStringLiteral("Friends"), {}, {}, "member")};
        home.show();
        home.state()->_quickLan(lamp);
        QTRY_VERIFY(home.sheet());
        QCOMPARE(home.chips(QStringLiteral("placeChip")), (QStringList{"Home*", "Cottage"}));
        QCOMPARE(home.chips(QStringLiteral("roomChip")), (QStringList{"Kitchen*", "Hall"}));
        QCOMPARE(home.chip(QStringLiteral("placeChip"), QStringLiteral("Home"))->iconName(),
                 QStringLiteral("my_location"));

        // The selected room again: out of it, still in the place.
        felt.clear();
        home.chip(QStringLiteral("roomChip"), QStringLiteral("Kitchen"))->click();
        QTRY_COMPARE(home.chips(QStringLiteral("roomChip")), (QStringList{"Kitchen", "Hall"}));
        QCOMPARE(felt.value(0), ui::haptics::Kind::SelectionClick);
        QVERIFY(!home.places->roomOf(QStringLiteral("rv-aaaaaaaaaa01")));
        QCOMPARE(home.places->of(QStringLiteral("rv-aaaaaaaaaa01"))->id, QStringLiteral("p"));

        // "New room" named like a room of the place: into that room, none made.
        home.chip(QStringLiteral("newRoom"), QStringLiteral("New room"))->click();
        QTRY_VERIFY(home.dialog());
        QCOMPARE(home.dialog()->titleLabel()->text(), QStringLiteral("New room"));
        home.answerName(QStringLiteral("Hall"));
        QTRY_COMPARE(home.chips(QStringLiteral("roomChip")), (QStringList{"Kitchen", "Hall*"}));
        QCOMPARE(home.places->byId(QStringLiteral("p"))->rooms.size(), size_t(2));
        // A new name makes the room.
        home.chip(QStringLiteral("newRoom"), QStringLiteral("New room"))->click();
        QTRY_VERIFY(home.dialog());
        home.answerName(QStringLiteral("Attic"));
        QTRY_COMPARE(home.chips(QStringLiteral("roomChip")), (QStringList{"Kitchen", "Hall", "Attic*"}));

        // Another place: moved there, with its rooms offered.
        home.chip(QStringLiteral("placeChip"), QStringLiteral("Cottage"))->click();
        QTRY_COMPARE(home.chips(QStringLiteral("placeChip")), (QStringList{"Home", "Cottage*"}));
        QCOMPARE(home.chips(QStringLiteral("roomChip")), QStringList{"Terrace"});
        QCOMPARE(home.places->of(QStringLiteral("rv-aaaaaaaaaa01"))->id, QStringLiteral("c"));
    }

    // No chips where the light may not be placed from here.
    void noChips_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("cloud");
        QTest::addColumn<bool>("chips");
        QTest::newRow("admin place") << "rv-aaaaaaaaaa01"
                                     << "admin" << false << true;
        QTest::newRow("member place") << "rv-aaaaaaaaaa01"
                                      << "member" << false << false;
        QTest::newRow("cloud: own controller") << "rv-aaaaaaaaaa01"
                                               << "admin" << true << true;
        QTest::newRow("cloud: a host") << "192.168.7.10"
                                       << "admin" << true << false;
    }
    void noChips()
    {
        QFETCH(QString, key);
        QFETCH(QString, role);
        QFETCH(bool, cloud);
        QFETCH(bool, chips);
        Home home(freshFile());
        const DevicePtr lamp = home.add(QStringLiteral("unused"), QStringLiteral("Lamp"));
        lamp->id = key == lamp->host ? std::nullopt : std::optional<QString>(key);
        home.places->places = {placeWith(QStringLiteral("7"), QStringLiteral("Home"), {"1=Kitchen"}, {key}, role)};
        home.places->cloudMode = cloud;
        home.state()->_quickLan(lamp);
        QTRY_VERIFY(home.sheet());
        QCOMPARE(home.sheet()->findChild<QWidget*>(QStringLiteral("placeChips")) != nullptr, chips);
        // One admin place: rooms only.
        QVERIFY(home.chips(QStringLiteral("placeChip")).isEmpty());
        home.places->cloudMode = false;
    }

    // The places, their rooms, the lights' spots and the chosen place are
    // read back when the home screen starts again.
    void restart()
    {
        const QString file = freshFile();
        {
            Home home(file);
            auto adding = home.places->addPlace(QStringLiteral("Cottage"));
            PlacePtr cottage;
            [](QCoro::Task<PlacePtr> t, PlacePtr& out) -> QCoro::Task<> {
                out = co_await std::move(t);
            }(std::move(adding), cottage);
            QTRY_VERIFY(cottage);
            home.places->addRoom(cottage, QStringLiteral("Terrace"));
            QTRY_COMPARE(cottage->rooms.size(), size_t(1));
            home.places->setRoom(cottage, QStringLiteral("rv-aaaaaaaaaa01"), cottage->rooms.front()->id);
            home.lights()._placeId = cottage->id;
            home.lights()._savePlace();
        }
        Home home(file);
        QCOMPARE(home.places->places.size(), size_t(2));
        const PlacePtr shown = home.lights()._shownPlace();
        QCOMPARE(shown->name, QStringLiteral("Cottage"));
        QCOMPARE(home.places->roomOf(QStringLiteral("rv-aaaaaaaaaa01"))->name, QStringLiteral("Terrace"));
        home.add(QStringLiteral("rv-aaaaaaaaaa01"), QStringLiteral("Lamp"), false);
        home.show();
        QCOMPARE(home.page->findChild<ui::Label*>(QStringLiteral("placeName"))->text(), QStringLiteral("Cottage"));
        QCOMPARE(home.headers(), QStringList{"Terrace 1 menu"});
    }

    // Pictures of the place title with room sections (cards and tiles) and
    // of the quick sheet's chips, in both schemes.
    void pictures_data() { pictures::schemes(); }
    void pictures()
    {
        QFETCH(bool, dark);
        if (!ui::Icons::available())
            QSKIP("the Material icon font is not installed");
        const QString scheme = pictures::useScheme(dark);
        Home home(freshFile());
        const DevicePtr lamp = home.add(QStringLiteral("rv-aaaaaaaaaa01"), QStringLiteral("Ceiling"));
        home.add(QStringLiteral("rv-aaaaaaaaaa02"), QStringLiteral("Counter strip"), true, false);
        home.add(QStringLiteral("rv-aaaaaaaaaa03"), QStringLiteral("Sofa lamp"));
        home.add(QStringLiteral("rv-aaaaaaaaaa04"), QStringLiteral("Garden"), false);
        home.places->places = {placeWith(QStringLiteral("p"), QStringLiteral("Home"), {"k=Kitchen", "l=Living room"},
                                         {"rv-aaaaaaaaaa01>k", "rv-aaaaaaaaaa02>k", "rv-aaaaaaaaaa03>l"}),
                               placeWith(QStringLiteral("c"), QStringLiteral("Cottage"), {}, {})};
        home.show();
        QTest::qWait(30);
        if (!pictures::save(&home.navigator, QStringLiteral("home-rooms-grid-") + scheme))
            return;
        home.state()->_grid = false;
        home.show();
        QTest::qWait(30);
        pictures::save(&home.navigator, QStringLiteral("home-rooms-list-") + scheme);
        home.state()->_quickLan(lamp);
        QTRY_VERIFY(home.sheet());
        QTest::qWait(30);
        pictures::save(&home.navigator, QStringLiteral("home-rooms-chips-") + scheme);
        ui::Theme::instance().setMode(ui::ThemeMode::Light);
    }
};

QTEST_MAIN(TestHomeRooms)
#include "tst_home_rooms.moc"
