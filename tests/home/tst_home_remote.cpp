// The home screen's other lights as the user meets them: the account's
// lights that only the cloud reaches, the WLED controllers an own controller
// lists as peers and the ESPHome nodes; what is shown where, their titles and
// looks, their switches against real HTTP fixtures and the fake cloud, the
// control page of a cloud light, and pictures (gallery/home-remote-*.png).

#include "app/control/control_page.h"
#include "app/core/api.h"
#include "app/ui/icons.h"
#include "app/ui/label.h"
#include "app/ui/slider.h"
#include "app/ui/switch.h"
#include "app/ui/theme.h"
#include "app/ui/web_page.h"
#include "tests/home/home_page_rig.h"
#include "tests/support/pictures.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace lumavex;
namespace pictures = lumavex::test::pictures;
using namespace std::chrono_literals;
using lumavex::test::FixtureReply;

namespace {

// A controller of three lights, the first and the third without a name.
constexpr const char* kTrio = R"({"id":"rv-cccccccccc01","name":"Desk","online":true,
    "state":{"on":true,"level":127,"lights":[{"on":true},{"name":"Shelf","on":false},{"on":true,"level":254}]}})";

std::vector<CloudLight> cloudOf(std::initializer_list<const char*> devices)
{
    std::vector<CloudLight> out;
    for (const char* d : devices) {
        for (CloudLight& l : test::cloudLights(d))
            out.push_back(std::move(l));
    }
    return out;
}

QStringList idsOf(const std::vector<CloudLight>& lights)
{
    QStringList out;
    for (const CloudLight& l : lights)
        out << l.id;
    return out;
}

EspHomeDevicePtr espNode(const QString& address, const QString& title, bool online,
                         const QList<QPair<QString, QString>>& readings = {})
{
    auto node = std::make_shared<EspHomeDevice>(address, title);
    node->online = online;
    for (const auto& [key, value] : readings) {
        node->states.insert(key, value);
        node->readings.insert(key, value);
    }
    return node;
}

WledLightPtr wledLight(const QString& name, const QString& ip, std::optional<bool> on, std::optional<int> bri = {},
                       std::optional<std::array<int, 3>> rgb = {})
{
    auto light = std::make_shared<WledLight>();
    light->name = name;
    light->ip = ip;
    light->on = on;
    light->bri = bri;
    light->rgb = rgb;
    return light;
}

// Taps a tile or card where it has no control of its own.
void tap(QWidget* w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 3, w->height() / 2));
}

bool plainTitle(QWidget* w, const QString& title)
{
    for (auto* label : w->findChildren<ui::Label*>()) {
        if (label->text() == title)
            return label->textFormat() == Qt::PlainText;
    }
    return false;
}

} // namespace

// A WLED light's colour, when it has one.
using Rgb = std::optional<std::array<int, 3>>;
Q_DECLARE_METATYPE(Rgb)

class TestHomeRemote : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    int runs = 0;
    QStringList opened;

    QString freshFile() { return dir.filePath(QStringLiteral("settings-%1.json").arg(++runs)); }

private slots:
    void initTestCase()
    {
        ui::WebPage::setUrlOpener([this](const QString& url) { opened << url; });
    }
    void cleanupTestCase() { ui::WebPage::setUrlOpener(ui::WebPage::defaultUrlOpener()); }
    void init() { opened.clear(); }

    // Which cloud lights are shown: not while their controller is online on
    // the LAN (an offline LAN tile gives way to the cloud's); with two
    // places, not when placed in the other one.
    void remoteShown_data()
    {
        QTest::addColumn<bool>("lanOnline");
        QTest::addColumn<int>("places");
        QTest::addColumn<QString>("placedIn");
        QTest::addColumn<QStringList>("cloud");
        QTest::addColumn<QStringList>("lan");
        const QStringList both{"rv-cccccccccc01", "rv-cccccccccc02"};
        QTest::newRow("controller online on the LAN")
            << true << 1 << "" << QStringList{"rv-cccccccccc02"} << QStringList{"Lamp"};
        QTest::newRow("controller offline on the LAN") << false << 1 << "" << both << QStringList{};
        QTest::newRow("one place: all") << false << 1 << "c" << both << QStringList{};
        QTest::newRow("two places, in the other")
            << false << 2 << "c" << QStringList{"rv-cccccccccc02"} << QStringList{};
        QTest::newRow("two places, in the shown") << false << 2 << "p" << both << QStringList{};
        QTest::newRow("two places, in none") << false << 2 << "" << both << QStringList{};
    }
    void remoteShown()
    {
        QFETCH(bool, lanOnline);
        QFETCH(int, places);
        QFETCH(QString, placedIn);
        QFETCH(QStringList, cloud);
        QFETCH(QStringList, lan);
        test::Home home(freshFile());
        // The LAN's copy of the first cloud controller.
        home.add(QStringLiteral("rv-cccccccccc01"), QStringLiteral("Lamp"), lanOnline);
        home.lights()._cloudLights = cloudOf({R"({"id":"rv-cccccccccc01","name":"Lamp","online":true})",
                                              R"({"id":"rv-cccccccccc02","name":"Porch","online":false})"});
        std::vector<PlacePtr> all{test::place(QStringLiteral("p"), QStringLiteral("Home"))};
        if (places > 1)
            all.push_back(test::place(QStringLiteral("c"), QStringLiteral("Cottage")));
        for (const PlacePtr& p : all) {
            if (p->id == placedIn)
                p->lights.put(QStringLiteral("rv-cccccccccc01"), Spot{});
        }
        home.places->places = all;
        QCOMPARE(idsOf(home.state()->_remoteShown()), cloud);
        home.show();
        QCOMPARE(home.titles(QString()), lan);
        QCOMPARE(home.titles(QStringLiteral("cloud")).size(), cloud.size());
    }

    // The title: the controller's name (its own, its info's, else "LED
    // Controller" and the id's last four characters), then the light's own
    // name or its number for a light of several.
    void cloudTitle_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("three lights") << kTrio << QStringList{"Desk · Light 1", "Desk · Shelf", "Desk · Light 3"};
        QTest::newRow("one light") << R"({"id":"rv-cccccccccc01","name":"Desk","state":{"lights":[{"name":"x"}]}})"
                                   << QStringList{"Desk"};
        QTest::newRow("info's name, not the light's")
            << R"({"id":"rv-cccccccccc01","info":{"name":"Porch"},"state":{"lights":[{},{}]}})"
            << QStringList{"Porch · Light 1", "Porch · Light 2"};
        QTest::newRow("no name") << R"({"id":"rv-cccccccccc3fa2"})" << QStringList{"LED Controller 3FA2"};
        QTest::newRow("empty names") << R"({"id":"rv-ab","name":"","info":{"name":""}})"
                                     << QStringList{"LED Controller V-AB"};
        QTest::newRow("short id") << R"({"id":"ab","info":{"name":7}})" << QStringList{"LED Controller AB"};
    }
    void cloudTitle()
    {
        QFETCH(QString, device);
        QFETCH(QStringList, titles);
        test::Home home(freshFile());
        QStringList out;
        for (const CloudLight& l : test::cloudLights(device.toUtf8().constData()))
            out << home.state()->_cloudTitle(l);
        QCOMPARE(out, titles);
    }

    // What a cloud light's card and tile show, from its state as the cloud
    // relays it; a value of the wrong kind reads as missing.
    void cloudLooks_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("cardStatus");
        QTest::addColumn<QString>("cardSub");
        QTest::addColumn<QString>("tileSub");
        QTest::addColumn<bool>("power");
        QTest::newRow("on at 50 %") << R"({"id":"c1","online":true,"state":{"on":true,"level":127,"type":"rgb"}})"
                                    << "50%"
                                    << "Remote · RGB"
                                    << "Remote · Brightness 50%" << true;
        QTest::newRow("white, with detail")
            << R"({"id":"c1","online":true,"state":{"on":true,"level":254,"type":"cct","mireds":370}})"
            << "100% · 2700 K"
            << "Remote · CCT"
            << "Remote · Brightness 100%" << true;
        QTest::newRow("on without level") << R"({"id":"c1","online":true,"state":{"on":true}})"
                                          << "Off"
                                          << "Remote"
                                          << "Remote" << true;
        QTest::newRow("offline") << R"({"id":"c1","online":false,"state":{"on":true,"level":127}})"
                                 << "offline"
                                 << "Remote"
                                 << "Remote · offline" << false;
        QTest::newRow("wrong kinds") << R"({"id":"c1","online":true,"state":{"on":"yes","level":12.5,"type":7,
            "fx":{"a":1},"hue":"red","mireds":[1]}})"
                                     << "Off"
                                     << "Remote"
                                     << "Remote" << false;
        QTest::newRow("a real for a level") << R"({"id":"c1","online":true,"state":{"on":true,"level":100.5}})"
                                            << "Off"
                                            << "Remote"
                                            << "Remote" << true;
    }
    void cloudLooks()
    {
        QFETCH(QString, device);
        QFETCH(QString, cardStatus);
        QFETCH(QString, cardSub);
        QFETCH(QString, tileSub);
        QFETCH(bool, power);
        for (const bool grid : {true, false}) {
            test::Home home(freshFile(), {}, grid);
            home.lights()._cloudLights = test::cloudLights(device.toUtf8().constData());
            home.show();
            const QString title = QStringLiteral("LED Controller C1");
            if (grid) {
                auto* card = home.view<LightCard>(title);
                QVERIFY(card);
                QCOMPARE(card->look().status, cardStatus);
                QCOMPARE(card->look().sub, cardSub);
                QCOMPARE(card->findChild<QWidget*>(QStringLiteral("power")) != nullptr, power);
            } else {
                auto* tile = home.view<LightTile>(title);
                QVERIFY(tile);
                QCOMPARE(tile->look().subtitle, tileSub);
                QCOMPARE(tile->look().icon, QStringLiteral("cloud"));
                QCOMPARE(tile->findChild<ui::Switch*>() != nullptr, power);
            }
        }
    }

    // WLED colours: each channel modulo 256 as a non-negative remainder;
    // black or none is amber.
    void wledColor_data()
    {
        QTest::addColumn<Rgb>("rgb");
        QTest::addColumn<QColor>("color");
        const QColor amber = QColor::fromRgba(0xFFFFB300);
        QTest::newRow("none") << Rgb() << amber;
        QTest::newRow("black") << Rgb({0, 0, 0}) << amber;
        QTest::newRow("256 is 0") << Rgb({256, 512, 0}) << amber;
        QTest::newRow("300") << Rgb({300, 0, 10}) << QColor(44, 0, 10);
        QTest::newRow("-1") << Rgb({-1, 0, -256}) << QColor(255, 0, 0);
    }
    void wledColor()
    {
        QFETCH(Rgb, rgb);
        QFETCH(QColor, color);
        const WledLightPtr light = wledLight(QStringLiteral("Porch"), QStringLiteral("10.0.0.9"), true, 255, rgb);
        QCOMPARE(DeviceListPageState::_wledColor(*light), color);
    }

    // The sensors by title in code unit order; a degree sign in a reading
    // makes a thermostat.
    void espOrderAndIcon()
    {
        test::Home home(freshFile());
        home.add(QStringLiteral("rv-aaaaaaaaaa01"), QStringLiteral("Lamp"));
        home.lights()._esp.insert(
            QStringLiteral("10.0.0.1"),
            espNode(QStringLiteral("10.0.0.1"), QStringLiteral("b"), true, {{"t", "21.5 °C"}, {"h", "40 %"}}));
        home.lights()._esp.insert(QStringLiteral("10.0.0.2"),
                                  espNode(QStringLiteral("10.0.0.2"), QStringLiteral("A"), false, {{"p", "3 W"}}));
        home.lights()._esp.insert(
            QStringLiteral("10.0.0.3"),
            espNode(QStringLiteral("10.0.0.3"), QStringLiteral("a"), true, {{"a", "1"}, {"b", "2"}, {"c", "3"}}));
        home.show();
        QCOMPARE(home.titles(QStringLiteral("esp")), (QStringList{"A", "a", "b"}));
        auto* b = home.view<SensorCard>(QStringLiteral("b"));
        QCOMPARE(b->look().icon, QStringLiteral("thermostat"));
        QCOMPARE(b->look().readings, QStringLiteral("21.5 °C  40 %"));
        QCOMPARE(b->look().sub, QStringLiteral("ESPHome · 10.0.0.1"));
        QCOMPARE(home.view<SensorCard>(QStringLiteral("a"))->look().readings, QStringLiteral("1  2"));
        auto* offline = home.view<SensorCard>(QStringLiteral("A"));
        QCOMPARE(offline->look().icon, QStringLiteral("developer_board"));
        QCOMPARE(offline->look().sub, QStringLiteral("offline"));
        QVERIFY(!offline->isClickable());

        // The tiles: every reading, then where it is.
        home.state()->_grid = false;
        home.show();
        QCOMPARE(home.view<LightTile>(QStringLiteral("b"))->look().subtitle,
                 QStringLiteral("21.5 °C · 40 % · ESPHome · 10.0.0.1"));
        QCOMPARE(home.view<LightTile>(QStringLiteral("A"))->look().subtitle, QStringLiteral("3 W · offline"));

        // A tap opens the node's page; its readings are read again afterwards.
        tap(home.view<LightTile>(QStringLiteral("b")));
        QTRY_COMPARE(opened, QStringList{"http://10.0.0.1/"});
    }

    // The WLED and sensor sections show only with lights to show, and only
    // at the place the user is at.
    void sectionsWhere_data()
    {
        QTest::addColumn<bool>("ownLight");
        QTest::addColumn<bool>("cloudLight");
        QTest::addColumn<bool>("atShown");
        QTest::addColumn<bool>("sections");
        QTest::newRow("an own controller") << true << false << true << true;
        QTest::newRow("a cloud light only") << false << true << true << true;
        QTest::newRow("neither") << false << false << true << false;
        QTest::newRow("another place") << true << true << false << false;
    }
    void sectionsWhere()
    {
        QFETCH(bool, ownLight);
        QFETCH(bool, cloudLight);
        QFETCH(bool, atShown);
        QFETCH(bool, sections);
        test::Home home(freshFile());
        // An own controller online at home makes home the place the user is at.
        if (ownLight)
            home.add(QStringLiteral("rv-aaaaaaaaaa01"), QStringLiteral("Lamp"));
        home.places->places = {test::place(QStringLiteral("p"), QStringLiteral("Home"), {"rv-aaaaaaaaaa01"}),
                               test::place(QStringLiteral("c"), QStringLiteral("Cottage"))};
        home.lights()._placeId = atShown ? QStringLiteral("p") : QStringLiteral("c");
        // Placed nowhere: shown at every place.
        if (cloudLight)
            home.lights()._cloudLights = test::cloudLights(R"({"id":"rv-cccccccccc09","name":"Far","online":true})");
        home.lights()._wled = {wledLight(QStringLiteral("Porch"), QStringLiteral("10.0.0.9"), true, 128)};
        home.lights()._esp.insert(QStringLiteral("10.0.0.1"),
                                  espNode(QStringLiteral("10.0.0.1"), QStringLiteral("Air"), true, {{"t", "20 °C"}}));
        home.show();
        QCOMPARE(home.titles(QStringLiteral("wled")).size(), sections ? 1 : 0);
        QCOMPARE(home.titles(QStringLiteral("esp")).size(), sections ? 1 : 0);
        QCOMPARE(home.page->findChild<QWidget*>(QStringLiteral("wledLights"))->isVisibleTo(home.page), sections);
        QCOMPARE(home.page->findChild<QWidget*>(QStringLiteral("sensors"))->isVisibleTo(home.page), sections);
    }

    // A WLED switch shows at once; a light that answers 500 is read again,
    // and one that does not answer then shows offline without a switch.
    void wledSwitchFails()
    {
        test::FixtureServer wled;
        QVERIFY(wled.listen());
        wled.on("GET", "/win&T=0", FixtureReply::json("{}", 500));
        test::Home home(freshFile(), {}, false);
        home.add(QStringLiteral("rv-aaaaaaaaaa01"), QStringLiteral("Lamp"));
        const WledLightPtr light = wledLight(QStringLiteral("Porch <b>lamp</b>"), wled.host(), true, 255);
        home.lights()._wled = {light};
        home.show();
        auto* tile = home.view<LightTile>(light->name);
        QVERIFY(tile);
        QCOMPARE(tile->look().subtitle, QStringLiteral("WLED · %1 · Brightness 100%").arg(wled.host()));
        QVERIFY(plainTitle(tile, light->name));
        auto* power = tile->findChild<ui::Switch*>();
        QVERIFY(power && power->isChecked());
        power->click();
        QCOMPARE(light->on, std::optional<bool>(false));
        QTRY_COMPARE(wled.requestsTo("/win&T=0").size(), 1);
        QTRY_VERIFY(wled.requestsTo("/json/state").size() == 1);
        QTRY_VERIFY(!light->on);
        QTRY_COMPARE(home.view<LightTile>(light->name)->look().subtitle,
                     QStringLiteral("WLED · %1 · offline").arg(wled.host()));
        QVERIFY(!home.view<LightTile>(light->name)->findChild<ui::Switch*>());
        QVERIFY(!home.view<LightTile>(light->name)->isClickable());
    }

    // Web pages open only at an address that is a plain host.
    void webAddresses_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QStringList>("opened");
        QTest::newRow("an address") << "10.0.0.9" << QStringList{"http://10.0.0.9/"};
        QTest::newRow("with a port") << "10.0.0.9:8080" << QStringList{"http://10.0.0.9:8080/"};
        QTest::newRow("a path") << "10.0.0.9/x?y" << QStringList{};
        QTest::newRow("credentials") << "me@10.0.0.9" << QStringList{};
    }
    void webAddresses()
    {
        QFETCH(QString, ip);
        QFETCH(QStringList, opened);
        test::Home home(freshFile());
        home.state()->_openWled(wledLight(QStringLiteral("Porch"), ip, true));
        home.state()->_openEsp(espNode(ip, QStringLiteral("Air"), true));
        QTest::qWait(50);
        const QStringList both = opened.isEmpty() ? QStringList() : QStringList({opened.front(), opened.front()});
        QCOMPARE(this->opened, both);
        QCOMPARE(home.navigator.depth(), opened.isEmpty() ? 1 : 3);
    }

    // Against the fake cloud: the switch sends one command and then a
    // refresh shows the state; the control page of a cloud light reads and
    // sets through the cloud, a level change as one command.
    void cloudEndToEnd()
    {
        test::LocalCloud local;
        START_LOCAL_CLOUD(local);
        test::FakeCloud& cloud = local.server();
        QByteArray devices = R"([{"id":"rv-cccccccccc01","name":"Desk","online":true,
            "state":{"on":true,"level":127,"type":"rgb","lights":[{},{"name":"Shelf","level":50}]}}])";
        cloud.on("GET", "/v1/devices", [&devices](const test::LoggedRequest&) { return FixtureReply::json(devices); });
        cloud.on("GET", "/v1/homes", FixtureReply::json(R"({"homes":[]})"));
        const QByteArray cmd = "/v1/devices/rv-cccccccccc01/cmd";
        cloud.on("POST", cmd, FixtureReply::json(R"({"ok":true,"state":{"on":false}})"));
        cloud.on("GET", "/v1/devices/rv-cccccccccc01", [&devices](const test::LoggedRequest&) {
            return FixtureReply::json(json::dumpBytes(json::parse(devices)->at(0)));
        });

        test::Home home(freshFile(), {}, false, test::signIn);
        QTRY_COMPARE_WITH_TIMEOUT(home.lights()._cloudLights.size(), size_t(2), 20000);
        home.show();
        QCOMPARE(home.titles(QStringLiteral("cloud")), (QStringList{"Desk · Light 1", "Desk · Shelf"}));
        auto* shelf = home.view<LightTile>(QStringLiteral("Desk · Shelf"));
        QVERIFY(shelf && shelf->findChild<ui::Switch*>()->isChecked());

        // A command the cloud refuses: the switch does not move when
        // pressed, and shows the state the refresh reads, still on.
        cloud.on("POST", cmd, FixtureReply::json(R"({"detail":"busy"})", 503));
        int listed = int(cloud.requestsTo("/v1/devices").size());
        shelf->findChild<ui::Switch*>()->click();
        QVERIFY(shelf->findChild<ui::Switch*>()->isChecked());
        QTRY_COMPARE(cloud.requestsTo(cmd).size(), 1);
        QTRY_VERIFY(int(cloud.requestsTo("/v1/devices").size()) > listed);
        QTRY_VERIFY(home.view<LightTile>(QStringLiteral("Desk · Shelf"))->findChild<ui::Switch*>()->isChecked());
        cloud.on("POST", cmd, FixtureReply::json(R"({"ok":true,"state":{"on":false}})"));

        // The switch: no change until the refresh reads it back.
        listed = int(cloud.requestsTo("/v1/devices").size());
        devices = R"([{"id":"rv-cccccccccc01","name":"Desk","online":true,
            "state":{"on":true,"level":127,"type":"rgb","lights":[{},{"name":"Shelf","on":false}]}}])";
        shelf = home.view<LightTile>(QStringLiteral("Desk · Shelf"));
        shelf->findChild<ui::Switch*>()->click();
        QVERIFY(shelf->findChild<ui::Switch*>()->isChecked());
        QTRY_COMPARE(cloud.requestsTo(cmd).size(), 2);
        QCOMPARE(cloud.requestsTo(cmd).back().body, QByteArray(R"({"on":0,"light":1})"));
        QTRY_VERIFY(int(cloud.requestsTo("/v1/devices").size()) > listed);
        QTRY_VERIFY(!home.view<LightTile>(QStringLiteral("Desk · Shelf"))->findChild<ui::Switch*>()->isChecked());

        // The control page, in cloud mode for the controller with the light's index.
        tap(home.view<LightTile>(QStringLiteral("Desk · Shelf")));
        QTRY_COMPARE(home.navigator.depth(), 2);
        auto* control = qobject_cast<ControlPage*>(home.navigator.top());
        QVERIFY(control);
        QCOMPARE(control->remoteId, std::optional<QString>(QStringLiteral("rv-cccccccccc01")));
        QCOMPARE(control->device->host, QString());
        QCOMPARE(control->device->light, 1);
        auto* level = control->findChild<ui::Slider*>(QStringLiteral("level"));
        QTRY_VERIFY_WITH_TIMEOUT(level = control->findChild<ui::Slider*>(QStringLiteral("level")), 10000);
        emit level->changed(200);
        emit level->changeEnded(200);
        QTRY_COMPARE(cloud.requestsTo(cmd).size(), 3);
        QTest::qWait(300);
        QCOMPARE(cloud.requestsTo(cmd).size(), 3);
        const Json sent = *json::parse(cloud.requestsTo(cmd).back().body);
        QCOMPARE(sent.value("level", 0), 200);
        QCOMPARE(sent.value("light", 0), 1);
        // Closing it runs a refresh.
        const int before = int(cloud.requestsTo("/v1/devices").size());
        home.navigator.pop(control);
        QTRY_VERIFY(int(cloud.requestsTo("/v1/devices").size()) > before);
    }

    // One controller the cloud relays malformed costs only its own facts: a
    // member of the wrong kind reads as missing, a "lights" list that the
    // LAN would refuse (not a list, an entry that is no object) leaves its
    // state unknown, a device without an id is left out; the others are all
    // drawn, nothing says no controller is found, and the log tells why.
    void malformedCloudController()
    {
        test::LocalCloud local;
        START_LOCAL_CLOUD(local);
        test::FakeCloud& cloud = local.server();
        cloud.on("GET", "/v1/homes", FixtureReply::json(R"({"homes":[]})"));
        cloud.on("GET", "/v1/devices", FixtureReply::json(R"([
            {"id":"rv-aaaaaaaaaa01","name":"Good","online":true,"state":{"on":true,"level":254}},
            {"id":"rv-aaaaaaaaaa02","name":"Keyed","online":true,"state":{"on":true,"level":254,"lights":{"a":1}}},
            {"id":"rv-aaaaaaaaaa03","name":"Listed","online":true,"state":[1,2]},
            {"id":"rv-aaaaaaaaaa04","name":"Mixed","online":true,"state":{"on":true,"lights":[{"on":true},"x",{}]}},
            {"id":"rv-aaaaaaaaaa05","name":5,"online":true,"fw":[],"home_id":"7","info":"x"},
            {"name":"No id","online":true},
            {"id":"rv-aaaaaaaaaa06","name":"Pair","online":true,"state":{"lights":[{"on":true},{"on":false}]}}])"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("left out")));
        test::Home home(freshFile(), {}, false, test::signIn);
        QTRY_COMPARE_WITH_TIMEOUT(home.lights()._cloudLights.size(), size_t(7), 20000);
        home.show();
        QCOMPARE(home.titles(QStringLiteral("cloud")),
                 (QStringList{"Good", "Keyed", "Listed", "Mixed", "LED Controller AA05", "Pair · Light 1",
                              "Pair · Light 2"}));
        auto* notFound = home.page->findChild<QWidget*>(QStringLiteral("notFound"));
        QVERIFY(!notFound || !notFound->isVisibleTo(home.page));
        // Drawn with what is known: the good one with its switch, those
        // whose state could not be read without one.
        QVERIFY(home.view<LightTile>(QStringLiteral("Good"))->findChild<ui::Switch*>());
        for (const QString& title : {QStringLiteral("Keyed"), QStringLiteral("Listed"), QStringLiteral("Mixed")})
            QVERIFY2(!home.view<LightTile>(title)->findChild<ui::Switch*>(), qPrintable(title));
    }

    // However many lights a controller claims in the cloud, the home screen
    // takes the first 64, as it does on the LAN.
    void cloudControllerLightsCapped()
    {
        test::LocalCloud local;
        START_LOCAL_CLOUD(local);
        test::FakeCloud& cloud = local.server();
        cloud.on("GET", "/v1/homes", FixtureReply::json(R"({"homes":[]})"));
        Json lights = Json::array();
        for (int i = 0; i < 70; ++i)
            lights.push_back(Json::object({{"on", true}, {"level", 100}}));
        Json device = Json::object({{"id", "rv-aaaaaaaaaa01"}, {"name", "Long"}, {"online", true}});
        device["state"] = Json::object({{"lights", lights}});
        cloud.on("GET", "/v1/devices", FixtureReply::json(json::dumpBytes(Json::array({device}))));
        test::Home home(freshFile(), {}, false, test::signIn);
        QTRY_VERIFY_WITH_TIMEOUT(!home.lights()._cloudLights.empty(), 20000);
        QCOMPARE(home.lights()._cloudLights.size(), size_t(Api::kMaxLights));
        QCOMPARE(home.lights()._cloudLights.back().id, QStringLiteral("rv-aaaaaaaaaa01.64"));
        home.show();
        QCOMPARE(home.titles(QStringLiteral("cloud")).size(), Api::kMaxLights);
    }

    // Pictures of all three kinds in the grid and in the list, both schemes.
    void pictures_data() { pictures::schemes(); }
    void pictures()
    {
        QFETCH(bool, dark);
        if (!ui::Icons::available())
            QSKIP("the Material icon font is not installed");
        const QString scheme = pictures::useScheme(dark);
        test::Home home(freshFile());
        home.navigator.resize(720, 1100);
        home.add(QStringLiteral("rv-aaaaaaaaaa01"), QStringLiteral("Ceiling"));
        home.lights()._cloudLights =
            cloudOf({kTrio, R"({"id":"rv-cccccccccc02","name":"Cabin porch","online":false,"state":{"on":true}})"});
        home.lights()._wled = {wledLight(QStringLiteral("Garden arch"), QStringLiteral("192.168.7.40"), true, 200,
                                         std::array<int, 3>{40, 200, 120}),
                               wledLight(QStringLiteral("Garage"), QStringLiteral("192.168.7.41"), std::nullopt)};
        home.lights()._esp.insert(QStringLiteral("192.168.7.50"),
                                  espNode(QStringLiteral("192.168.7.50"), QStringLiteral("Living room air"), true,
                                          {{"t", "21.4 °C"}, {"h", "44 %"}}));
        home.lights()._esp.insert(
            QStringLiteral("192.168.7.51"),
            espNode(QStringLiteral("192.168.7.51"), QStringLiteral("Power meter"), false, {{"p", "312 W"}}));
        home.show();
        QTest::qWait(30);
        if (!pictures::save(&home.navigator, QStringLiteral("home-remote-grid-") + scheme))
            return;
        home.state()->_grid = false;
        home.show();
        QTest::qWait(30);
        pictures::save(&home.navigator, QStringLiteral("home-remote-list-") + scheme);
        ui::Theme::instance().setMode(ui::ThemeMode::Light);
    }
};

QTEST_MAIN(TestHomeRemote)
#include "tst_home_remote.moc"
