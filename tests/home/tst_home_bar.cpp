// The home bar as the user meets it: when it shows, which of its buttons is
// highlighted, all on and off and the whole-home scenes against real HTTP
// fixture controllers and the fake cloud, and pictures of it
// (gallery/home-bar-*.png).

#include "app/ui/button.h"
#include "app/ui/chip.h"
#include "app/ui/haptics.h"
#include "app/ui/icons.h"
#include "app/ui/theme.h"
#include "tests/home/home_page_rig.h"
#include "tests/support/pictures.h"

#include <QTemporaryDir>
#include <QTest>

using namespace lumavex;
namespace pictures = lumavex::test::pictures;
using namespace std::chrono_literals;
using lumavex::test::FixtureReply;

namespace {

// Returns null both when the page has no bar and when the bar exists but is hidden, so callers
// need one check. isVisibleTo() asks whether the bar would show along with the page, so the answer
// does not depend on the page itself being on screen.
QWidget* homeBar(const test::Home& home)
{
    auto* bar = home.page->findChild<QWidget*>(QStringLiteral("homeBar"));
    return bar && bar->isVisibleTo(home.page) ? bar : nullptr;
}

// "on", "off" or "" for each button, "scenes" or "hint" for what follows.
QString barText(const test::Home& home)
{
    QWidget* bar = homeBar(home);
    if (!bar)
        return QStringLiteral("none");
    QStringList out;
    for (const char* key : {"allOn", "allOff"}) {
        // The result is used unchecked, so a shown bar has to hold both buttons under these object
        // names.
        auto* b = bar->findChild<ui::Button*>(QLatin1String(key));
        // A star marks a highlighted button and a space a plain one, so a bar with all lights on
        // and no scenes reads "allOn*|allOff |hint". Expected strings have to keep that space,
        // even at the end, as in "allOn*|allOff ".
        out << QLatin1String(key) + QLatin1Char(b->property("highlighted").toBool() ? '*' : ' ');
    }
    if (bar->findChild<QWidget*>(QStringLiteral("hsHint")))
        out << QStringLiteral("hint");
    // The hint and the chips are looked up independently, so a bar showing both by mistake would
    // give a text that matches no expected value.
    for (auto* chip : bar->findChildren<ui::Chip*>(QStringLiteral("sceneChip")))
        out << chip->text();
    return out.join(QLatin1Char('|'));
}

// Two places: home (where the lights at `hereKeys` are) and the cottage.
void twoPlaces(test::Home& home, const QStringList& hereKeys, bool showCottage)
{
    home.places->places = {test::place(QStringLiteral("p"), QStringLiteral("Home"), hereKeys),
                           test::place(QStringLiteral("c"), QStringLiteral("Cottage"))};
    // The cottage is created without any light keys, so showing it leaves the lights in hereKeys
    // at a place the user is not looking at.
    home.lights()._placeId = showCottage ? QStringLiteral("c") : QStringLiteral("p");
}

// Builds n online cloud lights that share one on state, by running device JSON through the test
// parser. The id has a fixed zero before the number, so n up to 9 keeps the ids the same length.
std::vector<CloudLight> farLights(int n, bool on = true)
{
    std::vector<CloudLight> out;
    for (int i = 1; i <= n; ++i) {
        // The first arg() fills both %1 marks and the second fills %2: i = 2 gives the id
        // rv-cccccccccc02 and the name "Far 2".
        const QByteArray device = QStringLiteral(R"({"id":"rv-cccccccccc0%1","name":"Far %1","online":true,
            "state":{"on":%2}})")
                                      .arg(i)
                                      .arg(on ? "true" : "false")
                                      .toUtf8();
        for (CloudLight& l : test::cloudLights(device.constData()))
            out.push_back(std::move(l));
    }
    return out;
}

} // namespace

class TestHomeBar : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Counted up before use, so the first file is settings-1.json and no two Home objects in this
    // run share stored settings.
    int runs = 0;
    // Filled by the observer set in initTestCase() and emptied by init() before each test function
    // and each data row.
    QList<ui::haptics::Kind> felt;

    QString freshFile() { return dir.filePath(QStringLiteral("settings-%1.json").arg(++runs)); }

private slots:
    void initTestCase()
    {
        // The observer captures this, so cleanupTestCase() has to take it away before the test
        // object is destroyed.
        ui::haptics::setObserver([this](ui::haptics::Kind k) { felt << k; });
    }
    void cleanupTestCase() { ui::haptics::setObserver(nullptr); }
    void init() { felt.clear(); }

    // The bar counts the targets at the place the user is at and the shown
    // cloud lights; the scenes (or the hint) only at that place.
    void shown_data()
    {
        QTest::addColumn<int>("controllers");
        QTest::addColumn<bool>("peer");
        QTest::addColumn<int>("cloud");
        QTest::addColumn<bool>("elsewhere");
        QTest::addColumn<QString>("bar");
        QTest::newRow("one controller alone") << 1 << false << 0 << false << "none";
        // Only _peers is filled here, not _wled, so the peer counts as a second target but brings
        // no known state; the star comes from the lamp alone.
        QTest::newRow("a controller and a peer") << 1 << true << 0 << false << "allOn*|allOff |hint";
        QTest::newRow("two controllers") << 2 << false << 0 << false << "allOn*|allOff |hint";
        QTest::newRow("a controller and a cloud light") << 1 << false << 1 << false << "allOn*|allOff |hint";
        // With the cottage shown, the two controllers and the peer drop out and one cloud light is
        // left, which is below the two targets the bar needs.
        QTest::newRow("elsewhere, one cloud light") << 2 << true << 1 << true << "none";
        // Two cloud lights are enough for the buttons, but away from home neither scenes nor the
        // hint follow, so the text ends after "allOff ".
        QTest::newRow("elsewhere, two cloud lights") << 2 << true << 2 << true << "allOn*|allOff ";
    }
    void shown()
    {
        QFETCH(int, controllers);
        QFETCH(bool, peer);
        QFETCH(int, cloud);
        QFETCH(bool, elsewhere);
        QFETCH(QString, bar);
        // No hosts are passed, so the lights come from the add() calls and the fields set below
        // rather than from a fixture controller.
        test::Home home(freshFile());
        QStringList keys;
        for (int i = 1; i <= controllers; ++i) {
            keys << QStringLiteral("rv-aaaaaaaaaa0%1").arg(i);
            home.add(keys.back(), QStringLiteral("Lamp %1").arg(i));
        }
        if (peer)
            home.lights()._peers = {Peer{QStringLiteral("Porch"), QStringLiteral("10.0.0.9"), QStringLiteral("wled")}};
        home.lights()._cloudLights = farLights(cloud);
        // The place has to be set before show(), because the bar is read right after that draw.
        if (elsewhere)
            twoPlaces(home, keys, true);
        home.show();
        QCOMPARE(barText(home), bar);
        // A null bar is fine here: the comparison above has already established that this row
        // expects "none".
        if (QWidget* b = homeBar(home)) {
            QCOMPARE(b->findChild<ui::Button*>(QStringLiteral("allOn"))->accessibleName(), QStringLiteral("All on"));
            QCOMPARE(b->findChild<ui::Button*>(QStringLiteral("allOff"))->accessibleName(), QStringLiteral("All off"));
            QVERIFY(b->findChild<ui::Button*>(QStringLiteral("allOff"))->isEnabled());
        }
    }

    // "All on" or "All off" is highlighted only when every known state
    // agrees: the shown online LAN lights, the WLED peers, the cloud lights.
    void highlighted_data()
    {
        QTest::addColumn<QList<bool>>("lan");
        QTest::addColumn<bool>("offlineOn");
        QTest::addColumn<QList<bool>>("wled");
        QTest::addColumn<QString>("bar");
        QTest::newRow("two on, one off") << QList<bool>{true, true, false} << false << QList<bool>{}
                                         << "allOn |allOff |hint";
        QTest::newRow("all on") << QList<bool>{true, true, true} << false << QList<bool>{} << "allOn*|allOff |hint";
        QTest::newRow("all off") << QList<bool>{false, false} << false << QList<bool>{} << "allOn |allOff*|hint";
        // The extra lamp is on but offline. If it counted, the states would disagree and "allOff"
        // would lose its star.
        QTest::newRow("an offline light does not count")
            << QList<bool>{false, false} << true << QList<bool>{} << "allOn |allOff*|hint";
        // Two lamps off and one WLED light on disagree, so neither button is highlighted.
        QTest::newRow("a WLED peer on") << QList<bool>{false, false} << false << QList<bool>{true}
                                        << "allOn |allOff |hint";
    }
    void highlighted()
    {
        QFETCH(QList<bool>, lan);
        QFETCH(bool, offlineOn);
        QFETCH(QList<bool>, wled);
        QFETCH(QString, bar);
        test::Home home(freshFile());
        for (int i = 0; i < lan.size(); ++i)
            home.add(QStringLiteral("rv-aaaaaaaaaa0%1").arg(i + 1), QStringLiteral("Lamp %1").arg(i), true, lan[i]);
        // The suffix 09 keeps this key apart from the lamps above, which are numbered from 01 by
        // their position in the list.
        if (offlineOn)
            home.add(QStringLiteral("rv-aaaaaaaaaa09"), QStringLiteral("Gone"), false, true);
        for (bool on : wled) {
            auto light = std::make_shared<WledLight>();
            light->name = QStringLiteral("Porch");
            light->ip = QStringLiteral("10.0.0.9");
            light->on = on;
            home.lights()._wled.push_back(light);
        }
        home.show();
        QCOMPARE(barText(home), bar);
        // The same bar after a redraw that changed nothing.
        QWidget* before = homeBar(home);
        home.show();
        // Compares widget pointers, not texts: the bar has to be kept rather than rebuilt. No row
        // expects "none", so the pointer is not null here.
        QCOMPARE(homeBar(home), before);
    }

    // "All off" sends "T=0" to the controller and "on=0" to its further
    // lights; the message counts the requests that succeeded.
    void allOffThreeLights_data()
    {
        QTest::addColumn<int>("winStatus");
        QTest::addColumn<QString>("message");
        QTest::newRow("all answer") << 200 << "3 lights switched";
        // The controller's own light fails and its two further lights still succeed, so 3 - 1 = 2
        // are reported.
        QTest::newRow("the controller answers 500") << 500 << "2 lights switched";
    }
    void allOffThreeLights()
    {
        QFETCH(int, winStatus);
        QFETCH(QString, message);
        test::FakeController c;
        c.identify(QStringLiteral("aa:aa:aa:aa:aa:01"), QStringLiteral("Desk"));
        c.setLights({QString(), QStringLiteral("Shelf"), QString()});
        c.answer("/win&T=0", "{}", winStatus);
        test::Home home(freshFile(), {c.host()});
        // The press has to wait until the controller is known to be online, and the log is cleared
        // after that so only requests from the press are counted.
        QTRY_VERIFY(home.online(c.host()));
        QCOMPARE(home.lights()._devices.value(c.host())->count, 3);
        c.server.clearLog();
        felt.clear();
        home.state()->_allOnOff(false);
        // Checked before any waiting, so the haptic has to come with the press itself and not
        // after the replies.
        QCOMPARE(felt, QList<ui::haptics::Kind>{ui::haptics::Kind::MediumImpact});
        // Waiting for the message first means the requests have ended, so the counts below are
        // final.
        QTRY_COMPARE(home.message(), message);
        QCOMPARE(c.gets("/win&T=0"), 1);
        QStringList sets;
        for (const QByteArray& q : c.sets())
            sets << QString::fromUtf8(q);
        // The two requests may arrive in either order, so they are sorted before comparing.
        sets.sort();
        QCOMPARE(sets, (QStringList{"on=0&light=1", "on=0&light=2"}));
        // The refresh read the states back.
        QVERIFY(c.states() >= 1);
    }

    // At another place only the shown cloud lights are switched; a command
    // the cloud refuses is not counted.
    void elsewhereCloudOnly()
    {
        test::LocalCloud local;
        START_LOCAL_CLOUD(local);
        test::FakeCloud& cloud = local.server();
        // The third light is offline though its last state is on. It is listed among the three
        // cloud lights but must get no command.
        cloud.on("GET", "/v1/devices", FixtureReply::json(R"([
            {"id":"rv-cccccccccc01","name":"Far 1","online":true,"state":{"on":true}},
            {"id":"rv-cccccccccc02","name":"Far 2","online":true,"state":{"on":true}},
            {"id":"rv-cccccccccc03","name":"Asleep","online":false,"state":{"on":true}}])"));
        cloud.on("GET", "/v1/homes", FixtureReply::json(R"({"homes":[]})"));
        cloud.on("POST", "/v1/devices/rv-cccccccccc01/cmd", FixtureReply::json(R"({"ok":true,"state":{}})"));
        cloud.on("POST", "/v1/devices/rv-cccccccccc02/cmd", FixtureReply::json(R"({"detail":"busy"})", 503));

        test::FakeController c;
        c.identify(QStringLiteral("aa:aa:aa:aa:aa:01"), QStringLiteral("Desk"));
        test::Home home(freshFile(), {c.host()}, true, test::signIn);
        QTRY_COMPARE_WITH_TIMEOUT(home.lights()._cloudLights.size(), size_t(3), 20000);
        // The controller has to be online before the press; otherwise its zero requests below
        // would prove nothing about the place.
        QTRY_VERIFY(home.online(c.host()));
        // The key matches the controller's MAC ending in 01, which puts that controller at home
        // while the cottage is shown.
        twoPlaces(home, {QStringLiteral("rv-aaaaaaaaaa01")}, true);
        home.places->cloudMode = false;
        home.show();
        QCOMPARE(barText(home), QStringLiteral("allOn*|allOff "));
        c.server.clearLog();
        homeBar(home)->findChild<ui::Button*>(QStringLiteral("allOff"))->click();
        // Of three listed lights, "Asleep" is not asked and "Far 2" answers 503, which leaves one.
        QTRY_COMPARE(home.message(), QStringLiteral("1 lights switched"));
        QCOMPARE(cloud.requestsTo("/v1/devices/rv-cccccccccc01/cmd").front().body, QByteArray(R"({"on":0})"));
        QCOMPARE(cloud.requestsTo("/v1/devices/rv-cccccccccc03/cmd").size(), 0);
        QCOMPARE(c.gets("/win&T=0"), 0);
        QCOMPARE(c.sets().size(), 0);
    }

    // A scene light goes to the target of its name, else to its address
    // when that is a target's; the rest are not found.
    void applyScene()
    {
        test::FakeController kitchen;
        kitchen.identify(QStringLiteral("aa:aa:aa:aa:aa:01"), QStringLiteral("Kitchen"));
        test::FakeController hall;
        hall.identify(QStringLiteral("aa:aa:aa:aa:aa:02"), QStringLiteral("Hall"));
        for (test::FakeController* c : {&kitchen, &hall}) {
            // Both controllers accept both commands, so a command sent to the wrong one would
            // still succeed and is caught only by the request counts at the end.
            c->answer("/win&T=1&A=200", "{}");
            c->answer("/win&T=0", "{}");
        }
        test::Home home(freshFile(), {kitchen.host(), hall.host()});
        QTRY_VERIFY(home.online(kitchen.host()) && home.online(hall.host()));
        // The first light has Kitchen's name but Hall's address, and the name wins: Kitchen gets
        // T=1&A=200. The second has an unknown name, so its address sends T=0 to Hall, without its
        // brightness of 10. The third matches neither way. That makes 2 set and 1 not found.
        HomeScene evening{QStringLiteral("Evening"),
                          {HomeSceneLight{QStringLiteral("Kitchen"), hall.host(), true, 200},
                           HomeSceneLight{QStringLiteral("Old name"), hall.host(), false, 10},
                           HomeSceneLight{QStringLiteral("Garage"), QStringLiteral("10.9.9.9"), true, 99}}};
        home.lights()._homeScenes = {evening, HomeScene{QStringLiteral("Night"), {}}};
        home.show();
        QCOMPARE(barText(home), QStringLiteral("allOn*|allOff |Evening|Night"));
        ui::Chip* chip = homeBar(home)->findChild<ui::Chip*>(QStringLiteral("sceneChip"));
        QCOMPARE(chip->accessibleName(), QStringLiteral("Evening"));
        kitchen.server.clearLog();
        hall.server.clearLog();
        chip->click();
        QTRY_COMPARE(home.message(), QStringLiteral("Evening: 2 lights set · 1 not found"));
        QCOMPARE(kitchen.gets("/win&T=1&A=200"), 1);
        QCOMPARE(hall.gets("/win&T=0"), 1);
        // Would be 1 if the first scene light had gone by its address instead of its name.
        QCOMPARE(hall.gets("/win&T=1&A=200"), 0);
        QCOMPARE(kitchen.gets("/win&T=0") + kitchen.posts() + hall.posts(), 0);
    }

    // The requests of one press go out together: every controller has its
    // request while the first is still unanswered.
    void allAtOnce()
    {
        // Held by pointer, so each controller stays at its address while the vector grows.
        std::vector<std::unique_ptr<test::FakeController>> controllers;
        QStringList hosts;
        for (int i = 0; i < 5; ++i) {
            auto c = std::make_unique<test::FakeController>();
            c->identify(QStringLiteral("aa:aa:aa:aa:aa:1%1").arg(i), QStringLiteral("Lamp %1").arg(i));
            // The reply is held back for 1000 ms, which gives the check below time to see all the
            // requests before any is answered.
            c->answer("/win&T=0", "{}", 200, 1000);
            hosts << c->host();
            controllers.push_back(std::move(c));
        }
        // Declared after the controllers, so it is destroyed first, while their servers still
        // exist.
        test::Home home(freshFile(), hosts);
        QTRY_VERIFY(std::all_of(hosts.begin(), hosts.end(), [&](const QString& h) { return home.online(h); }));
        home.state()->_allOnOff(false);
        const auto asked = [&] {
            return std::all_of(controllers.begin(), controllers.end(),
                               [](const auto& c) { return c->gets("/win&T=0") == 1; });
        };
        // The limit has to stay below the 1000 ms reply delay. Sent one after another, only the
        // first of the five requests would have arrived within 800 ms.
        QTRY_VERIFY_WITH_TIMEOUT(asked(), 800);
        QTRY_COMPARE_WITH_TIMEOUT(home.message(), QStringLiteral("5 lights switched"), 5000);
    }

    // Pictures of the bar with and without scenes, both schemes.
    void pictures_data() { pictures::schemes(); }
    void pictures()
    {
        QFETCH(bool, dark);
        // Without the icon font the pictures would lack their icons, so the row is skipped rather
        // than failed.
        if (!ui::Icons::available())
            QSKIP("the Material icon font is not installed");
        const QString scheme = pictures::useScheme(dark);
        test::Home home(freshFile());
        // Both lamps are online and off, so the bar appears with "All off" highlighted.
        home.add(QStringLiteral("rv-aaaaaaaaaa01"), QStringLiteral("Ceiling"), true, false);
        home.add(QStringLiteral("rv-aaaaaaaaaa02"), QStringLiteral("Sofa lamp"), true, false);
        home.show();
        // Runs the event loop briefly so that pending layout and painting can happen before the
        // picture is taken.
        QTest::qWait(30);
        if (!pictures::save(&home.navigator, QStringLiteral("home-bar-hint-") + scheme))
            return;
        // The chips need only the scene names, so the scenes carry no lights. The second show()
        // draws them in place of the hint.
        home.lights()._homeScenes = {HomeScene{QStringLiteral("Evening"), {}}, HomeScene{QStringLiteral("Movie"), {}},
                                     HomeScene{QStringLiteral("Good night"), {}}};
        home.show();
        QTest::qWait(30);
        pictures::save(&home.navigator, QStringLiteral("home-bar-scenes-") + scheme);
        // The theme is one shared instance, so a scheme set here would otherwise carry over to
        // whatever runs next.
        ui::Theme::instance().setMode(ui::ThemeMode::Light);
    }
};

// The bar is made of widgets, so this main creates a QApplication. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestHomeBar)
#include "tst_home_bar.moc"
