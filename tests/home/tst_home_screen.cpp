// The home screen's state: its schedule on a clock the test moves, and its
// discovery and refresh against real HTTP fixture controllers on 127.0.0.1.

#include "app/core/api.h"
#include "app/core/cloud.h"
#include "app/home/home_light_views.h"
#include "app/home/home_screen.h"
#include "app/platform/host_messenger.h"
#include "app/platform/settings_store.h"
#include "app/ui/icon_button.h"
#include "app/ui/list_row.h"
#include "app/ui/modal.h"
#include "app/ui/motion.h"
#include "app/ui/navigator.h"
#include "app/ui/snack_bar.h"
#include "app/ui/text_field.h"
#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "tests/home/home_test_gear.h"
#include "tests/support/fake_cloud.h"
#include "tests/support/fake_controller.h"
#include "tests/support/fixture_server.h"
#include "tests/support/task.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace lumavex;
using namespace std::chrono_literals;
using test::FixtureReply;
using test::FixtureServer;

namespace {

// A controller known by its MAC, name and hostname.
struct Controller : test::FakeController {
    explicit Controller(const QString& mac, const QString& name = {}, const QString& hostname = {})
    {
        identify(mac, name, hostname);
    }
};
using test::closedHost;

// One home screen with everything it reaches played by the test.
struct Home {
    QTemporaryDir dir;
    std::unique_ptr<SettingsStore> settings;
    test::MemorySecretStore secrets;
    std::unique_ptr<Cloud> cloud;
    test::ManualClock clock;
    test::FakeFind find;
    test::FakeListen listen;
    std::shared_ptr<Places> places;
    std::shared_ptr<test::FakeUpdates> updates = std::make_shared<test::FakeUpdates>();
    bool realBrowse = false;
    std::function<QMap<QString, QList<QNetworkAddressEntry>>()> links = test::linksOf();
    QPointer<DeviceListPage> page;

    Home()
    {
        settings = std::make_unique<SettingsStore>(dir.filePath(QStringLiteral("settings.json")));
        cloud = std::make_unique<Cloud>(secrets);
        places = std::make_shared<Places>(*settings, *cloud);
        find.clock = &clock;
        Places::steps.clear();
    }

    ~Home()
    {
        close();
        find.releaseAll();
        // Let what was held or under way end before the services go.
        QTest::qWait(50);
    }

    HomeServices services()
    {
        HomeServices s;
        s.settings = settings.get();
        s.cloud = cloud.get();
        s.places = places;
        s.updates = updates;
        s.clock = &clock;
        s.find = [this](HomeServices::Found f) { return find.run(std::move(f)); };
        s.listen = [this](HomeServices::Found f) { return listen.run(std::move(f)); };
        if (!realBrowse)
            s.browse = &test::noBrowse;
        s.links = links;
        return s;
    }

    DeviceListPageState* start(QWidget* parent = nullptr)
    {
        page = new DeviceListPage(services(), parent);
        return page->state();
    }
    DeviceListPageState* state() const { return page->state(); }

    void close()
    {
        if (!page)
            return;
        page->pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The lights the home screen knows, as KnownLights lists them.
    static QStringList titles()
    {
        QStringList out;
        for (const DevicePtr& d : KnownLights::all())
            out << deviceTitle(nullptr, *d);
        return out;
    }
    // The light cards or tiles shown, in their order.
    QList<QWidget*> lights() const
    {
        const std::vector<QWidget*> views = state()->lightViews();
        return QList<QWidget*>(views.begin(), views.end());
    }
    QStringList rows() const
    {
        QStringList out;
        for (QWidget* light : lights())
            out << light->property("title").toString();
        return out;
    }
    bool online(const QString& host) const
    {
        const DevicePtr d = state()->lights()._devices.value(host);
        return d && d->online;
    }
};

QList<qint64> secondsOf(const std::vector<std::chrono::milliseconds>& at)
{
    QList<qint64> out;
    for (auto t : at)
        out << std::chrono::duration_cast<std::chrono::seconds>(t).count();
    return out;
}

// The program's half of DNS-SD, played over a messenger hub: it answers
// "browse" and "stop" and reports the services the test makes up.
class FakeDnssdPlugin {
public:
    explicit FakeDnssdPlugin(engine::Messenger& host)
        : methods(host, QStringLiteral("lumavex/dnssd")),
          events(host, QStringLiteral("lumavex/dnssd/events"))
    {
        methods.setMethodCallHandler([this](const engine::MethodCall& call, engine::MethodResponder r) {
            if (call.method == QLatin1String("browse")) {
                const QString type = call.arguments["type"].asString();
                browsed << type;
                idOf[type] = next;
                r.success(engine::Value::int64(next++));
            } else if (call.method == QLatin1String("stop")) {
                stopped << call.arguments["id"].asInt();
                r.success();
            } else {
                r.notImplemented();
            }
        });
        events.setStreamHandler([this](const engine::Value&, engine::EventSink s) { sink = s; });
    }

    // `interfaceName`: the interface it was found on (none when empty).
    void report(const QString& type, const QString& status, const QString& name, const QStringList& addresses,
                const QString& interfaceName = {})
    {
        engine::ValueList list;
        for (const QString& a : addresses)
            list.push_back(engine::Value(a));
        engine::ValueMap event{
            {QStringLiteral("id"), engine::Value::int64(idOf.value(type))},
            {QStringLiteral("status"), engine::Value(status)},
            {QStringLiteral("name"), engine::Value(name)},
            {QStringLiteral("type"), engine::Value(type)},
            {QStringLiteral("domain"), engine::Value("local")},
            {QStringLiteral("host"), engine::Value(name + QStringLiteral(".local"))},
            {QStringLiteral("addresses"), engine::Value(list)},
            {QStringLiteral("port"), engine::Value(80)},
            {QStringLiteral("txt"), engine::Value(engine::ValueMap{})},
        };
        if (!interfaceName.isEmpty())
            event[QStringLiteral("interface")] = engine::Value(interfaceName);
        sink.success(engine::Value(std::move(event)));
    }

    engine::MethodChannel methods;
    engine::EventChannel events;
    engine::EventSink sink;
    QStringList browsed;
    QList<qint64> stopped;
    QHash<QString, qint64> idOf;
    qint64 next = 1;
};

const QString kOwn = QStringLiteral("_ravenlume-led._tcp");
const QString kEsp = QStringLiteral("_esphomelib._tcp");

} // namespace

class TestHomeScreen : public QObject {
    Q_OBJECT

private slots:
    void cleanup()
    {
        KnownLights::all = {};
        EspHomeDevice::readFor = EspHomeDevice::kReadFor;
        EspHomeDevice::idleEnd = EspHomeDevice::kIdleEnd;
    }

    // The own search runs at every discovery start and at ticks 1, 4, 8, 12…
    // of the 15 s refresh, which refreshes every controller each tick.
    void schedule()
    {
        Controller a(QStringLiteral("aa:aa:aa:aa:aa:01"), QStringLiteral("Alpha"));
        Home home;
        home.settings->setStringList(QStringLiteral("manual_hosts"), {a.host()});
        DeviceListPageState* s = home.start();
        QCOMPARE(secondsOf(home.find.at), QList<qint64>{0});
        QTRY_VERIFY(home.online(a.host()));
        QTest::qWait(100);
        int cycles = a.infoRequests();
        QVERIFY(cycles >= 1);
        for (int tick = 1; tick <= 13; ++tick) {
            home.clock.advance(15s);
            ++cycles;
            QTRY_COMPARE(a.infoRequests(), cycles);
            QCOMPARE(s->lights()._ticks, tick);
        }
        QCOMPARE(secondsOf(home.find.at), (QList<qint64>{0, 15, 60, 120, 180}));
        QCOMPARE(home.find.mostAtOnce, 1);
        // A pull is a discovery start: a search of its own.
        test::run(s->lights()._onPull());
        QCOMPARE(secondsOf(home.find.at), (QList<qint64>{0, 15, 60, 120, 180, 195}));
        QCOMPARE(home.listen.calls, 1);
    }

    // While a search runs, the ticks' and a pull's searches are dropped, not queued.
    void searchesNeverOverlap()
    {
        Home home;
        home.find.hold = true;
        DeviceListPageState* s = home.start();
        QCOMPARE(home.find.calls(), 1);
        QVERIFY(s->lights()._lanBusy);

        home.clock.advance(15s); // tick 1: dropped
        test::run(s->lights()._onPull()); // the pull's search: dropped
        QCOMPARE(home.find.calls(), 1);
        home.find.releaseAll();
        QTRY_VERIFY(!s->lights()._lanBusy);

        home.clock.advance(45s); // tick 4
        QCOMPARE(secondsOf(home.find.at), (QList<qint64>{0, 60}));
        home.clock.advance(60s); // tick 8 while the one of tick 4 still runs
        QCOMPARE(home.find.calls(), 2);
        home.find.releaseAll();
        QTRY_VERIFY(!s->lights()._lanBusy);
        home.clock.advance(60s); // tick 12
        QCOMPARE(secondsOf(home.find.at), (QList<qint64>{0, 60, 180}));
        QCOMPARE(home.find.mostAtOnce, 1);
        home.find.releaseAll();
    }

    // A failing search frees the way for the next one.
    void failedSearchClearsBusy()
    {
        Home home;
        DeviceListPageState* s = home.start();
        QTRY_VERIFY(!s->lights()._lanBusy);
        int failures = 0;
        HomeServices broken = home.services();
        broken.find = [&failures](HomeServices::Found) -> QCoro::Task<> {
            ++failures;
            throw std::runtime_error("no sockets");
            co_return;
        };
        home.close();
        home.page = new DeviceListPage(broken);
        QCOMPARE(failures, 1);
        QVERIFY(!home.state()->lights()._lanBusy);
        home.clock.advance(15s);
        QCOMPARE(failures, 2);
        QVERIFY(!home.state()->lights()._lanBusy);
    }

    // Searching from each discovery start until the earliest 6 s window ends.
    void searchingWindow()
    {
        Home home;
        DeviceListPageState* s = home.start();
        QVERIFY(s->lights()._searching);
        QVERIFY(home.page->findChild<QWidget*>(QStringLiteral("searching")));
        home.clock.advance(3s);
        test::run(s->lights()._onPull());
        QVERIFY(s->lights()._searching);
        home.clock.advance(3s); // 6 s: the first start's window ends
        QVERIFY(!s->lights()._searching);
        QTRY_VERIFY(home.page->findChild<QWidget*>(QStringLiteral("notFound")));
        QVERIFY(!home.page->findChild<QWidget*>(QStringLiteral("searching")));
        home.clock.advance(3s); // 9 s: the pull's window ends, nothing changes
        QVERIFY(!s->lights()._searching);
        test::run(s->lights()._onPull());
        QVERIFY(s->lights()._searching);
        home.clock.advance(5999ms);
        QVERIFY(s->lights()._searching);
        home.clock.advance(1ms);
        QVERIFY(!s->lights()._searching);
    }

    // The search of a discovery start refreshes every controller that
    // answers; the listener and the periodic search only add new hosts or
    // revive offline ones.
    void heardHosts()
    {
        Controller a(QStringLiteral("aa:aa:aa:aa:aa:02"), QStringLiteral("Alpha"));
        Home home;
        home.find.hosts = {a.host()};
        DeviceListPageState* s = home.start();
        QTRY_VERIFY(home.online(a.host()));
        QTRY_COMPARE(home.listen.calls, 1);
        QTest::qWait(100);
        const int settled = a.infoRequests();

        home.listen.heard(a.host()); // known and online: left to the refresh
        QTest::qWait(200);
        QCOMPARE(a.infoRequests(), settled);

        test::run(s->lights()._onPull()); // heard with all: asked again, then the cycle
        QTRY_COMPARE(a.infoRequests(), settled + 2);

        a.goAway();
        home.clock.advance(15s); // tick 1: the cycle finds it offline
        QTRY_VERIFY(!home.online(a.host()));
        a.comeBack();
        const int before = a.infoRequests();
        home.listen.heard(a.host()); // offline: revived at once
        QTRY_VERIFY(home.online(a.host()));
        QCOMPARE(a.infoRequests(), before + 1);
        QCOMPARE(s->lights()._devices.size(), 1);
    }

    // Controllers found fill the list; a controller's further lights follow
    // its count, and KnownLights lists what the screen knows.
    void listFillsAndFollowsLightCount()
    {
        Controller a(QStringLiteral("aa:aa:aa:aa:aa:03"), QStringLiteral("Alpha"));
        Controller b(QStringLiteral("aa:aa:aa:aa:aa:04"), {}, QStringLiteral("ledcontroller-0b0b"));
        Controller c(QStringLiteral("aa:aa:aa:aa:aa:05"), {}, QStringLiteral("porch"));
        b.setLights({QStringLiteral("Desk"), QString(), QString()});
        Home home;
        home.find.hosts = {a.host(), b.host(), c.host()};
        DeviceListPageState* s = home.start();
        QTRY_VERIFY(home.online(a.host()) && home.online(b.host()) && home.online(c.host()));

        const QStringList five{QStringLiteral("Alpha"), QStringLiteral("LED Controller 0B0B · Desk"),
                               QStringLiteral("LED Controller 0B0B · Light 2"),
                               QStringLiteral("LED Controller 0B0B · Light 3"), QStringLiteral("porch")};
        QCOMPARE(Home::titles(), five);
        QTRY_COMPARE(home.rows(), five);
        QCOMPARE(s->lights()._subs.size(), 2);
        const DevicePtr second = s->lights()._subs.value(b.host() + QStringLiteral("#1"));
        QVERIFY(second && second->online);
        QCOMPARE(second->id, std::optional<QString>(QStringLiteral("rv-aaaaaaaaaa04.2")));

        b.setLights({});
        home.clock.advance(15s);
        const QStringList three{QStringLiteral("Alpha"), QStringLiteral("LED Controller 0B0B"),
                                QStringLiteral("porch")};
        QTRY_COMPARE(Home::titles(), three);
        QTRY_COMPARE(home.rows(), three);
        // Kept for when the controller reports them again.
        QCOMPARE(s->lights()._subs.size(), 2);
        QCOMPARE(s->lights()._subs.value(b.host() + QStringLiteral("#1")), second);

        // Offline lights come after the online ones.
        a.goAway();
        home.clock.advance(15s);
        QTRY_COMPARE(
            home.rows(),
            (QStringList{QStringLiteral("LED Controller 0B0B"), QStringLiteral("porch"), QStringLiteral("Alpha")}));
    }

    // One misbehaving controller cannot stop the rest: an answer past the
    // size bound leaves it offline, a long lights list is cut at the bound,
    // and the other controllers go on being refreshed every 15 s.
    void oneBadControllerLeavesTheRest()
    {
        Controller good(QStringLiteral("aa:aa:aa:aa:aa:31"), QStringLiteral("Good"));
        Controller huge(QStringLiteral("aa:aa:aa:aa:aa:32"), QStringLiteral("Huge"));
        Controller many(QStringLiteral("aa:aa:aa:aa:aa:33"), QStringLiteral("Many"));
        // 400,000 lights: about 10 MB.
        QByteArray body = R"({"type":"rgb","on":true,"level":127,"lights":[)";
        for (int i = 0; i < 400'000; ++i)
            body += i ? R"(,{"on":true,"lvl":1})" : R"({"on":true,"lvl":1})";
        body += "]}";
        QVERIFY(body.size() > 5 * Api::kMaxAnswerBytes);
        huge.server.on("GET", "/api/state", FixtureReply::json(body));
        QStringList names;
        for (int i = 0; i < 200; ++i)
            names << QString();
        many.setLights(names);

        Home home;
        home.find.hosts = {huge.host(), good.host(), many.host()};
        DeviceListPageState* s = home.start();
        QTRY_VERIFY(home.online(good.host()) && home.online(many.host()));
        QVERIFY(!home.online(huge.host()));
        const DevicePtr m = s->lights()._devices.value(many.host());
        QCOMPARE(m->count, Api::kMaxLights);
        QCOMPARE(int(m->lights.size()), Api::kMaxLights);
        // Good, the 64 lights of Many, and Huge as one offline controller.
        QCOMPARE(int(s->lights()._all().size()), 1 + Api::kMaxLights + 1);
        QCOMPARE(s->lights()._subs.size(), Api::kMaxLights - 1);

        for (int tick = 0; tick < 3; ++tick) {
            const int asked = good.infoRequests();
            home.clock.advance(15s);
            QTRY_VERIFY(good.infoRequests() > asked);
            QTRY_VERIFY(home.online(good.host()));
        }
        QVERIFY(!home.online(huge.host()));
    }

    // The card's power button shows the new state at once and sends it; when
    // the controller does not take it, a refresh shows its real state again.
    void powerButton()
    {
        Controller c(QStringLiteral("aa:aa:aa:aa:aa:41"), QStringLiteral("Desk"));
        Home home;
        ui::Navigator navigator;
        navigator.resize(600, 500);
        navigator.show();
        home.find.hosts = {c.host()};
        home.start();
        navigator.setRoot(home.page);
        QTRY_VERIFY(home.online(c.host()));
        const auto power = [&] {
            ui::IconButton* b = nullptr;
            for (auto* w : home.page->findChildren<ui::IconButton*>(QStringLiteral("power"))) {
                if (w->isVisibleTo(home.page))
                    b = w;
            }
            return b;
        };
        QTRY_VERIFY(power() && power()->toolTip() == QStringLiteral("All off"));

        c.server.on("POST", "/api/set", [&c](const test::LoggedRequest&) {
            c.state["on"] = false;
            return FixtureReply::json(json::dumpBytes(c.state));
        });
        power()->click();
        QVERIFY(!*home.state()->lights()._devices.value(c.host())->on);
        QTRY_COMPARE(c.server.requestsTo("/api/set").size(), 1);
        QCOMPARE(c.server.requestsTo("/api/set").front().query, QByteArray("on=0"));
        QTRY_VERIFY(power() && power()->toolTip() == QStringLiteral("All on"));

        // Refused: the switch comes back to what the controller reports.
        c.server.on("POST", "/api/set", FixtureReply::json(R"({"error":"busy"})", 503));
        const int asked = c.infoRequests();
        power()->click();
        QVERIFY(*home.state()->lights()._devices.value(c.host())->on);
        QTRY_VERIFY(c.infoRequests() > asked);
        QTRY_VERIFY(power() && power()->toolTip() == QStringLiteral("All on"));
        QVERIFY(!*home.state()->lights()._devices.value(c.host())->on);
    }

    // The same controller (same MAC) answering at a new address replaces its
    // old entry once the old address no longer answers; a manual entry is
    // never dropped on that evidence, and an impostor at a new address that
    // claims the MAC of a controller still answering moves nothing.
    void movedController_data()
    {
        QTest::addColumn<bool>("manual");
        QTest::addColumn<bool>("oldAnswers");
        QTest::newRow("found, moved") << false << false;
        QTest::newRow("added by address, moved") << true << false;
        QTest::newRow("found, impostor") << false << true;
        QTest::newRow("added by address, impostor") << true << true;
    }
    void movedController()
    {
        QFETCH(bool, manual);
        QFETCH(bool, oldAnswers);
        auto before = std::make_unique<Controller>(QStringLiteral("aa:aa:aa:aa:aa:06"), QStringLiteral("Moving"));
        Controller other(QStringLiteral("aa:aa:aa:aa:aa:07"), QStringLiteral("Other"));
        const QString oldHost = before->host();
        Home home;
        if (manual)
            home.settings->setStringList(QStringLiteral("manual_hosts"), {oldHost, other.host()});
        else
            home.find.hosts = {oldHost, other.host()};
        DeviceListPageState* s = home.start();
        QTRY_VERIFY(home.online(oldHost) && home.online(other.host()));

        // Another host says it has that MAC; the old one goes dead, or not.
        Controller after(QStringLiteral("AA:AA:AA:AA:AA:06"), QStringLiteral("Moving"));
        if (!oldAnswers)
            before->goAway();
        const int oldAsked = before->infoRequests();
        home.listen.heard(after.host());
        QTRY_VERIFY(home.online(after.host()));
        // The old address is asked whether it still answers.
        QTRY_VERIFY(before->infoRequests() > oldAsked);
        QTest::qWait(100);
        // It moves only once the old host no longer answers as it; a manual
        // controller takes its place in manual_hosts along, and an impostor
        // takes over nothing.
        const bool moves = !oldAnswers;
        QCOMPARE(s->lights()._devices.contains(oldHost), !moves);
        QCOMPARE(s->lights()._devices.value(after.host())->manual, manual && moves);
        if (manual) {
            const QStringList stored =
                moves ? QStringList{other.host(), after.host()} : QStringList{oldHost, other.host()};
            QTRY_COMPARE(home.settings->getStringList(QStringLiteral("manual_hosts")),
                         std::optional<QStringList>(stored));
        } else {
            QVERIFY(!home.settings->contains(QStringLiteral("manual_hosts")));
        }
        if (moves)
            QTRY_COMPARE(home.rows(), (QStringList{QStringLiteral("Moving"), QStringLiteral("Other")}));
    }

    // Remembered hosts are probed once, at start; one that answers is listed,
    // one that does not is not, and stays remembered.
    void rememberedHosts()
    {
        Controller a(QStringLiteral("aa:aa:aa:aa:aa:08"), QStringLiteral("Remembered"));
        Controller dead(QStringLiteral("aa:aa:aa:aa:aa:09"));
        dead.goAway();
        Home home;
        home.settings->setStringList(QStringLiteral("seen_hosts"), {dead.host(), a.host()});
        DeviceListPageState* s = home.start();
        QTRY_VERIFY(home.online(a.host()));
        QTRY_COMPARE(dead.infoRequests(), 1);
        QCOMPARE(s->lights()._devices.keys(), QStringList{a.host()});
        QCOMPARE(s->lights()._devices.value(a.host())->manual, false);
        for (int i = 0; i < 5; ++i)
            home.clock.advance(15s);
        QTRY_VERIFY(a.infoRequests() >= 6);
        QCOMPARE(dead.infoRequests(), 1);
        // Online hosts first, then the others as they were.
        QCOMPARE(home.settings->getStringList(QStringLiteral("seen_hosts")),
                 std::optional<QStringList>(QStringList{a.host(), dead.host()}));
        QCOMPARE(s->lights()._seen, std::optional<QStringList>(QStringList{a.host(), dead.host()}));
    }

    // A list longer than the store ever keeps is not probed past its first 32.
    void atMost32Probes()
    {
        Controller late(QStringLiteral("aa:aa:aa:aa:aa:0a"), QStringLiteral("Late"));
        QStringList seen;
        while (seen.size() < kRememberedHostsMax) {
            const QString h = closedHost();
            if (!seen.contains(h))
                seen << h;
        }
        seen << late.host();
        Home home;
        home.settings->setStringList(QStringLiteral("seen_hosts"), seen);
        DeviceListPageState* s = home.start();
        QTRY_VERIFY(s->lights()._seen.has_value());
        QTest::qWait(500);
        QCOMPARE(late.infoRequests(), 0);
        QVERIFY(s->lights()._devices.isEmpty());
    }

    // WLED peers of the first online controller, without those at a known
    // controller's address; kept while no controller is online.
    void wledPeers()
    {
        Controller a(QStringLiteral("aa:aa:aa:aa:aa:0b"), QStringLiteral("First"));
        Controller b(QStringLiteral("aa:aa:aa:aa:aa:0c"), QStringLiteral("Second"));
        FixtureServer wled;
        QVERIFY(wled.listen());
        wled.on("GET", "/json/state", FixtureReply::json(R"({"on":true,"bri":128,"seg":[{"col":[[255,0,0]]}]})"));
        a.addPeer(QStringLiteral("Second"), b.host(), QStringLiteral("wled"));
        a.addPeer(QStringLiteral("Strip"), wled.host(), QStringLiteral("wled"));
        a.addPeer(QStringLiteral("Kin"), QStringLiteral("127.0.0.1:9"), QStringLiteral("rv"));
        Home home;
        home.find.hosts = {a.host(), b.host()};
        DeviceListPageState* s = home.start();
        QTRY_VERIFY(home.online(a.host()) && home.online(b.host()));
        home.clock.advance(15s);
        QTRY_COMPARE(s->lights()._wled.size(), size_t(1));
        QCOMPARE(s->lights()._wled[0]->name, QStringLiteral("Strip"));
        QTRY_COMPARE(s->lights()._wled[0]->on, std::optional<bool>(true));
        QCOMPARE(s->lights()._peers.size(), size_t(3));
        const WledLightPtr strip = s->lights()._wled[0];

        a.goAway();
        b.goAway();
        home.clock.advance(15s);
        QTRY_VERIFY(!home.online(a.host()) && !home.online(b.host()));
        QTest::qWait(100);
        QCOMPARE(s->lights()._wled.size(), size_t(1));
        QCOMPARE(s->lights()._wled[0], strip);
        QCOMPARE(s->lights()._peers.size(), size_t(3));
    }

    // A node whose power sensor reports more often than the quiet time never
    // lets its stream go quiet: the cycle still ends at the read's bound, so
    // every tick reaches the first controller's peers and the redraw, and
    // the node has one stream open at most, closed when its read ends.
    void busyEspHomeNodeEndsEveryCycle()
    {
        EspHomeDevice::readFor = 500ms;
        EspHomeDevice::idleEnd = 300ms;
        Controller a(QStringLiteral("aa:aa:aa:aa:aa:0d"), QStringLiteral("First"));
        FixtureServer node;
        QVERIFY(node.listen());
        FixtureReply events;
        events.header("Content-Type", "text/event-stream");
        events.pieces.append(qMakePair(0, QByteArray("event: ping\ndata: {\"title\":\"Meter\"}\n\n")));
        events.repeatEveryMs = 100;
        events.repeat = [](int n) {
            return "event: state\ndata: {\"id\":\"sensor/power\",\"name\":\"Power\",\"state\":" + QByteArray::number(n)
                + "}\n\n";
        };
        node.on("GET", "/events", events);
        int mostOpen = 0;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] { mostOpen = std::max(mostOpen, node.openConnections()); });
        watch.start(20);

        Home home;
        home.settings->setStringList(QStringLiteral("manual_hosts"), {a.host()});
        DeviceListPageState* s = home.start();
        const auto meter = std::make_shared<EspHomeDevice>(node.host(), QStringLiteral("svc"));
        s->lights()._esp.insert(node.host(), meter);
        QTRY_VERIFY(home.online(a.host()));
        QSignalSpy redraws(&s->lights(), &HomeLights::changed);
        for (int tick = 1; tick <= 4; ++tick) {
            // The cycles of the start (or of the tick before) have read the
            // node and gone on to the peers.
            QTRY_VERIFY(!meter->reading.valid() || meter->reading.done());
            QTest::qWait(100);
            const int peers = a.gets("/api/peers");
            const int events = node.requestsTo("/events").size();
            redraws.clear();
            home.clock.advance(15s);
            QTRY_VERIFY(node.requestsTo("/events").size() > events);
            QTRY_VERIFY(a.gets("/api/peers") > peers);
            QTRY_VERIFY(!redraws.isEmpty());
        }
        QCOMPARE(meter->title, QStringLiteral("Meter"));
        QVERIFY(meter->online);
        QVERIFY(meter->readings.contains(QStringLiteral("Power")));
        QCOMPARE(mostOpen, 1);
        home.close();
        QTRY_COMPARE(node.openConnections(), 0);
    }

    // A controller whose info and state are each one flat object of 87,000
    // members (within the 1 MiB an answer may have) does not hold up the
    // rest: the other controller is read and drawn at every tick, and the
    // event loop keeps running (an object of many members was once read in
    // time that grew with the square of its members, 9 s and more each).
    void flatAnswerDoesNotFreeze()
    {
        Controller a(QStringLiteral("aa:aa:aa:aa:aa:0f"), QStringLiteral("Steady"));
        Controller big(QStringLiteral("aa:aa:aa:aa:aa:10"), QStringLiteral("Big"));
        QByteArray flat = "{\"mac\":\"aa:aa:aa:aa:aa:10\"";
        for (int i = 0; i < 87'000; ++i)
            flat += ",\"m" + QByteArray::number(i) + "\":0";
        flat += '}';
        QVERIFY(flat.size() < Api::kMaxAnswerBytes);
        big.answer("/api/info", flat);
        big.answer("/api/state", flat);

        QElapsedTimer beat;
        qint64 longestGap = 0;
        QTimer heart;
        connect(&heart, &QTimer::timeout, this, [&] {
            if (beat.isValid())
                longestGap = std::max(longestGap, beat.restart());
            else
                beat.start();
        });
        heart.start(10);
        Home home;
        home.settings->setStringList(QStringLiteral("manual_hosts"), {big.host(), a.host()});
        DeviceListPageState* s = home.start();
        QTRY_VERIFY(home.online(a.host()));
        for (int tick = 1; tick <= 3; ++tick) {
            const int asked = a.infoRequests();
            const int bigAsked = big.infoRequests();
            home.clock.advance(15s);
            QTRY_VERIFY(a.infoRequests() > asked && big.infoRequests() > bigAsked);
        }
        QTRY_VERIFY(home.rows().contains(QStringLiteral("Steady")));
        QVERIFY(s->lights()._devices.contains(big.host()));
        // Generous for a loaded machine; the quadratic reader stopped the
        // loop for seconds at each answer.
        QVERIFY2(longestGap < 1500, qPrintable(QString::number(longestGap)));
    }

    // A controller that reports 23,000 peers (within the answer's size
    // bound): the screen stays up with the first 64, and no request goes to a
    // peer beyond them.
    void manyPeers()
    {
        Controller a(QStringLiteral("aa:aa:aa:aa:aa:0e"), QStringLiteral("First"));
        FixtureServer taken, beyond;
        QVERIFY(taken.listen() && beyond.listen());
        for (FixtureServer* server : {&taken, &beyond})
            server->on("GET", "/json/state", FixtureReply::json(R"({"on":true,"bri":128})"));
        for (int i = 0; i < 23'000; ++i) {
            const QString ip = i < Api::kMaxPeers ? taken.host() : beyond.host();
            a.peers.push_back(Json{{"ip", ip.toStdString()}, {"kind", "wled"}});
        }
        Home home;
        home.find.hosts = {a.host()};
        DeviceListPageState* s = home.start();
        QTRY_VERIFY(home.online(a.host()));
        home.clock.advance(15s);
        QTRY_COMPARE(s->lights()._wled.size(), size_t(Api::kMaxPeers));
        QCOMPARE(s->lights()._peers.size(), size_t(Api::kMaxPeers));
        auto* section = home.page->findChild<QWidget*>(QStringLiteral("wledLights"));
        QVERIFY(section);
        QTRY_COMPARE(section->findChildren<LightTile*>().size() + section->findChildren<LightCard*>().size(),
                     qsizetype(Api::kMaxPeers));
        QCOMPARE(taken.requests().size(), qsizetype(Api::kMaxPeers));
        QCOMPARE(beyond.requests().size(), 0);
    }

    // Both service types are browsed; a found service adds its first IPv4
    // address on a link of the machine, with the instance name as host name
    // until the controller answers; a pull restarts both browses, and dispose
    // stops them.
    void dnssdBrowses()
    {
        engine::MessengerHub hub;
        setHostMessenger(&hub.appEnd());
        FakeDnssdPlugin plugin(hub.hostEnd());
        {
            Home home;
            home.realBrowse = true;
            DeviceListPageState* s = home.start();
            QTRY_COMPARE(plugin.browsed, (QStringList{kOwn, kEsp}));
            QTRY_VERIFY(s->lights()._ownDiscovery && s->lights()._espDiscovery);

            plugin.report(kOwn, QStringLiteral("found"), QStringLiteral("ledcontroller-1234"),
                          {QStringLiteral("fe80::1"), QStringLiteral("127.0.0.1")});
            plugin.report(kOwn, QStringLiteral("found"), QStringLiteral("v6only"), {QStringLiteral("fe80::2")});
            // Off every link of the machine: someone's made-up record, not
            // a controller here, for either service.
            plugin.report(kOwn, QStringLiteral("found"), QStringLiteral("faraway"), {QStringLiteral("203.0.113.5")});
            plugin.report(kEsp, QStringLiteral("found"), QStringLiteral("faraway"), {QStringLiteral("198.51.100.7")});
            plugin.report(kEsp, QStringLiteral("found"), QString(), {QStringLiteral("127.0.0.1")});
            QTRY_VERIFY(s->lights()._devices.contains(QStringLiteral("127.0.0.1")));
            QCOMPARE(s->lights()._devices.size(), 1);
            QCOMPARE(s->lights()._devices.value(QStringLiteral("127.0.0.1"))->hostname,
                     std::optional<QString>(QStringLiteral("ledcontroller-1234")));
            QTRY_VERIFY(s->lights()._esp.contains(QStringLiteral("127.0.0.1")));
            QCOMPARE(s->lights()._esp.size(), 1);
            QCOMPARE(s->lights()._esp.value(QStringLiteral("127.0.0.1"))->title, QStringLiteral("127.0.0.1"));

            // Gone services are not followed.
            plugin.report(kOwn, QStringLiteral("lost"), QStringLiteral("ledcontroller-1234"), {});
            QTest::qWait(100);
            QCOMPARE(s->lights()._devices.size(), 1);

            const qint64 own = plugin.idOf[kOwn];
            const qint64 esp = plugin.idOf[kEsp];
            test::run(s->lights()._onPull());
            QCOMPARE(plugin.browsed, (QStringList{kOwn, kEsp, kOwn, kEsp}));
            QTRY_COMPARE(plugin.stopped, (QList<qint64>{own, esp}));

            home.close();
            QTRY_COMPARE(plugin.stopped, (QList<qint64>{own, esp, plugin.idOf[kOwn], plugin.idOf[kEsp]}));
        }
        QTest::qWait(50);
        setHostMessenger(nullptr);
    }

    // A service found on a named interface is taken only at an address on
    // that interface's link; one that names none, on any link of the machine.
    // Both links lie in 127.0.0.0/8, so that what is taken is probed there.
    void dnssdTakesTheLinkOfTheInterface_data()
    {
        QTest::addColumn<QString>("interfaceName");
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<QString>("taken"); // empty: refused

        const QString onEth0 = QStringLiteral("127.1.0.9");
        const QString onEth1 = QStringLiteral("127.2.0.9");
        QTest::newRow("on the named interface's link") << QStringLiteral("eth0") << QStringList{onEth0} << onEth0;
        QTest::newRow("on another link of the machine") << QStringLiteral("eth1") << QStringList{onEth0} << QString();
        QTest::newRow("the address on the named link, not the first")
            << QStringLiteral("eth1") << QStringList{onEth0, onEth1} << onEth1;
        QTest::newRow("an interface the machine has not") << QStringLiteral("eth9") << QStringList{onEth0} << QString();
        QTest::newRow("none named: any link") << QString() << QStringList{onEth1} << onEth1;
        QTest::newRow("none named: off every link")
            << QString() << QStringList{QStringLiteral("203.0.113.5")} << QString();
        QTest::newRow("a name too long is no name: any link")
            << QString(DnssdService::kMaxInterfaceChars + 1, 'e') << QStringList{onEth1} << onEth1;
    }

    void dnssdTakesTheLinkOfTheInterface()
    {
        QFETCH(QString, interfaceName);
        QFETCH(QStringList, addresses);
        QFETCH(QString, taken);
        engine::MessengerHub hub;
        setHostMessenger(&hub.appEnd());
        FakeDnssdPlugin plugin(hub.hostEnd());
        {
            Home home;
            home.realBrowse = true;
            home.links = test::linksOf({{QStringLiteral("eth0"), {QStringLiteral("127.1.0.1/16")}},
                                        {QStringLiteral("eth1"), {QStringLiteral("127.2.0.1/16")}}});
            DeviceListPageState* s = home.start();
            QTRY_VERIFY(s->lights()._ownDiscovery && s->lights()._espDiscovery);

            for (const QString& type : {kOwn, kEsp})
                plugin.report(type, QStringLiteral("found"), QStringLiteral("lamp"), addresses, interfaceName);
            // Reported after it, and taken: once it is in, so is the case's
            // address if it was taken at all.
            const QString mark = QStringLiteral("127.1.0.200");
            for (const QString& type : {kOwn, kEsp})
                plugin.report(type, QStringLiteral("found"), QStringLiteral("mark"), {mark}, QStringLiteral("eth0"));
            QTRY_VERIFY(s->lights()._devices.contains(mark) && s->lights()._esp.contains(mark));

            QStringList expected{mark};
            if (!taken.isEmpty())
                expected << taken;
            expected.sort();
            QStringList own = s->lights()._devices.keys();
            QStringList esp = s->lights()._esp.keys();
            own.sort();
            esp.sort();
            QCOMPARE(own, expected);
            QCOMPARE(esp, expected);
        }
        QTest::qWait(50);
        setHostMessenger(nullptr);
    }

    // An offer is shown, a repeated offer changes nothing, none removes it;
    // the check runs at start and every 12 h.
    void updateCheck()
    {
        Home home;
        const AppUpdateOffer v1{QStringLiteral("0.21.0"), QStringLiteral("https://example.invalid/a")};
        home.updates->answers = {v1, v1, std::nullopt};
        DeviceListPageState* s = home.start();
        QTRY_COMPARE(s->_update, std::optional<AppUpdateOffer>(v1));
        QCOMPARE(home.updates->checks, 1);
        home.clock.advance(12h - 1s);
        QCOMPARE(home.updates->checks, 1);
        home.clock.advance(1s);
        QCOMPARE(home.updates->checks, 2);
        QCOMPARE(s->_update, std::optional<AppUpdateOffer>(v1));
        home.clock.advance(12h);
        QCOMPARE(home.updates->checks, 3);
        QVERIFY(!s->_update);
    }

    // Disposed, the screen stops its timers, its listener hook and its work.
    void disposeStopsEverything()
    {
        Controller a(QStringLiteral("aa:aa:aa:aa:aa:0d"), QStringLiteral("Alpha"));
        Home home;
        home.find.hosts = {a.host()};
        DeviceListPageState* s = home.start();
        QTRY_VERIFY(home.online(a.host()));
        QCOMPARE(Home::titles(), QStringList{QStringLiteral("Alpha")});
        QVERIFY(home.clock.running() >= 2);
        auto heard = home.listen.heard;

        home.page->pop();
        QVERIFY(!s->shown());
        QCOMPARE(home.clock.running(), 0);
        QVERIFY(!s->lights()._refreshTimer && !s->_updateTimer);
        const int searches = home.find.calls();
        const int requests = a.infoRequests();
        home.clock.advance(15min);
        heard(QStringLiteral("127.0.0.1:9"));
        QCOMPARE(home.find.calls(), searches);
        QCOMPARE(s->lights()._devices.size(), 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!home.page);
        QVERIFY(Home::titles().isEmpty());
        QTest::qWait(100);
        QCOMPARE(a.infoRequests(), requests);
    }

    // The sign-in decides about the cloud lights: signed out empties them, a
    // failing call while signed in keeps them. Names are pushed once at a time.
    void cloudLightsAndNames()
    {
        test::LocalCloud local;
        START_LOCAL_CLOUD(local);
        test::FakeCloud& cloud = local.server();
        cloud.on("GET", "/v1/devices", FixtureReply::json(R"([{"id":"rv-cccccccccc01","name":"Far away","online":true,
                                         "state":{"lights":[{"name":"a"},{"name":"b"}]}}])"));
        cloud.on("POST", "/v1/auth/logout", FixtureReply::json("{}"));
        // One admin home where the controller is bound, without its name yet.
        cloud.on("GET", "/v1/homes", FixtureReply::json(R"({"homes":[{"id":7,"name":"Home","role":"admin",
                      "members":1,"rooms":[],"lights":[{"id":"rv-aaaaaaaaaa0e","bound":true}]}]})"));
        // The name pushes: held a while, then refused, until the test lets them through.
        int pushStatus = 500;
        const QByteArray pushPath = "/v1/homes/7/lights/rv-aaaaaaaaaa0e";
        cloud.on("PUT", pushPath, [&pushStatus](const test::LoggedRequest&) {
            FixtureReply reply = FixtureReply::json(pushStatus == 200 ? "{}" : R"({"detail":"read-only"})", pushStatus);
            reply.delayMs = pushStatus == 200 ? 0 : 1500;
            return reply;
        });
        const auto pushes = [&] { return int(cloud.requestsTo(pushPath).size()); };

        Controller a(QStringLiteral("aa:aa:aa:aa:aa:0e"), QStringLiteral("Kitchen"));
        Home home;
        home.secrets.values.insert(QStringLiteral("refresh"), QStringLiteral("r0"));
        test::run(home.cloud->load());
        home.cloud->access = QStringLiteral("tok");
        home.cloud->expiry = QDateTime::currentDateTimeUtc().addSecs(3600);
        home.find.hosts = {a.host()};
        DeviceListPageState* s = home.start();
        QTRY_COMPARE_WITH_TIMEOUT(s->lights()._cloudLights.size(), size_t(2), 20000);
        QTRY_VERIFY(home.online(a.host()));
        QTRY_VERIFY(home.places->cloudMode);
        // The first cycle that sees the controller online pushes its name.
        home.clock.advance(15s);
        QTRY_COMPARE(pushes(), 1);
        QCOMPARE(cloud.requestsTo(pushPath).front().body, QByteArray(R"({"name":"Kitchen"})"));
        QVERIFY(s->lights()._syncingNames);

        // Cycles while the push runs start none of their own.
        const int devicesAsked = int(cloud.requestsTo("/v1/devices").size());
        home.clock.advance(15s);
        QTRY_VERIFY(cloud.requestsTo("/v1/devices").size() > devicesAsked);
        QCOMPARE(pushes(), 1);

        // A failed push is noted and tried again by the next cycle.
        QTRY_VERIFY_WITH_TIMEOUT(!s->lights()._syncingNames, 5000);
        QVERIFY2(Places::steps.last().contains(QStringLiteral("names: ")), qPrintable(Places::steps.join('\n')));
        pushStatus = 200;
        home.clock.advance(15s);
        QTRY_COMPARE(pushes(), 2);
        QTRY_VERIFY(!s->lights()._syncingNames);

        // A failing cloud call while signed in keeps the last cloud lights.
        cloud.on("GET", "/v1/devices", FixtureReply::json(R"({"detail":"busy"})", 503));
        const int failedAt = int(cloud.requestsTo("/v1/devices").size());
        home.clock.advance(15s);
        QTRY_VERIFY(cloud.requestsTo("/v1/devices").size() > failedAt);
        QTest::qWait(200);
        QCOMPARE(s->lights()._cloudLights.size(), size_t(2));

        // Signed out: the next cycle empties them and asks the cloud nothing.
        test::run(home.cloud->logout());
        QVERIFY(!home.cloud->signedIn());
        const int pushed = pushes();
        const int asked = int(cloud.requestsTo("/v1/devices").size());
        home.clock.advance(15s);
        QTRY_VERIFY(s->lights()._cloudLights.empty());
        QTest::qWait(100);
        QCOMPARE(int(cloud.requestsTo("/v1/devices").size()), asked);
        QCOMPARE(pushes(), pushed);
    }

    // A refresh that finds nothing new keeps every card, the focus and a
    // press under way; a changed level updates that one card, in place.
    // Keys that come twice (two peers without an address) get a widget each;
    // what a later redraw does not name again is deleted, none is left over.
    void keptWidgetsWithRepeatedKeys()
    {
        QWidget parent;
        KeptWidgets<QWidget> kept;
        int made = 0;
        const auto make = [&](const QString&) {
            ++made;
            return new QWidget(&parent);
        };
        const std::vector<QWidget*> first = kept.sync({"a", "a", "b"}, make);
        QCOMPARE(made, 3);
        QVERIFY(first[0] != first[1]);
        QCOMPARE(kept.sync({"a", "a", "b"}, make), first);
        QCOMPARE(made, 3);
        QPointer<QWidget> second = first[1];
        QCOMPARE(kept.sync({"a", "b"}, make), (std::vector<QWidget*>{first[0], first[2]}));
        QTRY_VERIFY(!second);
        QCOMPARE(kept.size(), 2);
    }

    void redrawKeepsWidgets()
    {
        Controller a(QStringLiteral("aa:aa:aa:aa:aa:51"), QStringLiteral("Alpha"));
        Controller b(QStringLiteral("aa:aa:aa:aa:aa:52"), QStringLiteral("Beta"));
        Controller c(QStringLiteral("aa:aa:aa:aa:aa:53"), QStringLiteral("Gamma"));
        Home home;
        home.find.hosts = {a.host(), b.host(), c.host()};
        ui::Navigator navigator;
        navigator.resize(800, 600);
        navigator.show();
        home.start();
        navigator.setRoot(home.page);
        QVERIFY(QTest::qWaitForWindowActive(&navigator));
        const QStringList names{QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")};
        QTRY_COMPARE(home.rows(), names);
        QTest::qWait(100);

        const QList<QWidget*> cards = home.lights();
        QCOMPARE(cards.size(), 3);
        cards[1]->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), cards[1]);
        QList<int> redraws;
        for (QWidget* card : cards)
            redraws << card->property("redraws").toInt();
        const auto cycle = [&] {
            QSignalSpy built(home.state(), &DeviceListPageState::built);
            const int asked = c.infoRequests();
            home.clock.advance(15s);
            QTRY_VERIFY(c.infoRequests() > asked);
            QTRY_VERIFY(!built.isEmpty());
        };
        for (int i = 0; i < 3; ++i)
            cycle();
        QCOMPARE(home.lights(), cards);
        QCOMPARE(QApplication::focusWidget(), cards[1]);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(cards[i]->property("redraws").toInt(), redraws[i]);

        b.state["level"] = 254;
        cycle();
        QCOMPARE(home.lights(), cards);
        QTRY_COMPARE(cards[1]->property("status").toString(), QStringLiteral("100%"));
        QCOMPARE(cards[0]->property("redraws").toInt(), redraws[0]);
        QCOMPARE(cards[1]->property("redraws").toInt(), redraws[1] + 1);
        QCOMPARE(cards[2]->property("redraws").toInt(), redraws[2]);
        QCOMPARE(QApplication::focusWidget(), cards[1]);

        // A press held through a refresh still becomes a long press (held
        // long enough here for a cycle on a busy machine to fit in).
        const auto longPress = std::exchange(ui::timing::longPress, 2000ms);
        const QPoint at = cards[2]->rect().center();
        QTest::mousePress(cards[2], Qt::LeftButton, Qt::NoModifier, at);
        cycle();
        QVERIFY(!navigator.topModal());
        QTRY_VERIFY(navigator.topModal());
        QCOMPARE(navigator.topModal()->objectName(), QStringLiteral("quickSheet"));
        QTest::mouseRelease(cards[2], Qt::LeftButton, Qt::NoModifier, at);
        ui::timing::longPress = longPress;
    }

    // Adding by address: the dialog's text becomes a manual controller, stored
    // at once; one that does not answer stays listed as offline, with a message.
    void addByAddress()
    {
        Controller sim(QStringLiteral("aa:aa:aa:aa:aa:0f"), QStringLiteral("Simulated"));
        const QString dead = closedHost();
        Home home;
        ui::Navigator navigator;
        navigator.resize(800, 600);
        navigator.show();
        home.start();
        navigator.setRoot(home.page);
        DeviceListPageState* s = home.state();

        const auto add = [&](const QString& typed) {
            s->_addByAddress();
            ui::Modal* dialog = navigator.topModal();
            QVERIFY(dialog);
            auto* field = dialog->findChild<ui::TextField*>();
            QVERIFY(field);
            field->edit()->setText(typed);
            QTest::keyClick(field->edit(), Qt::Key_Return);
            QTRY_VERIFY(navigator.topModal() != dialog);
        };

        add(QStringLiteral("  ") + sim.host() + QStringLiteral(" "));
        QTRY_VERIFY(home.online(sim.host()));
        QTRY_COMPARE(home.settings->getStringList(QStringLiteral("manual_hosts")),
                     std::optional<QStringList>(QStringList{sim.host()}));
        QTRY_COMPARE(home.rows(), QStringList{QStringLiteral("Simulated")});

        add(dead);
        QTRY_COMPARE(home.settings->getStringList(QStringLiteral("manual_hosts")),
                     std::optional<QStringList>(QStringList{sim.host(), dead}));
        QTRY_VERIFY(ui::SnackBar::current(home.page));
        QCOMPARE(ui::SnackBar::current(home.page)->text(),
                 dead + QStringLiteral(" can’t be reached right now. Saved — it will be retried."));
        QTRY_COMPARE(home.rows(), (QStringList{QStringLiteral("Simulated"), dead}));
        QVERIFY(s->lights()._devices.value(dead)->manual);
    }

    // A controller added by address is stored even when the screen closes
    // while its first answer is still on the way.
    void addManualSurvivesClosing()
    {
        Controller slow(QStringLiteral("aa:aa:aa:aa:aa:10"), QStringLiteral("Slow"));
        FixtureReply late = FixtureReply::json(json::dumpBytes(slow.info));
        late.delayMs = 300;
        slow.server.on("GET", "/api/info", late);
        Home home;
        home.start();
        bool done = false;
        bool online = false;
        const auto add = [&]() -> QCoro::Task<> {
            auto adding = home.state()->lights()._addManual(slow.host());
            online = co_await std::move(adding);
            done = true;
        };
        add();
        QTRY_VERIFY(slow.infoRequests() >= 1);
        home.close();
        QVERIFY(!home.page);
        QTRY_VERIFY(done);
        QVERIFY(online);
        QCOMPARE(home.settings->getStringList(QStringLiteral("manual_hosts")),
                 std::optional<QStringList>(QStringList{slow.host()}));
    }
};

QTEST_MAIN(TestHomeScreen)
#include "tst_home_screen.moc"
